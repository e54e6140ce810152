#include "LogRedaction.h"

#include "JsonText.h"

const char kMaskedValue[] = "********";

namespace {

const Json::ArrayIndex kPasswordIndex = 2;

bool isText(const Json::Value& value, const char* text) {
    return value.isString() && value.asString() == text;
}

} // namespace

bool carriesPassword(const Json::Value& message) {
    if (!message.isObject() || !isText(message["method"], "callExt"))
        return false;
    const Json::Value& params = message["params"];
    if (!params.isArray() || params.size() <= kPasswordIndex)
        return false;
    return (isText(params[0], "SetParameter") || isText(params[0], "УстановитьПараметр")) &&
           isText(params[1], "Password");
}

std::string maskedLogEntry(const Json::Value& message) {
    Json::Value masked = message;
    masked["params"][kPasswordIndex] = kMaskedValue;
    std::string text = serializeJson(masked);
    trimLineEnds(text);
    return text;
}

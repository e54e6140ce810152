#include "LogRedaction.h"

#include "JsonText.h"

const char kMaskedValue[] = "********";

namespace {

const Json::ArrayIndex kPasswordIndex = 2;

bool isText(const Json::Value& value, const char* text) {
    return value.isString() && value.asString() == text;
}

// A name as the component reads it: its texts end at the first zero unit,
// so "SetParameter\u0000x" calls SetParameter. Read the same way, a key
// with a zero in it may be masked without being the password: a needless
// mask costs nothing, a missed one shows the secret.
bool isName(const Json::Value& value, const char* name) {
    if (!value.isString())
        return false;
    const std::string text = value.asString();
    return text.compare(0, text.find('\0'), name) == 0;
}

} // namespace

bool carriesPassword(const Json::Value& message) {
    if (!message.isObject() || !isText(message["method"], "callExt"))
        return false;
    const Json::Value& params = message["params"];
    if (!params.isArray() || params.size() <= kPasswordIndex)
        return false;
    return (isName(params[0], "SetParameter") || isName(params[0], "УстановитьПараметр")) &&
           isName(params[1], "Password");
}

std::string maskedLogEntry(const Json::Value& message) {
    Json::Value masked = message;
    masked["params"][kPasswordIndex] = kMaskedValue;
    std::string text = serializeJson(masked);
    trimLineEnds(text);
    return text;
}

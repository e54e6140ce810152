#include "LogRedaction.h"

#include <cstring>

#include "JsonText.h"

const char kMaskedValue[] = "********";
const char kUnloggedReceivedMessage[] = "A received message with a password, not logged";
const char kUnloggedSentMessage[] = "A sent message with a password, not logged";

namespace {

const Json::ArrayIndex kPasswordIndex = 2;

// Compares a value's text with `text`, without a copy of it. With
// `asName`, the value's text ends at its first zero, as the component
// reads names: so "SetParameter\u0000x" calls SetParameter. Read the same
// way, a key with a zero in it may be masked without being the password: a
// needless mask costs nothing, a missed one shows the secret.
bool hasText(const Json::Value& value, const char* text, bool asName) noexcept {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!value.isString() || !value.getString(&begin, &end))
        return false;
    if (asName) {
        const void* zero = std::memchr(begin, '\0', static_cast<std::size_t>(end - begin));
        if (zero != nullptr)
            end = static_cast<const char*>(zero);
    }
    const std::size_t length = static_cast<std::size_t>(end - begin);
    return length == std::strlen(text) && std::memcmp(begin, text, length) == 0;
}

// Swaps two values back when it goes, however the scope is left.
class SwappedBack {
public:
    SwappedBack(Json::Value& a, Json::Value& b) : a_(a), b_(b) { a_.swap(b_); }
    ~SwappedBack() { a_.swap(b_); }
    SwappedBack(const SwappedBack&) = delete;
    SwappedBack& operator=(const SwappedBack&) = delete;

private:
    Json::Value& a_;
    Json::Value& b_;
};

} // namespace

bool carriesPassword(const Json::Value& message) noexcept {
    if (!message.isObject() || !hasText(message["method"], "callExt", false))
        return false;
    const Json::Value& params = message["params"];
    if (!params.isArray() || params.size() <= kPasswordIndex)
        return false;
    return (hasText(params[0], "SetParameter", true) || hasText(params[0], "УстановитьПараметр", true)) &&
           hasText(params[1], "Password", true);
}

std::string maskedLogEntry(Json::Value& message) {
    Json::Value mask(kMaskedValue);
    // Both members exist, so finding them adds nothing to the message.
    Json::Value& password = message["params"][kPasswordIndex];
    const SwappedBack masked(password, mask);
    std::string text = serializeJson(message);
    trimLineEnds(text);
    return text;
}

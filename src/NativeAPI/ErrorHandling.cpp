// The last error, the argument type checks and the device guard.
#include <utility>
#include <variant>

#include "Balvenor.h"
#include "MessageTable.h"
#include "TextConversion.h"

namespace {

// Replaces only the first occurrence. A text without the placeholder is left as it is, and a
// second "%1" would stay unreplaced.
void replaceFirst(std::u16string& text, const std::u16string& placeholder,
                  const std::u16string& replacement) {
    const auto at = text.find(placeholder);
    if (at != std::u16string::npos)
        text.replace(at, placeholder.size(), replacement);
}

// Sets the last error for a value that does not hold the expected type.
// The braces around the placeholders stay in the text.
template <class Expected>
bool mismatch(Balvenor& driver, const std::u16string& language,
              const std::u16string& caption, const variant_t& value,
              const std::u16string& typeName) {
    // A value of the expected type returns false at once and leaves the last error untouched.
    // Callers treat true as rejection.
    if (std::holds_alternative<Expected>(value)) return false;
    std::u16string text = getMessage(language, kMessageUnexpectedType);
    // The caption goes into "%1" and the type name into "%2". For example, a template reading
    // "Expected type {%2}" with "bool" gives "Expected type {bool}".
    replaceFirst(text, u"%1", caption);
    replaceFirst(text, u"%2", typeName);
    // The message's own code becomes LastErrorCode, and setError adds the language's error prefix
    // to the filled-in text.
    driver.setError(kMessageUnexpectedType, std::move(text), kMessageError);
    return true;
}

}  // namespace

void Balvenor::setError(uint32_t code, std::u16string detail,
                        int32_t prefixCode) {
    LastErrorCode = code;
    // Code and text are overwritten together, and the prefix is looked up in the driver's
    // language. For example, a prefix "Error" and the detail "Device is not connected." give
    // "Error: Device is not connected.".
    LastErrorText = getMessage(languageCode, prefixCode) + u": " + detail;
}

bool Balvenor::checkParamIsInt(std::u16string caption, variant_t& value) {
    // Only the int32_t alternative passes; no other numeric alternative is converted.
    return mismatch<int32_t>(*this, languageCode, caption, value, u"int");
}

bool Balvenor::checkParamIsString(std::u16string caption, variant_t& value) {
    return mismatch<std::string>(*this, languageCode, caption, value,
                                 u"string");
}

bool Balvenor::checkParamIsBool(std::u16string caption, variant_t& value) {
    return mismatch<bool>(*this, languageCode, caption, value, u"bool");
}

bool Balvenor::isDeviceOpen(const std::u16string& deviceId) const {
    return OpenDevices.count(deviceId) != 0;
}

std::optional<std::u16string> Balvenor::deviceGuard(variant_t& deviceId) {
    // The caption is the device-ID name in the driver's language, so the type error names the
    // parameter in that language.
    if (checkParamIsString(getMessage(languageCode, kMessageDeviceId),
                           deviceId))
        return std::nullopt;
    // OpenDevices is keyed by UTF-16 text, so the UTF-8 argument is converted before the lookup.
    std::u16string id = utf8ToWide(std::get<std::string>(deviceId));
    if (!isDeviceOpen(id)) {
        setError(kMessageDeviceNotConnected,
                 getMessage(languageCode, kMessageDeviceNotConnected),
                 kMessageError);
        // Both rejections return an empty result with the last error already set, so callers need
        // only test the optional.
        return std::nullopt;
    }
    return id;
}

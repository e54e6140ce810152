/*
 * Wraps the utfcpp library so that malformed input, whether converting in either direction or
 * counting, always ends in the single std::range_error thrown by badConversion. Platform strings
 * are copied by scanning to their terminating zero, and sanitizeUtf8 returns valid text unchanged
 * and repairs the rest.
 */
#include "TextConversion.h"

#include <iterator>
#include <stdexcept>

#include <utf8.h>

namespace {
[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }
}  // namespace

std::u16string utf8ToWide(const std::string& text) {
    std::u16string result;
    // A UTF-8 text never gives more UTF-16 units than it has bytes.
    result.reserve(text.size());
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        badConversion();
    }
    return result;
}

uint64_t utf16Length(std::string_view text) {
    uint64_t units = 0;
    try {
        for (auto at = text.begin(); at != text.end();)
            units += utf8::next(at, text.end()) > 0xFFFF ? 2 : 1;
    } catch (const utf8::exception&) {
        badConversion();
    }
    return units;
}

std::string wideToUtf8(const char16_t* text, size_t length) {
    std::string result;
    // Each UTF-16 unit gives at least one byte.
    result.reserve(length);
    try {
        utf8::utf16to8(text, text + length, std::back_inserter(result));
    } catch (const utf8::exception&) {
        badConversion();
    }
    return result;
}

std::string wideToUtf8(const std::u16string& text) {
    return wideToUtf8(text.data(), text.size());
}

std::u16string fromHostString(const WCHAR_T* text) {
    if (text == nullptr) return {};
    size_t length = 0;
    while (text[length] != 0) ++length;
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

std::string sanitizeUtf8(const std::string& text) {
    if (utf8::is_valid(text.begin(), text.end())) return text;
    std::string result;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

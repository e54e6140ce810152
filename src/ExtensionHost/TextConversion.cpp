/*
 * Wraps utfcpp's checked conversions: toUtf16 and toUtf8 convert a range into a fresh string and
 * turn a utf8::exception into lib_exception, and store then either appends the result or swaps it
 * into the target. Because the target is touched only after a conversion returns, the public
 * functions differ just in how they find the range and what they do with null or empty input.
 */
#include "TextConversion.h"

#include <cstring>
#include <iterator>

#include <utf8.h>

#include "HostErrors.h"
#include "JsonText.h"
#include "Platform.h"

namespace {

template <class Target>
void store(Target& target, Target&& converted, bool append) {
    // Swapping hands over the converted buffer without a copy; the target's old contents leave
    // with the temporary.
    if (append)
        target += converted;
    else
        target.swap(converted);
}

WideString toUtf16(const char* begin, const char* end) {
    WideString out;
    try {
        utf8::utf8to16(begin, end, std::back_inserter(out));
    } catch (const utf8::exception& e) {
        throw lib_exception(e.what(), 0);
    }
    return out;
}

std::string toUtf8(const WCHAR_T* begin, const WCHAR_T* end) {
    std::string out;
    try {
        utf8::utf16to8(begin, end, std::back_inserter(out));
    } catch (const utf8::exception& e) {
        throw lib_exception(e.what(), 0);
    }
    return out;
}

} // namespace

void utf8ToUtf16(const std::string& text, WideString& target, bool append) {
    store(target, toUtf16(text.data(), text.data() + text.size()), append);
}

void utf16ToUtf8(const WideString& text, std::string& target, bool append) {
    store(target, toUtf8(text.data(), text.data() + text.size()), append);
}

void utf16BufferToUtf8(const WCHAR_T* text, int32_t length, std::string& target,
                       bool append) {
    // With append the target is left alone, otherwise it becomes empty; the converter is never
    // called with a null pointer.
    if (text == nullptr || length <= 0) {
        if (!append)
            target.clear();
        return;
    }
    store(target, toUtf8(text, text + length), append);
}

void cStringToUtf16(const char* text, WideString& target, bool append) {
    // strlen is never run on a null pointer: an empty WideString is stored instead.
    const char* end = text == nullptr ? text : text + std::strlen(text);
    store(target, text == nullptr ? WideString() : toUtf16(text, end), append);
}

void ansiToUtf8(const char* text, std::string& target) {
    if (text == nullptr) {
        target.clear();
        return;
    }
    // The narrow text goes through the platform's ANSI-to-UTF-16 conversion and then the checked
    // UTF-16-to-UTF-8 one, replacing the target.
    utf16ToUtf8(platform::ansiToUtf16(text, std::strlen(text)), target);
}

Json::Value wideToJsonString(const WideString& text) {
    std::string utf8;
    utf16ToUtf8(text, utf8);
    return jsonString(utf8);
}

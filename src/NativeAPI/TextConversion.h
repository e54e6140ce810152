// The add-in's one UTF-8/UTF-16 converter. Both directions are strict and
// throw std::range_error("bad conversion") on input they reject.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/types.h"

std::u16string utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::u16string& text);
std::string wideToUtf8(const char16_t* text, size_t length);
// The number of UTF-16 units utf8ToWide would give, counted without
// converting; it rejects exactly what utf8ToWide rejects.
uint64_t utf16Length(std::string_view text);

// Texts at the platform boundary. WCHAR_T is a 16-bit unit on every
// platform, so these are copies, never conversions.
std::u16string fromHostString(const WCHAR_T* text);
inline const WCHAR_T* hostChars(const std::u16string& text) {
    return reinterpret_cast<const WCHAR_T*>(text.c_str());
}

// Replaces byte sequences that are not UTF-8 with U+FFFD, for texts that
// must reach the platform whatever they hold (exception texts, the
// network failure texts and reason phrases of the service client).
std::string sanitizeUtf8(const std::string& text);

// The host's one UTF-8/UTF-16 converter (utfcpp underneath). Conversions
// validate their input; a rejected text raises lib_exception carrying the
// converter's own message ("Invalid UTF-8", "Invalid code point",
// "Not enough space", "Invalid UTF-16") with code 0. On failure the target
// is left as it was.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "NativeAPI/sdk/types.h"

using WideString = std::basic_string<WCHAR_T>;

void utf8ToUtf16(const std::string& text, WideString& target, bool append = false);
void utf16ToUtf8(const WideString& text, std::string& target, bool append = false);
// A counted UTF-16 buffer; a null buffer or a length of 0 or less is the
// empty text.
void utf16BufferToUtf8(const WCHAR_T* text, int32_t length, std::string& target,
                       bool append = false);
// Zero-terminated UTF-8; a null pointer is the empty text.
void cStringToUtf16(const char* text, WideString& target, bool append = false);
// Zero-terminated narrow text in the system's ANSI code page.
void ansiToUtf8(const char* text, std::string& target);

// A JSON string holding the UTF-8 form of a UTF-16 text.
Json::Value wideToJsonString(const WideString& text);

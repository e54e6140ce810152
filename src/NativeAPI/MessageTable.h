// The driver's localised texts: one table for the whole library, built when
// the library is loaded and never changed afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Language code ("en", "ru", "uk") to message code to text.
using MessageTable =
    std::map<std::u16string, std::map<int32_t, std::u16string>>;

// Codes that the driver's code names by meaning.
enum MessageCode : int32_t {
    kMessageError = 100,  // prefix of every last error text
    kMessageDeviceNotConnected = 120,
    kMessageUnexpectedType = 121,  // "... {%1}. Expected type {%2}."
    kMessageDeviceId = 403,        // caption of a device ID argument
    kMessageTerminalHost = 511,
};

extern const MessageTable messageTable;

// The text of `code` in `language`. A language the table lacks falls back to
// "en" (codes compare exactly: "EN", "en-US" and "" all fall back); a code
// the chosen language lacks gives "Undocumented error".
std::u16string getMessage(const std::u16string& language, int32_t code);

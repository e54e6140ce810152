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
    // "Cannot find appropriate handler for ...", one per card method whose
    // second argument picks its form.
    kMessageNoPayHandler = 101,
    kMessageNoReturnHandler = 102,
    kMessageNoCancelHandler = 103,
    kMessageNoAuthorisationHandler = 104,
    kMessageNoAuthConfirmationHandler = 105,
    kMessageNoCancelAuthorisationHandler = 106,
    kMessageInvoiceIncorrect = 108,
    kMessageDeviceNotConnected = 120,
    kMessageUnexpectedType = 121,  // "... {%1}. Expected type {%2}."
    kMessageJsonNull = 122,        // the service answered null
    kMessageJsonNoData = 123,      // the answer does not read as its record
    kMessageDeviceId = 403,        // caption of a device ID argument
    kMessageAmount = 404,          // caption of an amount argument
    kMessageInvoiceNumber = 405,   // caption of a receipt number argument
    kMessageTerminalHost = 511,
};

extern const MessageTable messageTable;

// The text of `code` in `language`. A language the table lacks falls back to
// "en" (codes compare exactly: "EN", "en-US" and "" all fall back); a code
// the chosen language lacks gives "Undocumented error".
std::u16string getMessage(const std::u16string& language, int32_t code);

// The driver's side of an exchange with the integration service: where the
// service is and which terminal a request addresses, both taken from a set
// of settings, and the judgement of the answer that every handler shares.
#pragma once

#include <optional>
#include <utility>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include "Balvenor.h"
#include "MessageTable.h"
#include "ServiceExchange.h"
#include "ServiceRecords.h"
#include "TextConversion.h"

// The terminal as the settings name it.
Connection connectionOf(const SettingsGroup& settings);

// Reads the answer record of an exchange. Every failure it judges sets the
// driver's last error and gives nothing:
//   refused exchange            the client's error value and text (0 and the
//                               reason phrase for a refused status)
//   the JSON null               122
//   not readable as `Record`    123
//   Success false               the service's ErrorCode and ErrorDescription
// A body that is not JSON (the empty body included) and an answer that
// lacks a key of the record throw; the frame reports them to the platform.
template <class Record>
std::optional<Record> readServiceAnswer(Balvenor& driver,
                                        const ServiceReply& reply) {
    const std::u16string& language = driver.currentLanguageCode();
    if (!reply.accepted) {
        driver.setError(static_cast<uint32_t>(reply.errorValue),
                        utf8ToWide(reply.errorText), kMessageError);
        return std::nullopt;
    }
    const boost::json::value answer = boost::json::parse(reply.body);
    if (answer.is_null()) {
        driver.setError(kMessageJsonNull, getMessage(language, kMessageJsonNull),
                        kMessageError);
        return std::nullopt;
    }
    auto record = boost::json::try_value_to<Record>(answer);
    if (!record) {
        driver.setError(kMessageJsonNoData,
                        getMessage(language, kMessageJsonNoData), kMessageError);
        return std::nullopt;
    }
    if (!record->Success) {
        driver.setError(record->ErrorCode, utf8ToWide(record->ErrorDescription),
                        kMessageError);
        return std::nullopt;
    }
    return std::move(*record);
}

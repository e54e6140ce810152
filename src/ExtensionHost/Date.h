// Date and time values as browser messages carry them: an object with the
// one member "date" holding "year", "month", "day", "hour", "minute" and
// "second".
#pragma once

#include <cstdint>
#include <optional>

#include <json/value.h>

#include "NativeAPI/sdk/types.h"

// A value that writes itself into a message.
class ScriptableObjectBase {
public:
    virtual void toJson(Json::Value& target) const = 0;
    virtual ~ScriptableObjectBase() = default;
};

class Date : public ScriptableObjectBase {
public:
    Date() = default;
    // The record counts years from 1900 and months from 0; a year or month
    // beyond the 32-bit range once counted our way gives no Date.
    static std::optional<Date> fromCalendar(const CalendarRecord& record);
    // From the value found under "date": each key present is read as a
    // 32-bit integer (a real is cut towards zero); a missing key stays 0, a
    // null value gives all zeros. No range check is made. A value that is
    // neither an object nor null, or a member that is no number, raises the
    // JSON library's error.
    explicit Date(const Json::Value& date);

    void toJson(Json::Value& target) const override;
    // Fills the whole record; day of week, day of year and the daylight flag
    // become 0. False, with nothing written, when the year or month does not
    // fit the record's 32-bit fields once counted its way.
    bool toCalendar(CalendarRecord& record) const;

    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

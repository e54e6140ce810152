/*
 * Converts between the C calendar record, Date and Date's JSON form. The record counts years from
 * 1900 and months from 0, while Date holds them as written, so each direction first checks that
 * the shift stays within 32 bits.
 */
#include "Date.h"

#include <limits>

namespace {

// The calendar record counts years from this one.
constexpr int32_t kYearBase = 1900;
constexpr int32_t kMinInt32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// An absent key leaves the field as it was, which is 0 for a fresh Date.
void readField(const Json::Value& date, const char* key, int32_t& field) {
    if (date.isMember(key))
        field = date[key].asInt();
}

} // namespace

std::optional<Date> Date::fromCalendar(const CalendarRecord& record) {
    // tm_year 5 and tm_mon 11 give year 1905 and month 12; a larger tm_year would overflow when
    // 1900 is added.
    if (record.tm_year > kMaxInt32 - kYearBase || record.tm_mon == kMaxInt32)
        return std::nullopt;
    Date date;
    date.year = record.tm_year + kYearBase;
    date.month = record.tm_mon + 1;
    date.day = record.tm_mday;
    date.hour = record.tm_hour;
    date.minute = record.tm_min;
    date.second = record.tm_sec;
    return date;
}

Date::Date(const Json::Value& date) {
    // isMember itself rejects anything but an object or null.
    readField(date, "year", year);
    readField(date, "month", month);
    readField(date, "day", day);
    readField(date, "hour", hour);
    readField(date, "minute", minute);
    readField(date, "second", second);
}

void Date::toJson(Json::Value& target) const {
    Json::Value fields(Json::objectValue);
    fields["year"] = year;
    fields["month"] = month;
    fields["day"] = day;
    fields["hour"] = hour;
    fields["minute"] = minute;
    fields["second"] = second;
    Json::Value result(Json::objectValue);
    result["date"] = fields;
    target.swap(result);
}

bool Date::toCalendar(CalendarRecord& record) const {
    // The same guard as in fromCalendar, for subtracting 1900 and 1.
    if (year < kMinInt32 + kYearBase || month == kMinInt32)
        return false;
    record.tm_sec = second;
    record.tm_min = minute;
    record.tm_hour = hour;
    record.tm_mday = day;
    record.tm_mon = month - 1;
    record.tm_year = year - kYearBase;
    record.tm_wday = 0;
    record.tm_yday = 0;
    record.tm_isdst = 0;
    return true;
}

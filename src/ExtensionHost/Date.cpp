#include "Date.h"

namespace {

void readField(const Json::Value& date, const char* key, int32_t& field) {
    if (date.isMember(key))
        field = date[key].asInt();
}

} // namespace

Date::Date(const CalendarRecord& record)
    : year(record.tm_year + 1900), month(record.tm_mon + 1), day(record.tm_mday),
      hour(record.tm_hour), minute(record.tm_min), second(record.tm_sec) {}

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

void Date::toCalendar(CalendarRecord& record) const {
    record.tm_sec = second;
    record.tm_min = minute;
    record.tm_hour = hour;
    record.tm_mday = day;
    record.tm_mon = month - 1;
    record.tm_year = year - 1900;
    record.tm_wday = 0;
    record.tm_yday = 0;
    record.tm_isdst = 0;
}

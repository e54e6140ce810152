// Readers for request members and method arguments. Each says whether the
// parameter is present and, when it is, hands it over; a present parameter
// of the wrong kind raises invalid_args. "Empty" means null, an array without
// elements or an object without members (a text, even of length 0, is never
// empty).
#pragma once

#include <string>

#include <json/value.h>

#include "TextConversion.h"

struct TextParam {
    WideString wide;
    std::string utf8;
};

// Array element `index`: present when it exists and is not empty; must be a
// string.
bool optionalStringAt(const Json::Value& array, Json::ArrayIndex index, TextParam& text);
// Object member `key`: present when it exists and is not empty; must be a
// string.
bool optionalStringMember(const Json::Value& object, const char* key, TextParam& text);
// As above, any kind; gives a copy.
bool optionalValueAt(const Json::Value& array, Json::ArrayIndex index, Json::Value& value);
bool optionalValueMember(const Json::Value& object, const char* key, Json::Value& value);
// Object member `key`: present whenever it exists, null included; must be an
// array. The copy of an empty array is null.
bool optionalArrayMember(const Json::Value& object, const char* key, Json::Value& array);

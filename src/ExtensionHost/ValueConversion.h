// Values between browser messages (JSON) and the Native API's tVariant.
// Texts become UTF-16 blocks (type 22); strings that start with the blob
// marker carry base64 and become byte blocks (type 23). Every block comes
// from the host heap, so the component may give it back with FreeMemory.
#pragma once

#include <cstddef>

#include <json/value.h>

#include "NativeAPI/sdk/types.h"

// The 36 characters that open a string carrying a byte block.
extern const char kBlobMarker[];
constexpr std::size_t kBlobMarkerLength = 36;

// Writes the type code and payload from the JSON value. False, with nothing
// written, for an array, for an integer beyond the signed 64-bit range and
// for a date whose year or month does not fit the calendar record.
// An object with members but without "date" writes nothing and answers true.
// An integer outside the 32-bit range raises the JSON library's error; a
// text or blob whose length does not fit the record's 32 bits raises
// std::bad_alloc, as when no block can be had.
bool jsonToValue(const Json::Value& json, tVariant& value);

// Replaces the JSON value by the form of the tVariant; false, leaving the
// JSON value alone, for a type code without conversion and for a calendar
// record whose year or month does not fit a Date. A text or blob longer
// than the converters or the JSON library take raises std::bad_alloc.
bool valueToJson(const tVariant& value, Json::Value& json);

// Releases the block a value holds (types 8, 22, 23), following references
// (type 12) to the value at the end. That value keeps its type code but its
// pointer becomes null and its length 0, so a block reached twice (through
// two references, or through a reference and then directly) goes back once.
// References themselves are not changed, and a cycle of references, which
// holds no block, releases nothing.
void freeValue(tVariant& value);

// Element i into value i, for every index both sides have. An element
// without conversion leaves its value as it was.
void jsonArrayToValues(const Json::Value& array, tVariant* values, std::size_t count);

// A fresh array of `count` elements; a value without conversion gives null.
void valuesToJsonArray(const tVariant* values, std::size_t count, Json::Value& array);

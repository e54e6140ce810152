// The JSON text of browser messages: how incoming text is read and how
// outgoing values are written. Outgoing text is jsoncpp's styled form (one
// member per line, tab indentation, members in byte order of their keys)
// and pure ASCII: everything outside printable ASCII is \u-escaped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

// A reader with jsoncpp's default settings: comments allowed, text after the
// first value ignored, a repeated key keeps its last value, nesting limited
// to 1000 levels (deeper input throws).
std::unique_ptr<Json::CharReader> makeJsonReader();

// The whole text, or std::bad_alloc when it cannot be had in full.
std::string serializeJson(const Json::Value& value);

// A JSON string value holding `text`. jsoncpp takes a string's length as
// 32 bits, cutting a longer one short, and throws an error of its own past
// 31 bits; a text it cannot hold is refused here instead, as memory that
// cannot be had (std::bad_alloc, see CheckedSize.h).
Json::Value jsonString(const std::string& text);

// Removes every trailing line feed and carriage return.
void trimLineEnds(std::string& text);

// How many characters the text takes inside a JSON string as the writer
// escapes it, quotes not counted. Escapes may make it six times the text's
// length, beyond 32 bits.
uint64_t escapedLength(const std::string& text);

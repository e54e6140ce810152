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

std::string serializeJson(const Json::Value& value);

// Removes every trailing line feed and carriage return.
void trimLineEnds(std::string& text);

// How many characters the text takes inside a JSON string as the writer
// escapes it, quotes not counted.
uint32_t escapedLength(const std::string& text);

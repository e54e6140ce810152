#include "JsonText.h"

#include <memory>
#include <new>
#include <sstream>

#include <json/writer.h>

#include "CheckedSize.h"

namespace {

// The longest string jsoncpp holds: its length and a terminating zero must
// fit in a signed 32-bit size after the 4-byte length it prefixes.
constexpr std::uint64_t kLongestJsonString =
    static_cast<std::uint64_t>(Json::Value::maxInt) - sizeof(unsigned) - 1;

const Json::StreamWriterBuilder& writerBuilder() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["commentStyle"] = "None";
        return b;
    }();
    return builder;
}

} // namespace

std::unique_ptr<Json::CharReader> makeJsonReader() {
    Json::CharReaderBuilder builder;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::string serializeJson(const Json::Value& value) {
    // A string stream that cannot grow keeps what it holds and only goes
    // bad, and jsoncpp's own writeString hands that back as if it were the
    // whole text. A message cut short must never be sent, nor measured.
    std::ostringstream text;
    const std::unique_ptr<Json::StreamWriter> writer(writerBuilder().newStreamWriter());
    writer->write(value, &text);
    if (!text)
        throw std::bad_alloc();
    return text.str();
}

Json::Value jsonString(const std::string& text) {
    checkedSize<unsigned>(text.size(), kLongestJsonString);
    return Json::Value(text);
}

void trimLineEnds(std::string& text) {
    const auto end = text.find_last_not_of("\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

uint64_t escapedLength(const std::string& text) {
    Json::Value holder(Json::objectValue);
    holder["chunk"] = jsonString(text);
    const std::size_t full = serializeJson(holder).size();
    holder["chunk"] = "";
    const std::size_t empty = serializeJson(holder).size();
    return full - empty;
}

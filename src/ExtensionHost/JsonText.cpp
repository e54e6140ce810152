#include "JsonText.h"

#include <json/writer.h>

namespace {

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
    return Json::writeString(writerBuilder(), value);
}

void trimLineEnds(std::string& text) {
    const auto end = text.find_last_not_of("\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

uint32_t escapedLength(const std::string& text) {
    Json::Value holder(Json::objectValue);
    holder["chunk"] = text;
    const std::size_t full = serializeJson(holder).size();
    holder["chunk"] = "";
    const std::size_t empty = serializeJson(holder).size();
    return static_cast<uint32_t>(full - empty);
}

// Fuzz target: the host's conversions of values the browser sends and the
// component writes back (ValueConversion, Base64, Date).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base64.h"
#include "Date.h"
#include "FuzzTargets.h"
#include "HostErrors.h"
#include "HostHeap.h"
#include "JsonText.h"
#include "ValueConversion.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzzValues: %s\n", what);
    std::abort();
}

bool carriesBlobMarker(const std::string& text) {
    return text.size() > kBlobMarkerLength && text.compare(0, kBlobMarkerLength, kBlobMarker) == 0;
}

// What must survive the way to the component and back unchanged.
void checkRoundTrip(const Json::Value& sent, const Json::Value& back) {
    switch (sent.type()) {
    case Json::stringValue:
        if (carriesBlobMarker(sent.asString())) {
            if (!back.isString() || back.asString().compare(0, kBlobMarkerLength, kBlobMarker) != 0)
                fail("a blob did not come back as a blob");
        } else if (!back.isString() || back.asString() != sent.asString()) {
            fail("a text did not come back as it was sent");
        }
        break;
    case Json::intValue:
        if (!back.isInt() || back.asInt() != sent.asInt())
            fail("an integer did not come back as it was sent");
        break;
    case Json::realValue:
        if (!back.isDouble() || back.asDouble() != sent.asDouble())
            fail("a real number did not come back as it was sent");
        break;
    case Json::booleanValue:
    case Json::nullValue:
        if (back != sent)
            fail("a boolean or null did not come back as it was sent");
        break;
    case Json::objectValue:
        if (sent.empty()) {
            if (!back.isObject() || !back.empty())
                fail("an empty value did not come back empty");
        } else if (sent.isMember("date") && sent["date"].isObject()) {
            // Every field given as an integer comes back as it was; the
            // others as 0.
            const Json::Value& fields = sent["date"];
            for (const char* key : {"year", "month", "day", "hour", "minute", "second"}) {
                const Json::Value& field = fields[key];
                const Json::Value& returned = back["date"][key];
                if (!returned.isInt() || (field.isInt() && returned.asInt() != field.asInt()) ||
                    (field.isNull() && returned.asInt() != 0))
                    fail("a date did not come back as it was sent");
            }
        }
        break;
    default:
        break;
    }
}

// One value from a message to the component and back, released after.
void toValueAndBack(const Json::Value& json) {
    tVariant value{};
    bool converted = false;
    try {
        converted = jsonToValue(json, value);
    } catch (const lib_exception&) {
        return; // a text that is not UTF-8
    } catch (const Json::Exception&) {
        return; // an integer beyond 32 bits, a date field of the wrong kind
    }
    if (!converted)
        return;
    Json::Value back;
    const bool written = valueToJson(value, back);
    freeValue(value);
    if (written)
        checkRoundTrip(json, back);
}

// The input as message JSON: one value, and an array as the parameters of
// one call.
void messageJson(const uint8_t* data, std::size_t size) {
    static const std::unique_ptr<Json::CharReader> reader = makeJsonReader();
    const char* text = reinterpret_cast<const char*>(data);
    Json::Value json;
    std::string errors;
    try {
        if (!reader->parse(text, text + size, &json, &errors))
            return;
    } catch (const std::exception&) {
        return; // nesting beyond the reader's limit
    }
    toValueAndBack(json);

    if (!json.isArray())
        return;
    std::vector<tVariant> values(std::min<std::size_t>(json.size(), 8));
    try {
        jsonArrayToValues(json, values.data(), values.size());
    } catch (const lib_exception&) {
    } catch (const Json::Exception&) {
    }
    Json::Value back;
    valuesToJsonArray(values.data(), values.size(), back);
    for (tVariant& value : values)
        freeValue(value);
    if (back.size() != values.size())
        fail("the parameters did not come back one for one");
}

void base64(const uint8_t* data, std::size_t size) {
    const auto count = static_cast<int32_t>(size);
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string encoded = base64Encode(data, count);
    if (base64Decode(encoded.data(), static_cast<int32_t>(encoded.size())) != bytes)
        fail("base64 of the bytes did not decode to the bytes");

    // The bytes as the text after a blob marker.
    const std::vector<uint8_t> decoded = base64Decode(reinterpret_cast<const char*>(data), count);
    const std::string again = base64Encode(decoded.data(), static_cast<int32_t>(decoded.size()));
    if (base64Decode(again.data(), static_cast<int32_t>(again.size())) != decoded)
        fail("decoded base64 did not survive a second round");
}

template <class T>
T readAt(const uint8_t* data, std::size_t size, std::size_t offset) {
    unsigned char bytes[sizeof(T)] = {};
    if (offset < size)
        std::memcpy(bytes, data + offset, std::min(sizeof(T), size - offset));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

void* heapCopy(const uint8_t* data, std::size_t size, std::size_t extra) {
    void* block = allocateBlock(size + extra);
    if (block == nullptr)
        fail("no heap");
    if (size != 0)
        std::memcpy(block, data, size);
    return block;
}

// A value as a component may leave it: the first byte is the type code, the
// rest its payload. Blocks come from the host heap. A reference points into
// `referenced`, at a value built from the rest of the bytes, which holds no
// block of its own (its text or bytes pointer is null): whether freeValue
// follows a reference decides nothing about what is left to release.
void buildValue(const uint8_t* data, std::size_t size, tVariant& value,
                std::vector<std::unique_ptr<tVariant>>& referenced, int depth = 0) {
    value = tVariant{};
    if (size == 0)
        return;
    value.vt = data[0];
    const uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    const bool ownsBlock = depth == 0;
    switch (value.vt) {
    case VTYPE_PSTR:
        value.pstrVal = ownsBlock ? static_cast<char*>(heapCopy(payload, length, 1)) : nullptr;
        value.strLen = static_cast<uint32_t>(length);
        break;
    case VTYPE_PWSTR:
        value.pwstrVal =
            ownsBlock ? static_cast<WCHAR_T*>(heapCopy(payload, length / 2 * 2, 2)) : nullptr;
        value.wstrLen = static_cast<uint32_t>(length / 2);
        break;
    case VTYPE_BLOB:
        value.pblobVal = ownsBlock ? static_cast<char*>(heapCopy(payload, length, 0)) : nullptr;
        value.blobLen = static_cast<uint32_t>(length);
        break;
    case VTYPE_VARIANT:
        if (depth < 4) {
            referenced.push_back(std::make_unique<tVariant>());
            value.pvarVal = referenced.back().get();
            buildValue(payload, length, *value.pvarVal, referenced, depth + 1);
        }
        break;
    default:
        // Plain payloads, the calendar record included.
        std::memcpy(value.payload_, payload, std::min(length, sizeof value.payload_));
        break;
    }
}

void componentValue(const uint8_t* data, std::size_t size) {
    std::vector<std::unique_ptr<tVariant>> referenced;
    tVariant value;
    buildValue(data, size, value, referenced);
    for (tVariant* each = &value; each != nullptr;
         each = each->vt == VTYPE_VARIANT ? each->pvarVal : nullptr) {
        Json::Value json;
        try {
            valueToJson(*each, json);
        } catch (const lib_exception&) {
            // Text that is not UTF-16 (or, for narrow text, not in the code
            // page).
        }
    }
    freeValue(value);

    if (size == 0 || data[0] != VTYPE_TM)
        return;
    // The same fields as a date the browser sends.
    Json::Value fields(Json::objectValue);
    const char* const keys[] = {"year", "month", "day", "hour", "minute", "second"};
    for (std::size_t i = 0; i < 6; ++i)
        fields[keys[i]] = readAt<int32_t>(data + 1, size - 1, i * 4);
    Json::Value date(Json::objectValue);
    date["date"] = fields;
    toValueAndBack(date);
}

} // namespace

int fuzzValues(const uint8_t* data, std::size_t size) {
    messageJson(data, size);
    base64(data, size);
    componentValue(data, size);
    return 0;
}

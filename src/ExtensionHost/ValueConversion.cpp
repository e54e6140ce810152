/*
 * Moves values between JSON and the component's tVariant. jsonToValue turns JSON strings into
 * UTF-16 blocks, or into byte blocks when they start with kBlobMarker followed by Base64, and
 * valueToJson does the reverse, so a blob crosses JSON as marker plus Base64 text. Blocks come
 * from allocateBlock through takeBlock and are given back by freeValue, which follows
 * VTYPE_VARIANT references to the value that holds the block. The two array helpers apply these
 * conversions element by element.
 */
#include "ValueConversion.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Base64.h"
#include "CheckedSize.h"
#include "Date.h"
#include "HostHeap.h"
#include "JsonText.h"
#include "TextConversion.h"

// Prefix marking a JSON string as Base64 blob data in both directions; the static_assert keeps its
// length in step with kBlobMarkerLength.
const char kBlobMarker[] = "6B765706-BAA6-4262-9A0D-985DB1774C92";
static_assert(sizeof kBlobMarker == kBlobMarkerLength + 1, "the blob marker has 36 characters");

namespace {

void* takeBlock(std::size_t size) {
    void* block = allocateBlock(size);
    // A null block becomes std::bad_alloc, so no caller writes through it.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void stringToValue(const std::string& text, tVariant& value) {
    // The text must be longer than the marker: the marker alone, which is what valueToJson makes
    // of an empty blob, is kept as ordinary text.
    if (text.size() > kBlobMarkerLength && text.compare(0, kBlobMarkerLength, kBlobMarker) == 0) {
        const std::vector<uint8_t> bytes =
            base64Decode(text.data() + kBlobMarkerLength,
                         checkedSize<int32_t>(text.size() - kBlobMarkerLength));
        const uint32_t length = checkedSize<uint32_t>(bytes.size());
        void* block = takeBlock(bytes.size());
        // memcpy is skipped for no bytes, as an empty vector's data() may be null.
        if (!bytes.empty())
            std::memcpy(block, bytes.data(), bytes.size());
        value.pblobVal = static_cast<char*>(block);
        value.blobLen = length;
        value.vt = VTYPE_BLOB;
        return;
    }
    WideString wide;
    utf8ToUtf16(text, wide);
    // The length is checked before a block is taken, so a text too long for wstrLen leaves nothing
    // allocated.
    const uint32_t length = checkedSize<uint32_t>(wide.size());
    // One extra unit holds the terminating zero, which wstrLen does not count: "ab" takes 3 units
    // and gets wstrLen 2.
    auto* block = static_cast<WCHAR_T*>(takeBlock((wide.size() + 1) * sizeof(WCHAR_T)));
    std::memcpy(block, wide.data(), wide.size() * sizeof(WCHAR_T));
    block[wide.size()] = 0;
    value.pwstrVal = block;
    value.wstrLen = length;
    value.vt = VTYPE_PWSTR;
}

} // namespace

bool jsonToValue(const Json::Value& json, tVariant& value) {
    switch (json.type()) {
    case Json::stringValue:
        stringToValue(json.asString(), value);
        return true;
    case Json::objectValue:
        if (json.empty()) {
            value.vt = VTYPE_EMPTY;
        } else if (json.isMember("date")) {
            // When the date cannot become a calendar time, false is returned and vt is left as it
            // was.
            if (!Date(json["date"]).toCalendar(value.tmVal))
                return false;
            value.vt = VTYPE_TM;
        }
        return true;
    case Json::nullValue:
        value.vt = VTYPE_NULL;
        return true;
    case Json::intValue:
        value.lVal = json.asInt();
        value.vt = VTYPE_I4;
        return true;
    case Json::realValue:
        value.dblVal = json.asDouble();
        value.vt = VTYPE_R8;
        return true;
    case Json::booleanValue:
        value.bVal = json.asBool();
        value.vt = VTYPE_BOOL;
        return true;
    default: // arrays, and integers only the unsigned kind can hold
        return false;
    }
}

bool valueToJson(const tVariant& value, Json::Value& json) {
    switch (value.vt) {
    case VTYPE_TM: {
        const std::optional<Date> date = Date::fromCalendar(value.tmVal);
        if (!date)
            return false;
        date->toJson(json);
        return true;
    }
    case VTYPE_PSTR: {
        std::string text;
        ansiToUtf8(value.pstrVal, text);
        json = jsonString(text);
        return true;
    }
    case VTYPE_BOOL:
        // Read as a byte: the component may store any nonzero value.
        json = Json::Value(value.payload_[0] != 0);
        return true;
    case VTYPE_PWSTR: {
        std::string text;
        // wstrLen must fit an int32_t for the buffer conversion; a null pointer or a zero length
        // gives an empty string.
        utf16BufferToUtf8(value.pwstrVal, checkedSize<int32_t>(value.wstrLen), text);
        json = jsonString(text);
        return true;
    }
    case VTYPE_BLOB:
        // The marker goes in front so that jsonToValue can tell the text is blob data.
        json = jsonString(std::string(kBlobMarker) +
                          base64Encode(value.pblobVal, checkedSize<int32_t>(value.blobLen)));
        return true;
    case VTYPE_EMPTY:
        json = Json::Value(Json::objectValue);
        return true;
    case VTYPE_NULL:
        json = Json::Value();
        return true;
    case VTYPE_I4:
    case VTYPE_INT:
        json = Json::Value(Json::Int(value.lVal));
        return true;
    case VTYPE_UI4:
    case VTYPE_UINT:
        json = Json::Value(Json::UInt(value.ulVal));
        return true;
    case VTYPE_R4:
        // Widened to double, which holds every float value exactly.
        json = Json::Value(static_cast<double>(value.fltVal));
        return true;
    case VTYPE_R8:
        json = Json::Value(value.dblVal);
        return true;
    // Other types give false and leave json as it was.
    default:
        return false;
    }
}

void freeValue(tVariant& value) {
    // A component may make values refer to one another, even round in a
    // cycle. Two walkers follow the references, `end` two at a time and
    // `slow` one: on a cycle `end` comes round to `slow`, and the walk stops
    // there, as a cycle of references holds no block.
    tVariant* slow = &value;
    tVariant* end = &value;
    // With A referring to B and B back to A, the first pass takes end from A to B and back to A
    // while slow reaches B; the second takes end round again to A while slow also reaches A, and
    // the walk stops there having released nothing.
    while (end->vt == VTYPE_VARIANT) {
        end = end->pvarVal;
        if (end == nullptr)
            return;
        if (end->vt != VTYPE_VARIANT)
            break;
        end = end->pvarVal;
        if (end == nullptr)
            return;
        slow = slow->pvarVal;
        if (slow == end)
            return;
    }
    // The released value forgets its block, so another reference to it, or
    // the value's own release, finds nothing more to give back.
    switch (end->vt) {
    // Only the value at the end of the chain can hold a block; the variants leading to it hold
    // none.
    case VTYPE_PSTR:
        releaseBlock(end->pstrVal);
        end->pstrVal = nullptr;
        end->strLen = 0;
        break;
    case VTYPE_PWSTR:
        releaseBlock(end->pwstrVal);
        end->pwstrVal = nullptr;
        end->wstrLen = 0;
        break;
    case VTYPE_BLOB:
        releaseBlock(end->pblobVal);
        end->pblobVal = nullptr;
        end->blobLen = 0;
        break;
    default:
        break;
    }
}

void jsonArrayToValues(const Json::Value& array, tVariant* values, std::size_t count) {
    if (!array.isArray())
        return;
    // Only as many entries as both the array and count allow are filled; an entry jsonToValue
    // refuses, such as a nested array, is left as it was.
    for (Json::ArrayIndex i = 0; i < array.size() && i < count; ++i)
        jsonToValue(array[i], values[i]);
}

void valuesToJsonArray(const tVariant* values, std::size_t count, Json::Value& array) {
    Json::Value result(Json::arrayValue);
    for (std::size_t i = 0; i < count; ++i) {
        // A value that valueToJson refuses stays null, so the array keeps one element for each
        // value.
        Json::Value element;
        valueToJson(values[i], element);
        result.append(element);
    }
    // The output is replaced only once every element is built.
    array.swap(result);
}

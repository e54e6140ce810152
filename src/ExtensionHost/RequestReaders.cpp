/*
 * Reads optional request parameters in two steps: elementAt and memberOf find a value or give
 * null, and nonEmpty also drops a found member that is null, an empty array or an empty object.
 * takeText or takeValue then turn what is left into the caller's output and report whether there
 * was one. optionalArrayMember alone looks at its member without nonEmpty.
 */
#include "RequestReaders.h"

#include "HostErrors.h"

namespace {

const Json::Value* elementAt(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size() || array[index].empty())
        return nullptr;
    return &array[index];
}

const Json::Value* memberOf(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

const Json::Value* nonEmpty(const Json::Value* value) {
    return value != nullptr && !value->empty() ? value : nullptr;
}

bool takeText(const Json::Value* value, TextParam& text) {
    if (value == nullptr)
        return false;
    if (!value->isString())
        throw invalid_args();
    // The text is built in a local and moved in only once the UTF-16 conversion has succeeded, so
    // a lib_exception from invalid UTF-8 leaves the caller's text untouched.
    TextParam read;
    read.utf8 = value->asString();
    utf8ToUtf16(read.utf8, read.wide);
    text = std::move(read);
    return true;
}

bool takeValue(const Json::Value* value, Json::Value& copy) {
    if (value == nullptr)
        return false;
    copy = *value;
    return true;
}

} // namespace

bool optionalStringAt(const Json::Value& array, Json::ArrayIndex index, TextParam& text) {
    return takeText(elementAt(array, index), text);
}

bool optionalStringMember(const Json::Value& object, const char* key, TextParam& text) {
    return takeText(nonEmpty(memberOf(object, key)), text);
}

bool optionalValueAt(const Json::Value& array, Json::ArrayIndex index, Json::Value& value) {
    return takeValue(elementAt(array, index), value);
}

bool optionalValueMember(const Json::Value& object, const char* key, Json::Value& value) {
    return takeValue(nonEmpty(memberOf(object, key)), value);
}

bool optionalArrayMember(const Json::Value& object, const char* key, Json::Value& array) {
    const Json::Value* member = memberOf(object, key);
    if (member == nullptr)
        return false;
    if (!member->isArray())
        throw invalid_args();
    // Elements are appended to a fresh value that is swapped in at the end, so the caller's array
    // is replaced only by a finished copy; with no elements nothing is appended and the copy stays
    // null.
    Json::Value copy;
    for (const Json::Value& element : *member)
        copy.append(element);
    array.swap(copy);
    return true;
}

/*
 * Checks the readers that fetch an optional string, value or array from a request's JSON, either
 * by member name or by array index. Each reader returns whether a usable value was found. Some
 * throw invalid_args (code 1, "Invalid arguments") when a present value has the wrong type, and a
 * string that is not UTF-8 raises a lib_exception instead. String readers fill both a UTF-8 and a
 * wide copy.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include "TestJson.h"
#include "HostErrors.h"
#include "RequestReaders.h"

namespace {


// The three ways a reader can end, so that a table row can name the expected one.
enum Outcome { Absent, Present, Throws };

// Maps the reader's boolean to Absent or Present. An invalid_args is checked for its text and code
// before Throws is returned; any other exception passes through and fails the test.
template <class Read>
Outcome outcome(Read read) {
    try {
        return read() ? Present : Absent;
    } catch (const invalid_args& e) {
        EXPECT_STREQ(e.what(), "Invalid arguments");
        EXPECT_EQ(e.code(), 1);
        return Throws;
    }
}

} // namespace

TEST(RequestReaders, StringMemberAndElement) {
    struct Case {
        const char* member; // the value of "m", or null for no member
        Outcome expected;
    };
    // null, an empty array and an empty object count as absent. Any string, even an empty one, is
    // present. Numbers, booleans and non-empty containers throw.
    const Case cases[] = {
        {nullptr, Absent}, {"null", Absent}, {"[]", Absent}, {"{}", Absent},
        {"\"\"", Present}, {"\"Оплата\"", Present},
        {"5", Throws}, {"true", Throws}, {"[1]", Throws}, {"{\"a\":1}", Throws},
    };
    for (const Case& c : cases) {
        const Json::Value object = json(c.member ? std::string("{\"m\":") + c.member + "}" : "{}");
        TextParam text;
        EXPECT_EQ(outcome([&] { return optionalStringMember(object, "m", text); }), c.expected)
            << (c.member ? c.member : "(none)");
        // The same value placed as element 1 of an array, so the index reader must agree with the
        // member reader row by row.
        const Json::Value array = json(c.member ? std::string("[0,") + c.member + "]" : "[0]");
        EXPECT_EQ(outcome([&] { return optionalStringAt(array, 1, text); }), c.expected)
            << (c.member ? c.member : "(none)");
    }

    TextParam text;
    ASSERT_TRUE(optionalStringAt(json(R"(["Чек"])"), 0, text));
    EXPECT_EQ(text.utf8, "Чек");
    EXPECT_EQ(text.wide, WideString(reinterpret_cast<const WCHAR_T*>(u"Чек")));
    // Only an object has members and only an array has elements.
    EXPECT_FALSE(optionalStringMember(json(R"(["m"])"), "m", text));
    EXPECT_FALSE(optionalStringMember(json(R"("m")"), "m", text));
    EXPECT_FALSE(optionalStringAt(json(R"({"0":"x"})"), 0, text));
    // An index past the end is absent, not an error.
    EXPECT_FALSE(optionalStringAt(json(R"(["x"])"), 1, text));
}

TEST(RequestReaders, ValueMemberAndElement) {
    Json::Value value;
    // The value readers treat null and empty containers as absent, while an empty string or false
    // is present.
    EXPECT_FALSE(optionalValueMember(json(R"({"m":null})"), "m", value));
    EXPECT_FALSE(optionalValueMember(json(R"({"m":{}})"), "m", value));
    EXPECT_FALSE(optionalValueAt(json(R"([[]])"), 0, value));
    ASSERT_TRUE(optionalValueMember(json(R"({"m":""})"), "m", value));
    EXPECT_EQ(value, Json::Value(""));
    ASSERT_TRUE(optionalValueAt(json(R"([1, {"a":[2]}])"), 1, value));
    EXPECT_EQ(value, json(R"({"a":[2]})"));
    ASSERT_TRUE(optionalValueMember(json(R"({"m":false})"), "m", value));
    EXPECT_EQ(value, Json::Value(false));
}

TEST(RequestReaders, ArrayMember) {
    Json::Value array("untouched");
    // A missing member leaves the output as it was.
    EXPECT_EQ(outcome([&] { return optionalArrayMember(json("{}"), "m", array); }), Absent);
    EXPECT_EQ(array, Json::Value("untouched"));
    // A member that exists is present whatever it holds, so null is no array.
    for (const char* bad : {R"({"m":null})", R"({"m":{}})", R"({"m":"[]"})", R"({"m":3})"})
        EXPECT_EQ(outcome([&] { return optionalArrayMember(json(bad), "m", array); }), Throws) << bad;

    ASSERT_TRUE(optionalArrayMember(json(R"({"m":[]})"), "m", array));
    EXPECT_TRUE(array.isNull()) << "the copy of an empty array is null";
    ASSERT_TRUE(optionalArrayMember(json(R"({"m":[1,"a",null]})"), "m", array));
    EXPECT_EQ(array, json(R"([1,"a",null])"));
}

TEST(RequestReaders, TextsThatAreNotUtf8) {
    Json::Value object(Json::objectValue);
    // Text that is not valid UTF-8 is rejected with a lib_exception carrying its own message, not
    // with invalid_args.
    object["m"] = std::string("\xFF");
    TextParam text;
    try {
        optionalStringMember(object, "m", text);
        ADD_FAILURE() << "invalid UTF-8 was accepted";
    } catch (const lib_exception& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8");
    }
}

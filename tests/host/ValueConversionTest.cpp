/*
 * Checks how values of the component's variant record, tVariant, move to and from JSON, and how
 * freeValue gives their heap blocks back. jsonToValue turns strings into UTF-16 texts, or into
 * byte blocks when they start with kBlobMarker followed by Base64. It turns objects with a "date"
 * member into calendar records, and numbers and booleans into their own kinds. valueToJson goes
 * the other way; for types it does not convert it answers false and leaves its target. Texts and
 * blocks come from the heap that heapInUse measures, and freeValue releases them, following
 * reference records through chains and cycles; the array forms apply the same conversions element
 * by element.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "TestJson.h"
#include "Base64.h"
#include "Date.h"
#include "HeapInUse.h"
#include "HostErrors.h"
#include "HostHeap.h"
#include "ValueConversion.h"

namespace {


// A value that no conversion wrote: integer 77, so "left as it was" shows.
tVariant untouched() {
    tVariant value{};
    value.vt = VTYPE_I4;
    value.lVal = 77;
    return value;
}

std::u16string textOf(const tVariant& value) {
    // The length comes from wstrLen, not from a terminating zero; the terminator is checked
    // separately.
    return std::u16string(reinterpret_cast<const char16_t*>(value.pwstrVal), value.wstrLen);
}

std::vector<uint8_t> bytesOf(const tVariant& value) {
    const auto* begin = reinterpret_cast<const uint8_t*>(value.pblobVal);
    return std::vector<uint8_t>(begin, begin + value.blobLen);
}

// The reference owns no block: the tests expect freeing it to reach through to target and leave
// the reference record itself as it is.
tVariant referenceTo(tVariant& target) {
    tVariant reference{};
    reference.vt = VTYPE_VARIANT;
    reference.pvarVal = &target;
    return reference;
}

// Held as a std::string so that cases can build the marker plus a payload with +.
const std::string kMarker = kBlobMarker;

} // namespace

TEST(JsonToValue, StringsBecomeTextsOrBlobs) {
    struct Case {
        std::string text;
        uint16_t type;
        std::u16string utf16;       // for type 22
        std::vector<uint8_t> bytes; // for type 23
    };
    // A string becomes a blob only when it starts with the marker in exactly this case and has
    // something after it. The bare marker, a lowercase marker and a marker after a prefix all stay
    // text. Payloads are standard Base64: "QQ==" is the single byte 0x41, "QUI=" two bytes, "QUJD"
    // three. The unpadded "QQ" and the overpadded "Q===" give no bytes, and in "QUJD=QUJD" only
    // the group before the '=' counts.
    const Case cases[] = {
        {"Касса №1", VTYPE_PWSTR, u"Касса №1", {}},
        {"", VTYPE_PWSTR, u"", {}},
        {kMarker, VTYPE_PWSTR, u"6B765706-BAA6-4262-9A0D-985DB1774C92", {}},
        {"6b765706-baa6-4262-9a0d-985db1774c92QQ==", VTYPE_PWSTR,
         u"6b765706-baa6-4262-9a0d-985db1774c92QQ==", {}},
        {"x" + kMarker + "QQ==", VTYPE_PWSTR, u"x6B765706-BAA6-4262-9A0D-985DB1774C92QQ==", {}},
        {kMarker + "QQ==", VTYPE_BLOB, u"", {0x41}},
        {kMarker + "QUI=", VTYPE_BLOB, u"", {0x41, 0x42}},
        {kMarker + "QUJD", VTYPE_BLOB, u"", {0x41, 0x42, 0x43}},
        {kMarker + "QQ", VTYPE_BLOB, u"", {}},
        {kMarker + "Q===", VTYPE_BLOB, u"", {}},
        {kMarker + "QUJD=QUJD", VTYPE_BLOB, u"", {0x41, 0x42, 0x43}},
    };
    for (const Case& c : cases) {
        tVariant value{};
        ASSERT_TRUE(jsonToValue(Json::Value(c.text), value)) << c.text;
        EXPECT_EQ(value.vt, c.type) << c.text;
        if (c.type == VTYPE_PWSTR) {
            EXPECT_EQ(textOf(value), c.utf16);
            // wstrLen leaves out the zero unit stored after the last character.
            EXPECT_EQ(value.pwstrVal[value.wstrLen], 0) << "the text block ends with a zero unit";
        } else {
            ASSERT_NE(value.pblobVal, nullptr) << "a block exists even for no bytes";
            EXPECT_EQ(bytesOf(value), c.bytes) << c.text;
        }
        // Each converted text or blob holds a heap block, so it is released before the next case.
        freeValue(value);
    }
}

TEST(JsonToValue, OtherKinds) {
    tVariant value = untouched();
    // An empty object stands for an empty value, the reverse of VTYPE_EMPTY becoming {} in
    // valueToJson.
    ASSERT_TRUE(jsonToValue(json("{}"), value));
    EXPECT_EQ(value.vt, VTYPE_EMPTY);

    value = untouched();
    // Only a "date" member makes an object a date; without one the call succeeds but writes
    // nothing, so the 77 stays.
    ASSERT_TRUE(jsonToValue(json("{\"x\":1}"), value)) << "an object without \"date\" answers true";
    EXPECT_EQ(value.vt, VTYPE_I4);
    EXPECT_EQ(value.lVal, 77);

    ASSERT_TRUE(jsonToValue(json("null"), value));
    EXPECT_EQ(value.vt, VTYPE_NULL);

    // Both ends of the 32-bit signed range fit VTYPE_I4.
    ASSERT_TRUE(jsonToValue(json("2147483647"), value));
    EXPECT_EQ(value.vt, VTYPE_I4);
    EXPECT_EQ(value.lVal, 2147483647);
    ASSERT_TRUE(jsonToValue(json("-2147483648"), value));
    EXPECT_EQ(value.lVal, std::numeric_limits<int32_t>::min());

    value = untouched();
    // One past the int32 maximum ends in a Json::Exception instead of a false answer, and the
    // value is left as it was.
    EXPECT_THROW(jsonToValue(json("2147483648"), value), Json::Exception);
    EXPECT_EQ(value.lVal, 77);

    value = untouched();
    EXPECT_FALSE(jsonToValue(json("9223372036854775808"), value)) << "2^63 is of the unsigned kind";
    EXPECT_EQ(value.vt, VTYPE_I4);
    // Arrays likewise answer false and leave the value.
    EXPECT_FALSE(jsonToValue(json("[1]"), value));
    EXPECT_EQ(value.lVal, 77);

    // "1.0" reads as a real number, not an integer, so it becomes VTYPE_R8.
    ASSERT_TRUE(jsonToValue(json("1.0"), value));
    EXPECT_EQ(value.vt, VTYPE_R8);
    EXPECT_EQ(value.dblVal, 1.0);

    ASSERT_TRUE(jsonToValue(json("true"), value));
    EXPECT_EQ(value.vt, VTYPE_BOOL);
    // The boolean sits in the record's first payload byte: 1 for true, 0 for false.
    EXPECT_EQ(value.payload_[0], 1);
    ASSERT_TRUE(jsonToValue(json("false"), value));
    EXPECT_EQ(value.payload_[0], 0);
}

TEST(JsonToValue, Dates) {
    tVariant value = untouched();
    // The year is stored as years since 1900 (2024 gives 124), the month counts from 0 (2 gives
    // 1), and the day is kept as is. The time fields, weekday, day of year and DST flag come out
    // 0.
    ASSERT_TRUE(jsonToValue(json(R"({"date":{"year":2024,"month":2,"day":29}})"), value));
    EXPECT_EQ(value.vt, VTYPE_TM);
    const CalendarRecord& tm = value.tmVal;
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_mon, 1);
    EXPECT_EQ(tm.tm_mday, 29);
    EXPECT_EQ(tm.tm_hour, 0);
    EXPECT_EQ(tm.tm_min, 0);
    EXPECT_EQ(tm.tm_sec, 0);
    EXPECT_EQ(tm.tm_wday, 0);
    EXPECT_EQ(tm.tm_yday, 0);
    EXPECT_EQ(tm.tm_isdst, 0);

    Json::Value back;
    ASSERT_TRUE(valueToJson(value, back));
    // valueToJson adds hour, minute and second, so a date read without them comes back with them
    // at 0.
    EXPECT_EQ(back, json(R"({"date":{"year":2024,"month":2,"day":29,"hour":0,"minute":0,"second":0}})"));

    // No range check: a missing month is month 0, "months since January" -1.
    ASSERT_TRUE(jsonToValue(json(R"({"date":null})"), value));
    // The missing year reads as 0, and 0 − 1900 gives −1900; the missing day stays 0.
    EXPECT_EQ(value.tmVal.tm_year, -1900);
    EXPECT_EQ(value.tmVal.tm_mon, -1);
    EXPECT_EQ(value.tmVal.tm_mday, 0);

    // Members are truncated toward zero: 2024.9 gives year 2024 (tm_year 124), true counts as
    // month 1 (tm_mon 0), and −3.7 seconds give −3.
    ASSERT_TRUE(jsonToValue(json(R"({"date":{"year":2024.9,"month":true,"second":-3.7}})"), value));
    EXPECT_EQ(value.tmVal.tm_year, 124);
    EXPECT_EQ(value.tmVal.tm_mon, 0);
    EXPECT_EQ(value.tmVal.tm_sec, -3);

    // Each of these throws and leaves the value's old type: a date that is not an object, a year
    // given as a string, and a day of 2^32, which does not fit 32 bits.
    for (const char* bad : {R"({"date":"2024-02-29"})", R"({"date":[2024]})",
                            R"({"date":{"year":"2024"}})", R"({"date":{"day":4294967296}})"}) {
        value = untouched();
        EXPECT_THROW(jsonToValue(json(bad), value), Json::Exception) << bad;
        EXPECT_EQ(value.vt, VTYPE_I4) << bad;
    }
}

// The calendar record counts years from 1900 and months from 0, so a date
// near the 32-bit limits may not fit the other side: such a date is not
// converted, and every date that fits is.
TEST(JsonToValue, DatesAtTheLimitsOfTheCalendarRecord) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Year kMin would give tm_year kMin − 1900, below the int32 range, so it is refused; kMin +
    // 1900 is the lowest year that fits and gives tm_year kMin. For months, kMin − 1 would
    // overflow, kMin + 1 maps to kMin, and kMax maps to kMax − 1.
    const struct {
        int32_t year;
        int32_t month;
        bool fits;
        int32_t tmYear; // when it fits
        int32_t tmMon;
    } cases[] = {
        {kMin, 1, false, 0, 0},
        {kMin + 1899, 1, false, 0, 0},
        {kMin + 1900, 1, true, kMin, 0},
        {kMax, 1, true, kMax - 1900, 0},
        {2024, kMin, false, 0, 0},
        {2024, kMin + 1, true, 124, kMin},
        {2024, kMax, true, 124, kMax - 1},
        {kMin, kMin, false, 0, 0},
    };
    for (const auto& c : cases) {
        Json::Value date(Json::objectValue);
        date["date"]["year"] = c.year;
        date["date"]["month"] = c.month;
        date["date"]["day"] = 3;
        tVariant value = untouched();
        // A date that does not fit answers false rather than throwing.
        EXPECT_EQ(jsonToValue(date, value), c.fits) << date;
        if (c.fits) {
            EXPECT_EQ(value.vt, VTYPE_TM) << date;
            EXPECT_EQ(value.tmVal.tm_year, c.tmYear) << date;
            EXPECT_EQ(value.tmVal.tm_mon, c.tmMon) << date;
            EXPECT_EQ(value.tmVal.tm_mday, 3) << date;
        } else {
            EXPECT_EQ(value.vt, VTYPE_I4) << "nothing is written: " << date;
            EXPECT_EQ(value.lVal, 77) << date;
        }
    }
}

TEST(ValueToJson, CalendarRecordsAtTheLimitsOfADate) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Going back, tm_year kMax − 1900 gives year kMax, the highest that fits, while kMax − 1899
    // would give kMax + 1. tm_mon kMax − 1 gives month kMax, tm_mon kMin gives kMin + 1, and
    // tm_year kMin gives kMin + 1900.
    const struct {
        int32_t tmYear;
        int32_t tmMon;
        bool fits;
        int32_t year; // when it fits
        int32_t month;
    } cases[] = {
        {kMax, 0, false, 0, 0},
        {kMax - 1899, 0, false, 0, 0},
        {kMax - 1900, 0, true, kMax, 1},
        {kMin, 0, true, kMin + 1900, 1},
        {124, kMax, false, 0, 0},
        {124, kMax - 1, true, 2024, kMax},
        {124, kMin, true, 2024, kMin + 1},
        {kMax, kMax, false, 0, 0},
    };
    for (const auto& c : cases) {
        tVariant value{};
        value.vt = VTYPE_TM;
        value.tmVal.tm_year = c.tmYear;
        value.tmVal.tm_mon = c.tmMon;
        value.tmVal.tm_mday = 3;
        // The target starts as a string, so a refused record is seen to leave it whole.
        Json::Value out("kept");
        EXPECT_EQ(valueToJson(value, out), c.fits) << c.tmYear << " " << c.tmMon;
        if (c.fits) {
            EXPECT_EQ(out["date"]["year"], c.year) << c.tmYear;
            EXPECT_EQ(out["date"]["month"], c.month) << c.tmMon;
            EXPECT_EQ(out["date"]["day"], 3);
        } else {
            EXPECT_EQ(out, Json::Value("kept")) << c.tmYear << " " << c.tmMon;
        }
    }
}

TEST(DateValue, CalendarRecordBothWays) {
    // The weekday, day of year and DST flag set here are not carried into the Date: toCalendar
    // below writes them back as 0.
    CalendarRecord record{};
    record.tm_year = 99;
    record.tm_mon = 11;
    record.tm_mday = 31;
    record.tm_hour = 23;
    record.tm_min = 59;
    record.tm_sec = 58;
    record.tm_wday = 5;
    record.tm_yday = 364;
    record.tm_isdst = 1;
    // The year is 99 + 1900 = 1999 and the month is 11 + 1 = 12.
    const std::optional<Date> date = Date::fromCalendar(record);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 1999);
    EXPECT_EQ(date->month, 12);
    EXPECT_EQ(date->day, 31);
    CalendarRecord copy{};
    // Preset to a nonzero weekday to show that toCalendar overwrites it with 0.
    copy.tm_wday = 3;
    EXPECT_TRUE(date->toCalendar(copy));
    EXPECT_EQ(copy.tm_year, 99);
    EXPECT_EQ(copy.tm_mon, 11);
    EXPECT_EQ(copy.tm_sec, 58);
    EXPECT_EQ(copy.tm_wday, 0);
    EXPECT_EQ(copy.tm_yday, 0);
    EXPECT_EQ(copy.tm_isdst, 0);

    Json::Value form = "replaced";
    // toJson replaces the whole target, here a string, with the {"date":{...}} object, time
    // included.
    date->toJson(form);
    EXPECT_EQ(form, json(R"({"date":{"year":1999,"month":12,"day":31,"hour":23,"minute":59,"second":58}})"));
    EXPECT_EQ(Date().year, 0);
}

TEST(ValueToJson, EveryConvertedType) {
    tVariant value{};
    Json::Value out;

    value.vt = VTYPE_EMPTY;
    ASSERT_TRUE(valueToJson(value, out));
    // VTYPE_EMPTY becomes an empty object, the form jsonToValue reads back as empty.
    EXPECT_EQ(out, Json::Value(Json::objectValue));

    value.vt = VTYPE_NULL;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_TRUE(out.isNull());

    value.vt = VTYPE_I4;
    value.lVal = -5;
    ASSERT_TRUE(valueToJson(value, out));
    // VTYPE_I4 and VTYPE_INT both give a signed JSON integer; VTYPE_UI4 and VTYPE_UINT give an
    // unsigned one that holds up to 4294967295.
    EXPECT_TRUE(out.isInt());
    EXPECT_EQ(out.asInt(), -5);
    value.vt = VTYPE_INT;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asInt(), -5);

    value.vt = VTYPE_UI4;
    value.ulVal = 4294967295u;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asUInt(), 4294967295u);
    value.vt = VTYPE_UINT;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asUInt(), 4294967295u);

    value.vt = VTYPE_R4;
    value.fltVal = 0.5f;
    // The float is widened to double; 0.5 is exact, so the comparison can be exact too.
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_TRUE(out.isDouble());
    EXPECT_EQ(out.asDouble(), 0.5);
    value.vt = VTYPE_R8;
    value.dblVal = 0.1;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asDouble(), 0.1);

    value.vt = VTYPE_BOOL;
    value.payload_[0] = 2; // any nonzero byte
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value(true));
    value.payload_[0] = 0;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value(false));

#if defined(_WIN32)
    char narrow[] = "\xD7\xE5\xEA";  // the ANSI code page 1251
#else
    char narrow[] = "Чек";
#endif
    // A narrow text is read in the system code page, as ansiToUtf8 does, so the Windows bytes and
    // the UTF-8 literal give the same result.
    value.vt = VTYPE_PSTR;
    value.pstrVal = narrow;
    value.strLen = 0; // not used: the text runs to its zero byte
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value("Чек"));
    // A null narrow text gives an empty string.
    value.pstrVal = nullptr;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value(""));

    char16_t text[] = u"abc";
    value.vt = VTYPE_PWSTR;
    value.pwstrVal = reinterpret_cast<WCHAR_T*>(text);
    // A wide text is taken by wstrLen: 2 of "abc" gives "ab", and a null pointer gives "" whatever
    // the length.
    value.wstrLen = 2;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value("ab"));
    value.wstrLen = 0;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value(""));
    value.pwstrVal = nullptr;
    value.wstrLen = 3;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out, Json::Value(""));
}

TEST(ValueToJson, Blobs) {
    tVariant value{};
    Json::Value out;
    value.vt = VTYPE_BLOB;
    value.pblobVal = nullptr;
    // With a null block the length of 5 is not used.
    value.blobLen = 5;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asString(), kMarker) << "a null block is a blob of no bytes";

    std::vector<char> bytes(96, 'z');
    value.pblobVal = bytes.data();
    // 48 bytes encode to exactly 64 Base64 characters, which follow the 36-character marker with
    // no line break.
    value.blobLen = 48;
    ASSERT_TRUE(valueToJson(value, out));
    EXPECT_EQ(out.asString(), kMarker + base64Encode(bytes.data(), 48));
    EXPECT_EQ(out.asString().size(), 36u + 64u);
    // 96 bytes give 128 characters; the test expects a CRLF after the first 64 and another at the
    // end, 4 more characters.
    value.blobLen = 96;
    ASSERT_TRUE(valueToJson(value, out));
    const std::string text = out.asString();
    EXPECT_EQ(text.size(), 36u + 128u + 4u);
    EXPECT_EQ(text.substr(36 + 64, 2), "\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // A blob of no bytes comes back as the bare marker, which reads as text.
    value.blobLen = 0;
    ASSERT_TRUE(valueToJson(value, out));
    tVariant again{};
    ASSERT_TRUE(jsonToValue(out, again));
    // So an empty blob that goes out and back ends as text, not as a blob.
    EXPECT_EQ(again.vt, VTYPE_PWSTR);
    freeValue(again);

    // Bytes that survive the trip.
    value.blobLen = 96;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37);
    ASSERT_TRUE(valueToJson(value, out));
    ASSERT_TRUE(jsonToValue(out, again));
    ASSERT_EQ(again.vt, VTYPE_BLOB);
    // All 96 bytes come back, and the line breaks in the text add nothing to them.
    EXPECT_EQ(std::vector<char>(again.pblobVal, again.pblobVal + again.blobLen), bytes);
    freeValue(again);
}

TEST(ValueToJson, TypesWithoutConversionLeaveTheTarget) {
    tVariant inner{};
    tVariant value{};
    value.pvarVal = &inner;
    for (uint16_t type : {2, 6, 9, 10, 12, 13, 14, 15, 17, 18, 21, 24, 100}) {
        value.vt = type;
        Json::Value out("kept");
        // Type codes without a conversion, including one far outside the defined ones, answer
        // false and leave the target.
        EXPECT_FALSE(valueToJson(value, out)) << type;
        EXPECT_EQ(out, Json::Value("kept")) << type;
    }
}

TEST(FreeValue, ReleasesBlocksAndFollowsReferences) {
    // 1 MiB of ASCII becomes 2 MiB of UTF-16, hence the check below for at least twice its size.
    const std::string big(1 << 20, 'x');
    const std::size_t before = heapInUse();

    tVariant text{};
    ASSERT_TRUE(jsonToValue(Json::Value(big), text));
    tVariant middle{};
    middle.vt = VTYPE_VARIANT;
    middle.pvarVal = &text;
    tVariant outer{};
    outer.vt = VTYPE_VARIANT;
    outer.pvarVal = &middle;
    EXPECT_GE(heapInUse(), before + big.size() * 2);

    // Freeing the outer record follows both references down to the text and releases its block.
    freeValue(outer);
    EXPECT_LT(heapInUse(), before + big.size()) << "the referenced text was not released";
    EXPECT_EQ(outer.vt, VTYPE_VARIANT) << "the record itself stays as it was";
    EXPECT_EQ(outer.pvarVal, &middle);

    tVariant blob{};
    // A 1 MiB blob made from its Base64 form; releasing it must return the whole block.
    ASSERT_TRUE(jsonToValue(Json::Value(kMarker + base64Encode(big.data(), 1 << 20)), blob));
    ASSERT_EQ(blob.vt, VTYPE_BLOB);
    freeValue(blob);
    EXPECT_LT(heapInUse(), before + big.size());

    // Narrow texts come from the same heap (the component's AllocMemory).
    tVariant narrow{};
    narrow.vt = VTYPE_PSTR;
    // allocateBlock draws from the same heap that freeValue releases into.
    narrow.pstrVal = static_cast<char*>(allocateBlock(big.size()));
    ASSERT_NE(narrow.pstrVal, nullptr);
    freeValue(narrow);
    EXPECT_LT(heapInUse(), before + big.size());

    tVariant number{};
    number.vt = VTYPE_I4;
    freeValue(number); // holds no block
    tVariant dangling{};
    dangling.vt = VTYPE_VARIANT;
    freeValue(dangling); // a null reference ends the chain
}

// A released value keeps its type code but no longer holds its block, so a
// second release, by way of another reference or of the value itself, gives
// nothing back twice.
TEST(FreeValue, ReleasesABlockOnceHoweverItIsReached) {
    const struct {
        uint16_t type;
        std::size_t size;
    } blocks[] = {{VTYPE_PSTR, 8}, {VTYPE_PWSTR, 3}, {VTYPE_BLOB, 5}};
    for (const auto& b : blocks) {
        tVariant shared{};
        shared.vt = b.type;
        // Each block and its length go in through pstrVal and strLen whatever the type, and the
        // checks read them back the same way.
        shared.pstrVal = static_cast<char*>(allocateBlock(b.size));
        shared.strLen = static_cast<uint32_t>(b.size);
        ASSERT_NE(shared.pstrVal, nullptr);
        tVariant first = referenceTo(shared);
        tVariant second = referenceTo(shared);

        // The first release goes through a reference and clears the shared record's pointer and
        // length, but keeps its type.
        freeValue(first);
        EXPECT_EQ(shared.vt, b.type);
        EXPECT_EQ(shared.pstrVal, nullptr) << b.type;
        EXPECT_EQ(shared.strLen, 0u) << b.type;
        EXPECT_EQ(first.pvarVal, &shared) << "a reference is no block: it stays";
        // Both later releases find a null pointer and give nothing back.
        freeValue(second);
        freeValue(shared);
    }
}

TEST(FreeValue, FollowsChainsOfAnyLengthToTheirEnd) {
    for (std::size_t length = 1; length <= 5; ++length) {
        // chain[length] holds the text and chain[i] refers to chain[i + 1], so chain[0] starts a
        // chain of length references.
        std::vector<tVariant> chain(length + 1);
        ASSERT_TRUE(jsonToValue(Json::Value("end"), chain[length]));
        for (std::size_t i = 0; i < length; ++i)
            chain[i] = referenceTo(chain[i + 1]);
        freeValue(chain[0]);
        EXPECT_EQ(chain[length].pwstrVal, nullptr) << length << " references";
        // Each record is freed once more; the references and the emptied text release nothing.
        for (tVariant& value : chain)
            freeValue(value);
    }
}

TEST(FreeValue, StopsAtACycleOfReferences) {
    tVariant a{}, b{}, c{};
    // A record that refers to itself: freeValue must return and leave the reference in place.
    a = referenceTo(a);
    freeValue(a);
    EXPECT_EQ(a.pvarVal, &a);

    // Two records that refer to each other, freed from either side.
    a = referenceTo(b);
    b = referenceTo(a);
    freeValue(a);
    freeValue(b);
    EXPECT_EQ(a.pvarVal, &b);
    EXPECT_EQ(b.pvarVal, &a);

    // A chain that runs into a cycle.
    a = referenceTo(b);
    b = referenceTo(c);
    c = referenceTo(b);
    freeValue(a);
    freeValue(c);
    EXPECT_EQ(c.pvarVal, &b);
}

TEST(ValueArrays, ElementByElement) {
    std::vector<tVariant> values(3, untouched());
    // Only as many elements are converted as values has room for, so the fourth is ignored. [1]
    // has no conversion, so values[1] keeps 77.
    jsonArrayToValues(json(R"([5, [1], "x", "not converted: no fourth value"])"), values.data(), values.size());
    EXPECT_EQ(values[0].vt, VTYPE_I4);
    EXPECT_EQ(values[0].lVal, 5);
    EXPECT_EQ(values[1].lVal, 77) << "an element without conversion leaves its value";
    ASSERT_EQ(values[2].vt, VTYPE_PWSTR);
    EXPECT_EQ(textOf(values[2]), u"x");

    tVariant reference{};
    reference.vt = VTYPE_VARIANT;
    reference.pvarVal = &values[0];
    // These are copies: mixed[0] and mixed[2] share the blocks of values, so only values[2] is
    // freed afterwards.
    const tVariant mixed[] = {values[0], reference, values[2]};
    Json::Value array(Json::arrayValue);
    array.append("old");
    array.append("old");
    array.append("old");
    array.append("old");
    // The array is replaced, not appended to: four "old" entries become three, and the reference
    // record, which valueToJson does not convert, comes out null.
    valuesToJsonArray(mixed, 3, array);
    EXPECT_EQ(array, json(R"([5, null, "x"])"));
    freeValue(values[2]);

    std::vector<tVariant> fewer(1, untouched());
    // An empty array and a null JSON value both convert nothing.
    jsonArrayToValues(json("[]"), fewer.data(), fewer.size());
    EXPECT_EQ(fewer[0].lVal, 77);
    jsonArrayToValues(Json::Value(), fewer.data(), fewer.size());
    EXPECT_EQ(fewer[0].lVal, 77);
}

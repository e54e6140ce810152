// Values crossing the boundary: each type read in and written out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "BlockSize.h"
#include "PlatformHarness.h"
#include "TestComponent.h"
#include "TextConversion.h"

using namespace harness;

namespace {

class Conversion : public ::testing::Test {
protected:
    // The component is used directly, without the library; the result is zeroed so that TearDown's
    // releaseValue sees an empty value when a test never filled it.
    void SetUp() override {
        component.Init(&connection);
        component.setMemManager(&memory);
        std::memset(&result, 0, sizeof result);
    }
    void TearDown() override { releaseValue(memory, result); }
    bool echo(Values& params) {
        // Method 0 is Echo; the tests check both the result and the parameter as written back.
        return component.CallAsFunc(0, &result, params.data(), static_cast<int32_t>(params.size()));
    }
    RecordingMemory memory;
    RecordingConnection connection;
    TestComponent component;
    tVariant result;
};

TEST_F(Conversion, ScalarsRoundTrip) {
    Values params(memory);
    params.empty().i4(-2147483647 - 1).r8(-0.125).boolean(true).boolean(false);
    for (size_t i = 0; i < params.size(); ++i) {
        Values one(memory);
        one.raw(0);
        // A bit copy of a scalar slot; the types here hold no block, so the two Values never share
        // one.
        one[0] = params[i];
        ASSERT_TRUE(echo(one)) << i;
        EXPECT_EQ(result.vt, params[i].vt) << i;
        EXPECT_EQ(one[0].vt, params[i].vt) << i;
    }
    Values i(memory);
    i.i4(-2147483647 - 1);
    ASSERT_TRUE(echo(i));
    EXPECT_EQ(result.lVal, -2147483647 - 1);
    Values d(memory);
    d.r8(-0.125);
    ASSERT_TRUE(echo(d));
    EXPECT_EQ(result.dblVal, -0.125);
    Values b(memory);
    b.boolean(true);
    ASSERT_TRUE(echo(b));
    // The byte is read through memcpy rather than as a bool, since a bool object holding anything
    // but 0 or 1 is not a valid value.
    unsigned char byte;
    std::memcpy(&byte, &result.bVal, 1);
    EXPECT_EQ(byte, 1);
}

TEST_F(Conversion, AnyNonZeroBooleanByteIsTrueAndComesBackAsOne) {
    // Bytes 2 and 255 are planted with memcpy; both the written-back parameter and the result are
    // expected to hold exactly 1.
    for (unsigned char byte : {0, 1, 2, 255}) {
        Values params(memory);
        params.boolean(false);
        std::memcpy(&params[0].bVal, &byte, 1);
        ASSERT_TRUE(echo(params)) << int(byte);
        unsigned char in, out;
        std::memcpy(&in, &params[0].bVal, 1);
        std::memcpy(&out, &result.bVal, 1);
        EXPECT_EQ(in, byte ? 1 : 0) << int(byte);
        EXPECT_EQ(out, byte ? 1 : 0) << int(byte);
    }
}

TEST_F(Conversion, CalendarRecordPassesThroughUnchecked) {
    // No field lies in a calendar range, yet the record must come back byte for byte, so nothing
    // is normalised on the way.
    const CalendarRecord odd{-1, 61, 25, 0, 12, -5, 9, 400, -1};
    Values params(memory);
    params.tm(odd);
    ASSERT_TRUE(echo(params));
    ASSERT_EQ(result.vt, VTYPE_TM);
    EXPECT_EQ(std::memcmp(&result.tmVal, &odd, sizeof odd), 0);
    EXPECT_EQ(std::memcmp(&params[0].tmVal, &odd, sizeof odd), 0);
}

TEST_F(Conversion, TextsRoundTrip) {
    const std::u16string cases[] = {
        u"", u"ascii", u"Оплата картой", u"\U0001F600 outside the basic plane", u"a\u0000b",
    };
    for (const std::u16string& text : cases) {
        Values params(memory);
        params.wide(text);
        ASSERT_TRUE(echo(params));
        ASSERT_EQ(result.vt, VTYPE_PWSTR);
        EXPECT_EQ(result.wstrLen, text.size());
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(result.pwstrVal), result.wstrLen), text);
        EXPECT_EQ(result.pwstrVal[text.size()], 0) << "zero-terminated";
        releaseValue(memory, result);
    }
}

TEST_F(Conversion, SurrogatePairIsFourUtf8BytesInside) {
    // U+1F600 is a surrogate pair of two UTF-16 units and four UTF-8 bytes, checked in both
    // directions.
    EXPECT_EQ(wideToUtf8(std::u16string(u"\U0001F600")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

TEST_F(Conversion, TextOfLengthZeroReadsEmptyWhateverThePointer) {
    Values params(memory);
    params.raw(VTYPE_PWSTR);
    // A null pointer with length 0 must read as empty, so the length is consulted before the
    // pointer.
    params[0].pwstrVal = nullptr;
    params[0].wstrLen = 0;
    ASSERT_TRUE(echo(params));
    EXPECT_EQ(textOf(result), "");
    EXPECT_EQ(result.wstrLen, 0u);
}

TEST_F(Conversion, TextNotTerminatedIsReadByLength) {
    Values params(memory);
    params.wide(u"abcdef");
    // The buffer holds six letters and a terminator, but only 3 are counted, so the read stops at
    // "abc".
    params[0].wstrLen = 3;
    ASSERT_TRUE(echo(params));
    EXPECT_EQ(textOf(result), "abc");
}

TEST_F(Conversion, BrokenUtf16IsABadConversion) {
    // A high surrogate followed by a letter, a lone high surrogate and a lone low surrogate; each
    // must fail the call and report exactly one error.
    const std::u16string cases[] = {std::u16string(u"x") + char16_t(0xD83D) + u"A", std::u16string(1, char16_t(0xD83D)),
                                    std::u16string(1, char16_t(0xDE00))};
    for (const std::u16string& text : cases) {
        connection.errors.clear();
        Values params(memory);
        params.wide(text);
        EXPECT_FALSE(echo(params));
        ASSERT_EQ(connection.errors.size(), 1u);
        EXPECT_EQ(connection.errors[0].description, "bad conversion");
    }
}

TEST_F(Conversion, BrokenUtf8IsRejected) {
    // A lone continuation byte, a lead byte followed by a non-continuation byte, a sequence above
    // U+10FFFF, a cut three-byte sequence and an overlong two-byte form.
    const std::string cases[] = {"\x80", "a\xC3(", "\xF4\x90\x80\x80", "\xE2\x82", "\xC0\xAF"};
    for (const std::string& text : cases) {
        EXPECT_THROW(utf8ToWide(text), std::range_error) << testing::PrintToString(text);
        try {
            utf8ToWide(text);
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
}

TEST_F(Conversion, BlobsRoundTripIncludingEmpty) {
    // The second case is built with an explicit length, since its first byte is zero and a plain
    // literal would stop there.
    for (const std::string bytes : {std::string(), std::string("\0\x01\xFF", 3)}) {
        Values params(memory);
        params.blob(bytes);
        ASSERT_TRUE(echo(params));
        ASSERT_EQ(result.vt, VTYPE_BLOB);
        EXPECT_NE(result.pblobVal, nullptr) << "a block is taken also for 0 bytes";
        EXPECT_EQ(blobOf(result), bytes);
        EXPECT_EQ(blobOf(params[0]), bytes);
        releaseValue(memory, result);
    }
}

TEST_F(Conversion, NarrowTextSlotIsGivenBackWhenOverwritten) {
    Values params(memory);
    params.blob("narrow");
    params[0].vt = VTYPE_PSTR;  // a narrow text in the result slot
    // The narrow text block, taken from memory, becomes the result slot's old content, so the echo
    // must give it back before writing the new text.
    std::swap(result, params[0]);
    void* narrow = result.pstrVal;
    Values in(memory);
    in.text("new");
    ASSERT_TRUE(echo(in));
    EXPECT_EQ(textOf(result), "new");
    ASSERT_FALSE(memory.freed.empty());
    EXPECT_EQ(memory.freed.front(), narrow);
}

// Every block the component hands the platform is sized through blockBytes,
// so a size past 32 bits must come out as none, never as its low bits.
TEST(BlockBytes, SizesPast32BitsAreRefusedNotCut) {
    const struct {
        uint64_t count;
        uint32_t itemSize;
        std::optional<uint32_t> bytes;
    } cases[] = {
        {0, 1, 0u},                          // an empty blob still gets a block
        {1, 2, 2u},                          // an empty text: its zero unit
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu},       // the largest blob
        {0x100000000u, 1, std::nullopt},     // one byte more
        {0x7FFFFFFFu, 2, 0xFFFFFFFEu},       // the largest text with its zero unit
        {0x80000000u, 2, std::nullopt},      // its low bits would be 0
        {2174600788u, 2, std::nullopt},      // a 2.17 G-unit slip: its low bits are 54 MB
        {0x8000000000000000u, 2, std::nullopt},  // the product itself wraps in 64 bits
    };
    // Worked cases: 0x7FFFFFFF × 2 = 0xFFFFFFFE still fits; 0x80000000 × 2 = 2^32, whose low 32
    // bits are 0; 2174600788 × 2 = 4349201576, whose low bits are 54234280; 0x8000000000000000 × 2
    // wraps to 0 even in 64 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.itemSize);
        EXPECT_EQ(blockBytes(c.count, c.itemSize), c.bytes);
    }
}

}  // namespace

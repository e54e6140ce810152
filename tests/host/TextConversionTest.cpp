/*
 * Checks the conversions between UTF-8, UTF-16, the system's narrow code page and JSON strings.
 * Each test feeds texts in and compares what comes back. Rejected input surfaces as a
 * lib_exception whose message names the fault.
 */
#include <gtest/gtest.h>

#include <string>

#include "HostErrors.h"
#include "TextConversion.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Lets the tests write their UTF-16 expectations as u"" literals in the converter's unit type.
WideString wide(const char16_t* text) {
    return WideString(reinterpret_cast<const WCHAR_T*>(text));
}

// The converter's message for a text it rejects, or "" when it accepts it.
std::string utf8Error(const std::string& text) {
    WideString out;
    try {
        utf8ToUtf16(text, out);
    } catch (const lib_exception& e) {
        // Every rejection by the converter carries code 0, so only the message tells the faults
        // apart.
        EXPECT_EQ(e.code(), 0);
        return e.what();
    }
    return "";
}

} // namespace

TEST(TextConversion, RoundTripIncludingSurrogatePairs) {
    // One-, two-, three- and four-byte UTF-8 sequences; the last needs a surrogate pair in UTF-16.
    const std::string text = "Abc Жёлтый € \xF0\x9F\x98\x80";
    WideString utf16;
    utf8ToUtf16(text, utf16);
    EXPECT_EQ(utf16, wide(u"Abc Жёлтый € \U0001F600"));
    std::string back;
    utf16ToUtf8(utf16, back);
    EXPECT_EQ(back, text);
}

TEST(TextConversion, RejectedTextsCarryTheConvertersMessage) {
    EXPECT_EQ(utf8Error("ok"), "");
    EXPECT_EQ(utf8Error("a\xFF"), "Invalid UTF-8");
    EXPECT_EQ(utf8Error("\xC0\x80"), "Invalid UTF-8");        // overlong
    EXPECT_EQ(utf8Error("\xED\xA0\x80"), "Invalid code point"); // a surrogate
    EXPECT_EQ(utf8Error("\xE2\x82"), "Not enough space");      // cut sequence

    // A high surrogate alone, a low one alone, and a high one followed by a letter instead of its
    // low partner.
    for (const WideString& lone : {WideString(1, WCHAR_T(0xD800)), WideString(1, WCHAR_T(0xDC00)),
                                   WideString{WCHAR_T('a'), WCHAR_T(0xD83D), WCHAR_T('b')}}) {
        std::string out = "kept";
        try {
            utf16ToUtf8(lone, out);
            ADD_FAILURE() << "a lone surrogate was accepted";
        } catch (const lib_exception& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-16");
        }
        // A failed conversion leaves the output as it was: not even the 'a' converted before the
        // bad unit is written.
        EXPECT_EQ(out, "kept");
    }
}

TEST(TextConversion, AppendOrReplace) {
    std::string utf8 = "x";
    // A third argument of true appends to the output; false or none replaces it.
    utf16ToUtf8(wide(u"Я"), utf8, true);
    EXPECT_EQ(utf8, "xЯ");
    utf16ToUtf8(wide(u"Я"), utf8, false);
    EXPECT_EQ(utf8, "Я");

    WideString utf16 = wide(u"x");
    utf8ToUtf16("Я", utf16, true);
    EXPECT_EQ(utf16, wide(u"xЯ"));
    cStringToUtf16("ab", utf16);
    EXPECT_EQ(utf16, wide(u"ab"));
    // A null C string appends nothing, and when replacing it leaves an empty output.
    cStringToUtf16(nullptr, utf16, true);
    EXPECT_EQ(utf16, wide(u"ab"));
    cStringToUtf16(nullptr, utf16);
    EXPECT_TRUE(utf16.empty());
}

TEST(TextConversion, CountedBuffers) {
    const WideString text = wide(u"Привет");
    std::string out = "old";
    // The count is in UTF-16 units: 3 takes the first three letters.
    utf16BufferToUtf8(text.data(), 3, out);
    EXPECT_EQ(out, "При");
    utf16BufferToUtf8(text.data(), 0, out, true);
    EXPECT_EQ(out, "При");
    // A negative count, like a null buffer below, gives an empty text and replaces what was there.
    utf16BufferToUtf8(text.data(), -5, out);
    EXPECT_EQ(out, "");
    out = "old";
    utf16BufferToUtf8(nullptr, 4, out);
    EXPECT_EQ(out, "");
}

TEST(TextConversion, NarrowTextOfTheSystemCodePage) {
    std::string out;
#if defined(_WIN32)
    // The system's ANSI code page; the Windows tests run with the Cyrillic
    // one, where every byte is a character.
    ASSERT_EQ(GetACP(), 1251u);
    ansiToUtf8("\xCE\xEF\xEB\xE0\xF2\xE0", out);
    EXPECT_EQ(out, "Оплата");
#else
    // This system's narrow code page is UTF-8.
    ansiToUtf8("Оплата", out);
    EXPECT_EQ(out, "Оплата");
    // On a UTF-8 system a stray lead byte is rejected like any invalid UTF-8.
    EXPECT_THROW(ansiToUtf8("\xC1", out), lib_exception);
#endif
    ansiToUtf8(nullptr, out);
    EXPECT_EQ(out, "");
}

TEST(TextConversion, WideToJsonString) {
    const Json::Value value = wideToJsonString(wide(u"Карта"));
    ASSERT_TRUE(value.isString());
    EXPECT_EQ(value.asString(), "Карта");
}

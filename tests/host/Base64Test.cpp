/*
 * Tests the host's base64 encoder and decoder through small wrappers that turn text and byte
 * vectors into the pointer-and-int32 length calls. Encoding is checked for the standard alphabet
 * and "=" padding, for a negative length, and for where CR LF pairs fall in long output. Decoding
 * is checked against a table of rules for padding, foreign bytes and line ends, plus an explicit
 * length. A seeded random round trip ties both sides together, once with the line ends the encoder
 * writes and once with them stripped.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Base64.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string encode(const std::vector<uint8_t>& bytes) {
    // The length is cast to int32_t because that is the type the encoder takes; every size used
    // here is far below its range.
    return base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> decode(const std::string& text) {
    return base64Decode(text.data(), static_cast<int32_t>(text.size()));
}

// Drops every CR and LF, so the round trip can show that the decoder needs no line breaks at all.
std::string withoutLineEnds(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

TEST(Base64Encode, StandardAlphabetAndPadding) {
    EXPECT_EQ(encode(bytesOf("")), "");
    EXPECT_EQ(encode(bytesOf("f")), "Zg==");
    EXPECT_EQ(encode(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(encode(bytesOf("foo")), "Zm9v");
    EXPECT_EQ(encode(bytesOf("foobar")), "Zm9vYmFy");
    EXPECT_EQ(encode({0xFB, 0xFF, 0xBF}), "+/+/");
    // A negative length gives an empty text.
    EXPECT_EQ(base64Encode("abc", -1), "");
}

TEST(Base64Encode, LinesOf64WithCrLfByPieceOf1024) {
    struct Case {
        std::size_t bytes;
        std::string layout; // line lengths, "+" where CR LF follows
    };
    // Each size gives 4 characters per started group of 3 bytes; for example, 825 bytes make 275
    // groups, 1100 characters, which is 17 full lines of 64 plus 12 left over.
    const Case cases[] = {
        {48, "64"},                      // 64 characters: one line, no break
        {49, "64+ 4"},                   // 68: a longer last piece breaks after 64
        {96, "64+ 64+"},                 // 128: two lines, each ended
        {768, "64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+"}, // 1024
        {816, "64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64"}, // 1088
        {825, "64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 64+ 12"},
    };
    for (const Case& c : cases) {
        // The filler byte does not matter here; only the positions of the line ends are checked.
        const std::string text = encode(std::vector<uint8_t>(c.bytes, 0x5A));
        std::string layout;
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                // at() is used so that a CR as the very last character fails the test instead of
                // reading past the end.
                ASSERT_EQ(text.at(i + 1), '\n');
                layout += (layout.empty() ? "" : " ") + std::to_string(run) + "+";
                run = 0;
                // Skips the LF already checked, so it is not counted in the next run.
                ++i;
            } else {
                ++run;
            }
        }
        // A last run with no CR LF after it is written without the "+".
        if (run != 0)
            layout += (layout.empty() ? "" : " ") + std::to_string(run);
        EXPECT_EQ(layout, c.layout) << c.bytes << " bytes";
    }
}

TEST(Base64Decode, RulesOfTheDecoder) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"QQ==", {0x41}},
        {"QUI=", {0x41, 0x42}},
        {"QUJD", {0x41, 0x42, 0x43}},
        {"QQ", {}},                            // unfinished group
        {"Q===", {}},                          // "=" in a group's second place
        {"QUJD=QUJD", {0x41, 0x42, 0x43}},     // "=" in a first place ends the input
        {"QUJD\x80QUJD", {0x41, 0x42, 0x43}},  // a byte from 0x80 up ends it too
        {"QUJD QUJD", {0x41, 0x42, 0x43}},     // so does any other foreign byte
        {"QU JD", {}},                         // ... leaving an unfinished group
        {"QQ=A", {}},                          // a character after padding
        {"QUI=QUJD", {}},                      // the "=" count is never reset
        {"QQ==QQ==", {0x41, 0x41}},            // padding after padding still counts
        {"Q\r\nU\nJ\rD", {0x41, 0x42, 0x43}},  // line ends are skipped anywhere
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
    // The length limits the input, so only the first group of 4 characters is decoded.
    EXPECT_EQ(base64Decode("QUJDQUJD", 4), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
    EXPECT_TRUE(base64Decode("QUJD", 0).empty());
}

TEST(Base64, RoundTripWithAndWithoutLineEnds) {
    std::mt19937 random(7);
    // Every size below 100 covers each padding remainder; after that, steps of 37 reach past 2048
    // characters. The fixed seed makes a failing size repeatable.
    for (std::size_t size = 0; size < 2200; size += (size < 100 ? 1 : 37)) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        const std::string text = encode(bytes);
        EXPECT_EQ(decode(text), bytes) << size;
        EXPECT_EQ(decode(withoutLineEnds(text)), bytes) << size;
    }
}

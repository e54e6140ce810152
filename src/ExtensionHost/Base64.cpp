/*
 * Encodes bytes as Base64 text broken into CR LF lines, and decodes such text back to bytes.
 * base64Encode first builds one unbroken string with encodePlain, then toLines cuts it into lines.
 * base64Decode reads one character at a time, skips line ends, and turns each four six-bit values
 * into up to three bytes. A null pointer or a count of zero or less gives empty output either way.
 */
#include "Base64.h"

#include <algorithm>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::size_t kLineLength = 64;
constexpr std::size_t kPieceLength = 1024;

// Gives a character's six-bit value in kAlphabet's order, so 'a' gives 26 and '/' gives 63; -1
// marks anything outside it, '=' included.
int alphabetValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string encodePlain(const uint8_t* bytes, std::size_t count) {
    std::string out;
    // One group of four characters for each started group of three bytes: 4 bytes reserve
    // (4+2)/3*4 = 8.
    out.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // One or two leftover bytes are zero-filled to a group and give two or three characters,
    // padded with '=' to four.
    if (count - i == 1) {
        const uint32_t group = uint32_t(bytes[i]) << 16;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += "==";
    } else if (count - i == 2) {
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

// Lays the characters out in pieces of 1024: a full piece is 16 lines, each
// ended by CR LF; the last, shorter piece stays on one line when it fits in
// 64 characters, and otherwise ends with its incomplete line unterminated.
std::string toLines(const std::string& plain) {
    std::string out;
    out.reserve(plain.size() + plain.size() / kLineLength * 2);
    // With 1088 characters the last piece starts at 1024 and is 64 long, so the 16 lines before it
    // end in CR LF and the final one does not; with 100 characters the first line ends in CR LF
    // and the other 36 characters do not.
    const std::size_t lastPieceStart = plain.size() / kPieceLength * kPieceLength;
    const std::size_t lastPieceLength = plain.size() - lastPieceStart;
    for (std::size_t at = 0; at < plain.size(); at += kLineLength) {
        const std::size_t length = std::min(kLineLength, plain.size() - at);
        out.append(plain, at, length);
        const bool inLastPiece = at >= lastPieceStart;
        const bool fullLine = length == kLineLength;
        if (fullLine && !(inLastPiece && lastPieceLength <= kLineLength))
            out += "\r\n";
    }
    return out;
}

} // namespace

std::string base64Encode(const void* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0)
        return std::string();
    return toLines(encodePlain(static_cast<const uint8_t*>(bytes), static_cast<std::size_t>(count)));
}

std::vector<uint8_t> base64Decode(const char* text, int32_t count) {
    std::vector<uint8_t> out;
    if (text == nullptr || count <= 0)
        return out;
    uint32_t taken = 0;
    uint32_t pads = 0; // runs over the whole text
    uint32_t group = 0;
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n')
            continue;
        // The place of this character within its group of four.
        const uint32_t place = taken % 4;
        uint32_t value = 0;
        // '=' at place 0 ends the text and at place 1 makes it malformed; at places 2 and 3 it
        // adds zero bits and is counted.
        if (c == '=') {
            if (place == 0)
                break;
            if (place == 1)
                return {};
            ++pads;
        } else {
            const int decoded = alphabetValue(c);
            if (decoded < 0)
                break;
            if (place == 3 && pads != 0)
                return {};
            value = static_cast<uint32_t>(decoded);
        }
        group = (group << 6) | value;
        ++taken;
        if (taken % 4 == 0) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            // A group with one pad yields two bytes, and one with two pads yields one byte.
            if (pads <= 1)
                out.push_back(static_cast<uint8_t>(group >> 8));
            if (pads == 0)
                out.push_back(static_cast<uint8_t>(group));
            group = 0;
        }
    }
    // Input that ends or stops partway through a group, such as five characters, gives no bytes.
    if (taken % 4 != 0)
        return {};
    return out;
}

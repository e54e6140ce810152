// Base64 as byte blocks travel inside message strings: the standard
// alphabet with "=" padding, written in lines of 64 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes `count` bytes; a count of 0 or less gives the empty text.
std::string base64Encode(const void* bytes, int32_t count);

// Decodes `count` characters of `text`. Line ends are skipped; malformed
// input gives no bytes rather than an error.
std::vector<uint8_t> base64Decode(const char* text, int32_t count);

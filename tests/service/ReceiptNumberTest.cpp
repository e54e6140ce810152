// Finding the receipt number in a receipt's text.
#include <gtest/gtest.h>

#include "ServiceRecords.h"

namespace {

struct ReceiptCase {
    const char* receipt;
    const char* number;  // after starting from "0"
};

class ReceiptNumber : public testing::TestWithParam<ReceiptCase> {};

TEST_P(ReceiptNumber, Found) {
    std::string number = "0";
    extractReceiptNumber(GetParam().receipt, number);
    EXPECT_EQ(number, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ReceiptNumber,
    testing::Values(
        ReceiptCase{u8"ОПЛАТА\nЧЕК N: 00420\nСУММА 1.00", "00420"},  // leading zeros kept
        ReceiptCase{u8"Чек № 17", "17"},
        ReceiptCase{u8"Чек № 17\nЧЕК N: 18", "18"},  // the first pattern wins wherever it stands
        ReceiptCase{u8"ЧЕК N: 5 ЧЕК N: 6", "5"},    // the leftmost match
        ReceiptCase{u8"ЧЕК N: x ЧЕК N: 7", "7"},    // a prefix without digits is no match
        ReceiptCase{u8"ЧЕК N: 12345678901234567890123", "12345678901234567890123"},
        ReceiptCase{u8"ЧЕК N: 42abc", "42"},
        ReceiptCase{u8"ЧЕК N: ٣٤", "0"},            // Arabic-Indic digits are no digits here
        ReceiptCase{u8"ЧЕК N:42", "0"},             // no blank after the colon
        ReceiptCase{u8"чек № 17", "0"},             // small first letter
        ReceiptCase{u8"Чек №17", "0"},              // no blank after the numero sign
        ReceiptCase{u8"ЧЕК Н: 42", "0"},            // Cyrillic Н instead of Latin N
        ReceiptCase{u8"Чек N: 42", "0"},            // mixed forms match neither
        ReceiptCase{"", "0"},
        ReceiptCase{"no number at all", "0"}));

TEST(ReceiptNumberKeepsValue, WhenNothingIsFound) {
    std::string number = "previous";
    extractReceiptNumber("plain text", number);
    EXPECT_EQ(number, "previous");
}

}  // namespace

// The exact JSON text of every request body the driver sends.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "ServiceRecords.h"

namespace {

// Serializes through the record's value_from conversion, so the expected strings pin down key
// names, key order and number format exactly, with no whitespace.
template <class Record>
std::string body(const Record& record) {
    return boost::json::serialize(boost::json::value_from(record));
}

// Worker defaults to empty, so bodies built from terminal() have no Worker key.
Connection terminal(std::string worker = "") { return Connection{"192.168.0.10", 2000, std::move(worker)}; }

// Worker is left out only when it is the empty string; a single blank is written. Port is signed,
// so -1 goes through as is, and a default Connection writes an empty address with Port 2000.
TEST(RequestBodies, ConnectionWritesWorkerOnlyWhenNotEmpty) {
    EXPECT_EQ(body(terminal()), R"({"DestinationAddress":"192.168.0.10","Port":2000})");
    EXPECT_EQ(body(terminal(" ")), R"({"DestinationAddress":"192.168.0.10","Port":2000,"Worker":" "})");
    EXPECT_EQ(body(Connection{"COM3", -1, "remote"}), R"({"DestinationAddress":"COM3","Port":-1,"Worker":"remote"})");
    EXPECT_EQ(body(Connection{}), R"({"DestinationAddress":"","Port":2000})");
}

// POSAddress writes its address under "IP" instead of DestinationAddress, with the same Worker
// rule.
TEST(RequestBodies, POSAddressUsesItsOwnKeys) {
    EXPECT_EQ(body(POSAddress{"10.0.0.5", 2001, ""}), R"({"IP":"10.0.0.5","Port":2001})");
    EXPECT_EQ(body(POSAddress{"10.0.0.5", 2001, "w1"}), R"({"IP":"10.0.0.5","Port":2001,"Worker":"w1"})");
}

// AddAmount 0 and SubMerchant "" are written even when left at their defaults, while FacePay is
// left out while false.
TEST(RequestBodies, PurchaseHasFiveKeysInOrder) {
    PurchaseRequest purchase;
    purchase.Connection = terminal();
    purchase.Amount = 12345;
    purchase.MerchantId = 7;
    EXPECT_EQ(body(purchase),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000},)"
              R"("Amount":12345,"AddAmount":0,"MerchantId":7,"SubMerchant":""})");
}

TEST(RequestBodies, PurchaseWritesFacePayLastAndOnlyWhenSet) {
    PurchaseRequest purchase;
    purchase.Connection = terminal("w");
    purchase.Amount = -5;
    purchase.AddAmount = 3;
    purchase.MerchantId = 1;
    purchase.SubMerchant = "sub";
    purchase.FacePay = true;
    EXPECT_EQ(body(purchase),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000,"Worker":"w"},)"
              R"("Amount":-5,"AddAmount":3,"MerchantId":1,"SubMerchant":"sub","FacePay":true})");
}

// MerchantId is uint32_t, so a setting of -1 wraps to 2^32 - 1 = 4294967295 in both purchase and
// settlement bodies.
TEST(RequestBodies, MerchantIsWrittenUnsigned) {
    const int32_t merchantSetting = -1;
    PurchaseRequest purchase;
    purchase.Connection = terminal();
    purchase.MerchantId = static_cast<uint32_t>(merchantSetting);
    EXPECT_NE(body(purchase).find(R"("MerchantId":4294967295,)"), std::string::npos) << body(purchase);

    SettlementRequest settlement{terminal(), static_cast<uint32_t>(merchantSetting)};
    EXPECT_EQ(body(settlement),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000},"MerchantId":4294967295})");
}

// 9007199254740993 is 2^53 + 1; the exact digits show the amount is written as a 64-bit integer
// and never passes through a double.
TEST(RequestBodies, AmountsKeepTheirSixtyFourBits) {
    PurchaseRequest purchase;
    purchase.Amount = 9007199254740993;  // not exact in a double
    EXPECT_NE(body(purchase).find(R"("Amount":9007199254740993,)"), std::string::npos) << body(purchase);
}

TEST(RequestBodies, RefundSettlementReceiptAndVoid) {
    ServiceRefundRequest refund{terminal(), 2500, "412345678901", ""};
    EXPECT_EQ(body(refund), R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000},)"
                            R"("Amount":2500,"RRN":"412345678901","SubMerchant":""})");

    EXPECT_EQ(body(SettlementRequest{terminal("w"), 3}),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000,"Worker":"w"},"MerchantId":3})");

    EXPECT_EQ(body(CurrentReceiptRequest{terminal(), 0}),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000},"PrnFlag":0})");

    EXPECT_EQ(body(VoidRequest{terminal(), -42}),
              R"({"Connection":{"DestinationAddress":"192.168.0.10","Port":2000},"InvoiceNumber":-42})");
}

// Quote, backslash and newline are escaped, while the Cyrillic text and the numero sign are
// written as raw UTF-8 bytes.
TEST(RequestBodies, TextsAreEscapedAndUtf8PassesThrough) {
    Connection connection{"a\"b\\c\n", 1, u8"Каса №1"};
    EXPECT_EQ(body(connection), u8R"({"DestinationAddress":"a\"b\\c\n","Port":1,"Worker":"Каса №1"})");
}

}  // namespace

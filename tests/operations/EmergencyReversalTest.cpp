// EmergencyReversal: the current receipt, the receipt number found in it,
// and the Void of that number.
#include <gtest/gtest.h>

#include "OperationsFixture.h"

namespace ops {
namespace {

const std::string kCurrent = "/api/v2/RequestCurrentReceipt";
const std::string kVoid = "/api/v2/Void";
const std::string kDisconnect = "/api/v2/DisconnectDevice";

// SetUp opens a device with MerchantId 9 and clears the recorded requests, so paths() shows only
// the reversal's calls; the scripted Void answer sets RRN and OperationType for the property
// checks.
class EmergencyReversal : public Operations {
public:
    void SetUp() override {
        configure();
        setInt("MerchantId", 9);
        device = open();
        service().clearRequests();
        OperationAnswer voided;
        voided.text["RRN"] = "400000000777";
        voided.text["OperationType"] = "Скасування";
        script(kVoid, voided.json());
    }
    // After the call, slot 0 must still hold the device ID it was given.
    bool reverse() {
        auto params = values();
        params.text(device);
        const bool answered = answer(u"EmergencyReversal", params);
        EXPECT_EQ(harness::textOf(params[0]), device);
        return answered;
    }
    std::string device;
};

// The number is put in without quotes, so "420" becomes the JSON number 420 in InvoiceNumber.
std::string voidBody(const std::string& number) {
    return R"({"Connection":)" + kTerminal + R"(,"InvoiceNumber":)" + number + "}";
}

// Traced cases: "00420" loses its leading zeros and gives 420, the "Чек №" form is read too, when
// both forms appear the "ЧЕК N:" number wins, and no variant in the fourth receipt is taken, so 0
// is sent as for an empty receipt; every case still sends a Void.
TEST_F(EmergencyReversal, VoidsTheReceiptNumberOfTheCurrentReceipt) {
    const struct {
        const char* receipt;
        const char* number;
    } cases[] = {
        {"БАНК\nЧЕК N: 00420\nСУМА 1.00", "420"},
        {"Чек № 17\nСУМА 1.00", "17"},
        {"Чек № 17\nЧЕК N: 18", "18"},
        {"ЧЕК N:17 Чек №17 чек № 5 ЧЕК Н: 6", "0"},
        {"", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receipt);
        service().clearRequests();
        script(kCurrent, receiptAnswer(c.receipt));
        ASSERT_TRUE(reverse());
        EXPECT_EQ(paths(), (std::vector<std::string>{kCurrent, kVoid}));
        // The current receipt is asked for with PrnFlag 0.
        EXPECT_EQ(bodyOf(kCurrent), R"({"Connection":)" + kTerminal + R"(,"PrnFlag":0})");
        EXPECT_EQ(bodyOf(kVoid), voidBody(c.number));
    }
    // The Void's answer reaches the caller through the result properties.
    EXPECT_EQ(property(u"RRN"), "400000000777");
    EXPECT_EQ(property(u"OperationType"), "Скасування");
}

// Twenty-three digits overflow 64 bits, so the method fails with code 108 before any Void.
TEST_F(EmergencyReversal, NumberTooLongForSixtyFourBitsSendsNoVoid) {
    script(kCurrent, receiptAnswer("ЧЕК N: 12345678901234567890123"));
    EXPECT_FALSE(reverse());
    EXPECT_EQ(lastError().code, 108);
    EXPECT_EQ(lastError().text, "Error: Invoice number is incorrect.");
    EXPECT_EQ(paths(), std::vector<std::string>{kCurrent});
}

// Traced failures: Success false passes on the service's own code and description, status 502
// gives code 0 with the reason phrase, a null body gives 122, and a numeric Receipt gives 123;
// each stops after the receipt request.
TEST_F(EmergencyReversal, FailedReceiptRequestSendsNoVoid) {
    standin::Answer refused;
    refused.status = 502;
    refused.reason = "Bad Gateway";
    const struct {
        const char* name;
        standin::Answer answer;
        int32_t code;
        std::string text;
    } cases[] = {
        {"Success false", standin::jsonAnswer(receiptAnswer("ЧЕК N: 5", false, 31, "Немає операції")), 31,
         "Error: Немає операції"},
        {"refused status", refused, 0, "Error: Bad Gateway"},
        {"JSON null", standin::jsonAnswer("null"), 122, "Error: Cannot parse json."},
        {"Receipt not a text",
         standin::jsonAnswer(R"({"ErrorCode":0,"ErrorDescription":"","LastResult":0,"LastStatMsgCode":0,)"
                             R"("LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,)"
                             R"("Success":true,"Receipt":5})"),
         123, "Error: Json has no data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        script(kCurrent, c.answer);
        EXPECT_FALSE(reverse());
        EXPECT_EQ(lastError().code, c.code);
        EXPECT_EQ(lastError().text, c.text);
        EXPECT_EQ(paths(), std::vector<std::string>{kCurrent});
    }
}

// A successful answer with no Receipt member does not answer the method; the call ends through the
// frame's error report with "out of range".
TEST_F(EmergencyReversal, MissingReceiptEndsInTheFrame) {
    script(kCurrent, R"({"ErrorCode":0,"ErrorDescription":"","LastResult":0,"LastStatMsgCode":0,)"
                     R"("LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,"Success":true})");
    auto params = values();
    params.text(device);
    EXPECT_EQ(raises(u"EmergencyReversal", params), "out of range");
    EXPECT_EQ(paths(), std::vector<std::string>{kCurrent});
}

TEST_F(EmergencyReversal, FailedVoidIsTheMethodsFailure) {
    script(kCurrent, receiptAnswer("ЧЕК N: 5"));
    // The Void's own code and description become the last error.
    script(kVoid, OperationAnswer{false, 44, "Void refused"}.json());
    EXPECT_FALSE(reverse());
    EXPECT_EQ(lastError().code, 44);
    EXPECT_EQ(lastError().text, "Error: Void refused");
}

// A new Open is needed because the device keeps the record from its Open; only the Void is
// followed by a disconnect, not the receipt request.
TEST_F(EmergencyReversal, OnlyTheVoidIsFollowedByADisconnect) {
    setBool("DisconnectAfterRequest", true);
    device = open();
    service().clearRequests();
    script(kCurrent, receiptAnswer("ЧЕК N: 5"));
    ASSERT_TRUE(reverse());
    EXPECT_EQ(paths(), (std::vector<std::string>{kCurrent, kVoid, kDisconnect}));
    EXPECT_EQ(bodyOf(kDisconnect), kTerminal);
}

// A device that is not open gives code 120 and a number gives the parameter-type error, with no
// request sent in either case.
TEST_F(EmergencyReversal, DeviceGuard) {
    auto notOpen = values();
    notOpen.text("nobody");
    EXPECT_FALSE(answer(u"EmergencyReversal", notOpen));
    EXPECT_EQ(lastError().code, 120);
    auto number = values();
    number.i4(3);
    EXPECT_FALSE(answer(u"EmergencyReversal", number));
    EXPECT_EQ(lastError().text, "Error: Failed to process parameter {DeviceID}. Expected type {string}.");
    EXPECT_TRUE(paths().empty());
}

}  // namespace
}  // namespace ops

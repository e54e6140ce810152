// Settlement: the X and Z reports each only when the device asks for them,
// the Z receipt as the slip, the stop at the first failure, and the
// disconnect at the end.
#include <gtest/gtest.h>

#include "OperationsFixture.h"

using harness::textOf;

namespace ops {
namespace {

// The X report path; EachFlagCombination expects it first in the request order, ahead of kZ and
// kDisconnect.
const std::string kX = "/api/v2/PrintBatchTotals";
const std::string kZ = "/api/v2/Settlement";
const std::string kDisconnect = "/api/v2/DisconnectDevice";
// Both reports send this body; its MerchantId of 3 matches the setInt in SetUp, so changing one
// means changing the other.
const std::string kReportBody = R"({"Connection":)" + kTerminal + R"(,"MerchantId":3})";

class Settlement : public Operations {
public:
    // Scripts the answers for both reports so that every test can reach them; the Z receipt text
    // is what EachFlagCombination expects back in the slip slot when Z runs.
    void SetUp() override {
        configure();
        setInt("MerchantId", 3);
        script(kX, receiptAnswer("X REPORT"));
        script(kZ, receiptAnswer("Z REPORT\nИТОГИ СОВПАЛИ"));
    }
    // The flags are set before open() and the requests are cleared after it, so paths() later
    // lists only what Settlement sent and nothing from opening the device.
    std::string openWith(bool x, bool z, bool disconnect) {
        setBool("PrintXReport", x);
        setBool("PrintZReport", z);
        setBool("DisconnectAfterRequest", disconnect);
        const std::string device = open();
        service().clearRequests();
        return device;
    }
};

TEST_F(Settlement, EachFlagCombination) {
    // The three flags are the three bits of the counter: bit 0 is X, bit 1 is Z, bit 2 is
    // disconnect; flags 5 (binary 101) asks for X and disconnect without Z and expects {kX,
    // kDisconnect}.
    for (int flags = 0; flags < 8; ++flags) {
        const bool x = flags & 1, z = flags & 2, disconnect = flags & 4;
        SCOPED_TRACE("X " + std::to_string(x) + " Z " + std::to_string(z) + " disconnect " +
                     std::to_string(disconnect));
        const std::string device = openWith(x, z, disconnect);
        auto params = values();
        params.text(device).text("slot1");
        ASSERT_TRUE(answer(u"Settlement", params));

        // The expected order is X, then Z, then disconnect, with each present only when its flag
        // is on.
        std::vector<std::string> expected;
        if (x) expected.push_back(kX);
        if (z) expected.push_back(kZ);
        if (disconnect) expected.push_back(kDisconnect);
        EXPECT_EQ(paths(), expected);
        if (x) EXPECT_EQ(bodyOf(kX), kReportBody);
        if (z) EXPECT_EQ(bodyOf(kZ), kReportBody);
        // The disconnect body carries the connection alone, without the MerchantId the reports
        // send.
        if (disconnect) EXPECT_EQ(bodyOf(kDisconnect), kTerminal);
        // Only the Z report writes the slip slot; without Z the "slot1" placeholder must stay as
        // it was.
        if (z)
            EXPECT_EQ(textOf(params[1]), "Z REPORT\nИТОГИ СОВПАЛИ");
        else
            expectUntouched(params, 1, 1);
    }
}

TEST_F(Settlement, StopsAtTheFirstFailure) {
    standin::Answer refused;
    refused.status = 404;
    refused.reason = "Not Found";
    // The codes differ by where the failure arises: a service ErrorCode passes through (17), an
    // HTTP status gives 0 with its reason, an unparsable answer gives 122, a missing text gives
    // 123, and ErrorCode 4294967295 shows as -1, the same 32 bits read as signed.
    const struct {
        const char* name;
        std::string failing;  // the path that fails
        standin::Answer answer;
        int32_t code;
        std::string text;
        std::vector<std::string> sent;
    } cases[] = {
        {"X refused by the service", kX, standin::jsonAnswer(receiptAnswer("", false, 17, "Зміна закрита")), 17,
         "Error: Зміна закрита", {kX}},
        {"X refused by status", kX, refused, 0, "Error: Not Found", {kX}},
        {"X null", kX, standin::jsonAnswer("null"), 122, "Error: Cannot parse json.", {kX}},
        {"Z receipt not a text", kZ,
         standin::jsonAnswer(R"({"ErrorCode":0,"ErrorDescription":"","LastResult":0,"LastStatMsgCode":0,)"
                             R"("LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,)"
                             R"("Success":true,"Receipt":7})"),
         123, "Error: Json has no data.", {kX, kZ}},
        {"Z refused by the service", kZ, standin::jsonAnswer(receiptAnswer("Z", false, 4294967295u, "Z failed")),
         -1, "Error: Z failed", {kX, kZ}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the scripts and rerunning SetUp drops the previous case's failing answer, and
        // script() then replaces the scripted answer for this case's path only.
        service().clearScripts();
        SetUp();
        script(c.failing, c.answer);
        // All three flags are on, so any request after the failing one, including the disconnect,
        // would show up in paths().
        const std::string device = openWith(true, true, true);
        auto params = values();
        params.text(device).text("slot1");
        EXPECT_FALSE(answer(u"Settlement", params));
        EXPECT_EQ(paths(), c.sent) << "nothing after the failure, no disconnect";
        EXPECT_EQ(lastError().code, c.code);
        EXPECT_EQ(lastError().text, c.text);
        expectUntouched(params, 1, 1);
    }
}

// An empty body and an object that has only ErrorCode are expected to raise, not to return false,
// and still no disconnect request follows the Z report.
TEST_F(Settlement, AnswerNotJsonOrShortOfAKeyEndsInTheFrame) {
    const std::string device = openWith(false, true, true);
    for (const char* body : {"", "{\"ErrorCode\":0}"}) {
        SCOPED_TRACE(body);
        // The device is opened once, outside the loop, so the requests are cleared for each body
        // to keep its paths() separate.
        service().clearRequests();
        script(kZ, standin::jsonAnswer(body));
        auto params = values();
        params.text(device).text("slot1");
        EXPECT_FALSE(raises(u"Settlement", params).empty());
        expectUntouched(params, 1, 1);
        EXPECT_EQ(paths(), std::vector<std::string>{kZ});
    }
}

// An unknown device text gives 120 and a number in place of the device text gives 121; neither
// sends any request.
TEST_F(Settlement, DeviceGuard) {
    auto notOpen = values();
    notOpen.text("nobody").text("slot1");
    EXPECT_FALSE(answer(u"Settlement", notOpen));
    EXPECT_EQ(lastError().code, 120);
    auto number = values();
    number.i4(1).text("slot1");
    EXPECT_FALSE(answer(u"Settlement", number));
    EXPECT_EQ(lastError().code, 121);
    EXPECT_TRUE(paths().empty());
}

// With the service stopped the disconnect cannot succeed, yet Settlement still answers true; the
// error code is expected to stay at what presetLastError left.
TEST_F(Settlement, DisconnectOutcomeIsNeverExamined) {
    const std::string device = openWith(false, false, true);
    stopService();
    presetLastError();
    auto params = values();
    params.text(device).text("slot1");
    EXPECT_TRUE(answer(u"Settlement", params));
    EXPECT_EQ(lastError().code, 121) << "the failed disconnect sets nothing";
    expectUntouched(params, 1, 1);
}

}  // namespace
}  // namespace ops

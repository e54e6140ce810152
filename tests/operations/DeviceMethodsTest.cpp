// Close, DeviceTest and the questions about a device's options.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include "OperationsFixture.h"

using harness::textOf;

namespace ops {
namespace {

const std::string kPosInfo = "/POSWCF/v1/RequestPOSInfo";
const std::string kDisconnect = "/api/v2/DisconnectDevice";

class DeviceMethods : public Operations {
public:
    void SetUp() override { configure(); }
    bool isOpen(const std::string& device) {
        auto params = values();
        params.text(device).empty();
        const bool open = answer(u"SlipTable", params);
        return open;
    }
};

TEST_F(DeviceMethods, CloseForgetsTheDevice) {
    const std::string device = open();
    // The requests of open are cleared, so paths() holds only what Close sends.
    service().clearRequests();
    // Code 121 is set first, so the later check shows Close answered true without overwriting the
    // last error.
    presetLastError();
    auto params = values();
    params.text(device);
    EXPECT_TRUE(answer(u"Close", params));
    EXPECT_TRUE(paths().empty()) << "no disconnect unless the device asks for it";
    EXPECT_EQ(lastError().code, 121);
    EXPECT_FALSE(isOpen(device));

    // Closing again, or closing what was never open, is no error.
    presetLastError();
    auto again = values();
    again.text(device);
    EXPECT_TRUE(answer(u"Close", again));
    auto never = values();
    never.text("never opened");
    EXPECT_TRUE(answer(u"Close", never));
    EXPECT_EQ(lastError().code, 121) << "left as it was";

    // A non-string device ID is the one Close failure here, the same call presetLastError uses to
    // set its code.
    auto number = values();
    number.i4(7);
    EXPECT_FALSE(answer(u"Close", number));
    EXPECT_EQ(lastError().text, "Error: Failed to process parameter {DeviceID}. Expected type {string}.");
}

TEST_F(DeviceMethods, CloseDisconnectsWhenTheStoredRecordAsks) {
    setBool("DisconnectAfterRequest", true);
    const std::string device = open();
    // The stored record decides, not the current setting.
    setBool("DisconnectAfterRequest", false);
    service().clearRequests();
    auto params = values();
    params.text(device);
    EXPECT_TRUE(answer(u"Close", params));
    // Exactly one disconnect goes out, and its body is the terminal's Connection object alone.
    EXPECT_EQ(paths(), std::vector<std::string>{kDisconnect});
    EXPECT_EQ(bodyOf(kDisconnect), kTerminal);
    EXPECT_FALSE(isOpen(device));
}

TEST_F(DeviceMethods, CloseForgetsTheDeviceEvenWhenTheServiceIsDown) {
    setBool("DisconnectAfterRequest", true);
    const std::string device = open();
    // With the port held but not listening, Close still answers true, leaves the last error alone
    // and forgets the device.
    stopService();
    presetLastError();
    auto params = values();
    params.text(device);
    EXPECT_TRUE(answer(u"Close", params));
    EXPECT_EQ(lastError().code, 121);
    EXPECT_FALSE(isOpen(device));
}

TEST_F(DeviceMethods, DeviceTestOpensAndClosesTheTerminal) {
    const std::string device = open();
    ASSERT_TRUE(isOpen(device));
    service().clearRequests();
    auto params = values();
    // The marker texts let expectUntouched confirm that DeviceTest writes neither slot.
    params.text("slot0").text("slot1");
    EXPECT_TRUE(answer(u"DeviceTest", params));
    expectUntouched(params, 0, 1);
    // Only the POS information request goes out; after it the ID from open() no longer counts as
    // open.
    EXPECT_EQ(paths(), std::vector<std::string>{kPosInfo});
    EXPECT_FALSE(isOpen(device)) << "the device the test opened is closed again";

    // DisconnectAfterRequest is now on, so DeviceTest adds a disconnect after the POS information
    // request.
    setBool("DisconnectAfterRequest", true);
    service().clearRequests();
    EXPECT_TRUE(answer(u"DeviceTest", params));
    EXPECT_EQ(paths(), (std::vector<std::string>{kPosInfo, kDisconnect}));
}

TEST_F(DeviceMethods, DeviceTestReportsOpensFailure) {
    // A JSON null answer makes DeviceTest fail with code 122, and both slots stay as passed.
    script(kPosInfo, standin::jsonAnswer("null"));
    auto params = values();
    params.text("slot0").text("slot1");
    EXPECT_FALSE(answer(u"DeviceTest", params));
    EXPECT_EQ(lastError().code, 122);
    expectUntouched(params, 0, 1);

    stopService();
    EXPECT_FALSE(answer(u"DeviceTest", params));
    // The system's own code and text (in its language on Windows).
    const boost::system::error_code refused = boost::asio::error::connection_refused;
    EXPECT_EQ(lastError().code, refused.value());
    EXPECT_EQ(lastError().text, "Error: " + refused.message());
    expectUntouched(params, 0, 1);
}

TEST_F(DeviceMethods, OptionsOfTheDriverAndOfADevice) {
    const std::string device = open();
    presetLastError();

    auto none = values();
    // With no parameters, the answer follows the PrintSlip setting, which is true under configure
    // alone.
    EXPECT_TRUE(answer(u"PrintSlipOnTerminal", none));
    setBool("PrintSlip", false);
    EXPECT_FALSE(answer(u"PrintSlipOnTerminal", none));

    // Both methods answer true for a plain text argument and leave it unchanged.
    for (const char16_t* method : {u"GetAdditionalActions", u"DoAdditionalAction"}) {
        auto params = values();
        params.text("slot0");
        EXPECT_TRUE(answer(method, params));
        expectUntouched(params, 0, 0);
    }
    EXPECT_EQ(lastError().code, 121) << "none of them sets an error";

    auto parameters = values();
    parameters.text("nobody").text("slot1");
    // An unknown device ID gives code 120, as EmergencyReversal's guard does, and the second slot
    // is not written either.
    EXPECT_FALSE(answer(u"TerminalParameters", parameters));
    EXPECT_EQ(lastError().code, 120);
    expectUntouched(parameters, 1, 1);
}

}  // namespace
}  // namespace ops

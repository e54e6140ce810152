// A card operation whose answer never comes ends at the exchange deadline.
// The driver object lives in this process so that the test can shorten its
// deadlines; the platform's objects always have the standard ones.
#include <gtest/gtest.h>

#include <chrono>

#include "DriverFixture.h"
#include "StandInService.h"

using namespace std::chrono_literals;

namespace {

using Deadline = InProcessDriver;

TEST_F(Deadline, PlatformObjectsHaveTheStandardDeadlines) {
    EXPECT_EQ(driver.ServiceDeadlines.connect, 10s);
    EXPECT_EQ(driver.ServiceDeadlines.exchange, 180s);
}

TEST_F(Deadline, SilentServiceEndsTheOperationWithTheTimeout) {
    standin::StandInService service;
    driver.ServiceDeadlines = HttpDeadlines{2s, 200ms};
    for (auto [name, value] : {std::pair{"Server", variant_t{std::string("127.0.0.1")}},
                               std::pair{"Port", variant_t{int32_t{service.port()}}}}) {
        variant_t key = std::string(name);
        ASSERT_EQ(std::get<bool>(driver.setParameter(key, value)), true) << name;
    }
    variant_t device;
    ASSERT_TRUE(std::get<bool>(driver.open(device)));
    driver.RRN = u"previous";

    standin::Answer silent;
    silent.delivery = standin::Delivery::Never;
    service.script("/api/v2/Purchase", silent);
    auto params = values();
    params.text(std::get<std::string>(device)).empty().r8(1.0).empty().empty().empty().empty();
    ASSERT_TRUE(call(u"PayByPaymentCard", params));
    EXPECT_TRUE(answeredBool(false));
    const auto error = lastError();
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.text, "Error: The socket was closed due to a timeout");
    EXPECT_EQ(driver.RRN, u"") << "an operation of unknown outcome shows nothing";
}

}  // namespace

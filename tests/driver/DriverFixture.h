// A driver object in this process, attached to the recording platform of
// the harness, for tests that look at the driver's fields. Tests of what the
// platform sees go through the built library with harness::Session instead.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Balvenor.h"
#include "PlatformHarness.h"
#include "TextConversion.h"

class InProcessDriver : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&result, 0, sizeof result);
        ASSERT_TRUE(driver.Init(&connection));
        ASSERT_TRUE(driver.setMemManager(&memory));
        language(u"en");
    }
    void TearDown() override {
        harness::releaseValue(memory, result);
        EXPECT_TRUE(memory.badFrees.empty())
            << "the driver gave back a block it did not own";
        EXPECT_EQ(memory.live(), 0u) << "a block was not given back";
    }

    void language(const std::u16string& code) {
        driver.SetUserInterfaceLanguageCode(hostChars(code));
    }
    harness::Values values() { return harness::Values(memory); }

    // CallAsFunc by name, the answer in `result`.
    bool call(const std::u16string& name, harness::Values& params) {
        const int32_t index = driver.FindMethod(hostChars(name));
        EXPECT_GE(index, 0) << harness::toUtf8(name);
        harness::releaseValue(memory, result);
        return driver.CallAsFunc(index, &result, params.data(),
                                 static_cast<int32_t>(params.size()));
    }
    bool answeredBool(bool expected) const {
        return result.vt == VTYPE_BOOL && result.bVal == expected;
    }

    // The last error through GetLastError, as the configuration reads it.
    struct SeenError {
        int32_t code;
        std::string text;
    };
    SeenError lastError() {
        auto params = values();
        params.empty();
        EXPECT_TRUE(call(u"GetLastError", params));
        EXPECT_EQ(result.vt, VTYPE_I4);
        return {result.lVal, harness::textOf(params[0])};
    }

    harness::RecordingMemory memory;  // outlives every block of the driver
    harness::RecordingConnection connection;
    Balvenor driver;
    tVariant result;
};

// Lets tests compare variant_t values.
inline bool operator==(const CalendarRecord& a, const CalendarRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline variant_t utf8(const char* text) { return variant_t{std::string(text)}; }

// The last error, the argument type checks and the device guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "PlatformHarness.h"

using harness::toUtf8;

namespace {

using LastError = InProcessDriver;

// Tests how a driver object in this process builds, checks and reports its last error. setError
// puts the localised prefix, a colon and a space in front of the detail, and GetLastError hands
// the code back as a signed 32-bit number. The type checks and deviceGuard are run on every
// variant alternative and on many IDs. Before each run setError(77, ...) plants a known error, so
// a check that passes can be seen to leave it alone and one that fails to replace it with 121 or
// 120. A later successful call does not clear an earlier error.
TEST_F(LastError, TextIsThePrefixMessageAColonAndTheDetail) {
    const struct {
        std::u16string language;
        uint32_t code;
        std::u16string detail;
        std::string text;
    } cases[] = {
        {u"en", 7, u"", "Error: "},
        {u"en", 5, u"refused", "Error: refused"},
        {u"ru", 5, u"отказ", "Ошибка: отказ"},
        {u"uk", 10061, u"відмова", "Помилка: відмова"},
        {u"de", 1, u"x", "Error: x"},
        {u"", 1, u"x", "Error: x"},
    };
    // The language is set before setError, so the prefix is taken in that language at the time of
    // the call. "de" and the empty code fall back to the English "Error". With code 7 and an empty
    // detail the colon and space are still added, which gives "Error: ".
    for (const auto& c : cases) {
        language(c.language);
        driver.setError(c.code, c.detail, 100);
        EXPECT_EQ(driver.LastErrorCode, c.code);
        EXPECT_EQ(toUtf8(driver.LastErrorText), c.text);
        // lastError goes through FindMethod and CallAsFunc, so this is the text the platform
        // reads, not the field itself.
        const auto seen = lastError();
        EXPECT_EQ(seen.code, static_cast<int32_t>(c.code));
        EXPECT_EQ(seen.text, c.text);
    }
    // connection.errors records what the driver reported to the platform; setError only stores the
    // error.
    EXPECT_TRUE(connection.errors.empty()) << "setError reports nothing";
}

// The driver keeps the code as uint32_t and the platform reads an int32_t, with the bits kept as
// they are. 4294967295 (0xFFFFFFFF) reads as -1, and 2147483648 (0x80000000) reads as INT32_MIN.
TEST_F(LastError, LargeCodesReachThePlatformBitForBit) {
    driver.setError(4294967295u, u"max", 100);
    EXPECT_EQ(lastError().code, -1);
    driver.setError(2147483648u, u"min", 100);
    EXPECT_EQ(lastError().code, INT32_MIN);
    EXPECT_EQ(lastError().code, INT32_MIN) << "reading it resets nothing";
}

enum class Check { Int, String, Bool };

// Each checkParamIs* call returns true on a mismatch, with "Amount" as the parameter name. The
// final return is reached only for a value outside the enum.
bool runCheck(Balvenor& driver, Check check, variant_t& value) {
    switch (check) {
        case Check::Int: return driver.checkParamIsInt(u"Amount", value);
        case Check::String: return driver.checkParamIsString(u"Amount", value);
        case Check::Bool: return driver.checkParamIsBool(u"Amount", value);
    }
    return false;
}

TEST_F(LastError, TypeChecksLookOnlyAtTheAlternative) {
    // 12.0 and 12.5 are the same alternative, which shows that a whole-valued double is not taken
    // for an int. `accepted` below is compared with value.index() and is not a position in this
    // list.
    const std::vector<variant_t> values = {
        variant_t{},
        variant_t{int32_t{1}},
        variant_t{12.0},
        variant_t{12.5},
        variant_t{true},
        utf8("12"),
        variant_t{CalendarRecord{}},
        variant_t{std::vector<char>{'1'}},
    };
    const struct {
        Check check;
        size_t accepted;  // the one alternative that passes
        const char* typeName;
    } checks[] = {
        {Check::Int, 1, "int"},
        {Check::String, 4, "string"},
        {Check::Bool, 3, "bool"},
    };
    for (const auto& c : checks) {
        // The value is copied, so each check starts from the original. Comparing the index before
        // and after proves, for example, that "12" stays text under the int check.
        for (variant_t value : values) {
            SCOPED_TRACE(std::string(c.typeName) + " on alternative " +
                         std::to_string(value.index()));
            driver.setError(77, u"before", 100);
            const size_t before = value.index();
            const bool mismatch = runCheck(driver, c.check, value);
            EXPECT_EQ(value.index(), before) << "nothing is converted";
            if (value.index() == c.accepted) {
                EXPECT_FALSE(mismatch);
                EXPECT_EQ(driver.LastErrorCode, 77u);
                EXPECT_EQ(toUtf8(driver.LastErrorText), "Error: before");
            } else {
                EXPECT_TRUE(mismatch);
                EXPECT_EQ(driver.LastErrorCode, 121u);
                EXPECT_EQ(toUtf8(driver.LastErrorText),
                          std::string("Error: Failed to process parameter "
                                      "{Amount}. Expected type {") +
                              c.typeName + "}.");
            }
        }
    }
}

// The parameter name is used exactly as given; only the prefix and the template follow the
// language.
TEST_F(LastError, TypeCheckTextFollowsTheLanguage) {
    variant_t value{true};
    language(u"uk");
    EXPECT_TRUE(driver.checkParamIsInt(u"Сума", value));
    EXPECT_EQ(toUtf8(driver.LastErrorText),
              "Помилка: Не вдалося обробити параметр {Сума}. Очікуваний тип "
              "{int}.");
}

// An integer ID fails the string check before any lookup, even though "1" is open. The parameter
// name in the text is message 403 in the current language.
TEST_F(LastError, DeviceGuardWantsATextID) {
    const struct {
        std::u16string language;
        std::string text;
    } cases[] = {
        {u"en",
         "Error: Failed to process parameter {DeviceID}. Expected type "
         "{string}."},
        {u"ru",
         "Ошибка: Не удалось обработать параметр {ИДУстройства}. Ожидаемый "
         "тип {string}."},
        {u"uk",
         "Помилка: Не вдалося обробити параметр {ІдентифікаторПристрою}. "
         "Очікуваний тип {string}."},
    };
    driver.OpenDevices[u"1"] = DeviceSettings{};
    for (const auto& c : cases) {
        language(c.language);
        variant_t id{int32_t{1}};
        EXPECT_FALSE(driver.deviceGuard(id).has_value());
        EXPECT_EQ(driver.LastErrorCode, 121u);
        EXPECT_EQ(toUtf8(driver.LastErrorText), c.text);
        EXPECT_EQ(id, variant_t{int32_t{1}});
    }
    // A rejected ID neither adds nor removes an entry in OpenDevices.
    EXPECT_EQ(driver.OpenDevices.size(), 1u);
}

// The lookup is exact. A different case, a trailing space, a prefix or an empty ID all miss, and
// each miss sets code 120.
TEST_F(LastError, DeviceGuardYieldsOnlyAnOpenDevice) {
    driver.OpenDevices[u"Term-1"] = DeviceSettings{};
    driver.OpenDevices[u"Термінал"] = DeviceSettings{};
    const struct {
        const char* id;
        bool open;
    } cases[] = {
        {"Term-1", true},  {"Термінал", true}, {"term-1", false},
        {"TERM-1", false}, {"Term-1 ", false}, {"Term", false},
        {"", false},       {"термінал", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        language(u"en");
        driver.setError(77, u"before", 100);
        variant_t id = utf8(c.id);
        const auto guarded = driver.deviceGuard(id);
        // isDeviceOpen must agree with the guard for every ID.
        EXPECT_EQ(driver.isDeviceOpen(harness::toWide(c.id)), c.open);
        if (c.open) {
            ASSERT_TRUE(guarded.has_value());
            EXPECT_EQ(toUtf8(*guarded), c.id);
            EXPECT_EQ(driver.LastErrorCode, 77u) << "no error on success";
        } else {
            EXPECT_FALSE(guarded.has_value());
            EXPECT_EQ(driver.LastErrorCode, 120u);
            EXPECT_EQ(toUtf8(driver.LastErrorText),
                      "Error: Device is not connected.");
        }
    }
    language(u"ru");
    variant_t id = utf8("absent");
    EXPECT_FALSE(driver.deviceGuard(id).has_value());
    EXPECT_EQ(toUtf8(driver.LastErrorText),
              "Ошибка: Устройство не подключено.");
}

// "\x80" on its own is not valid UTF-8. The std::range_error from the conversion leaves
// deviceGuard as it is, so the planted error stays at 77.
TEST_F(LastError, DeviceGuardRejectsAnIDThatIsNotUTF8) {
    driver.setError(77, u"before", 100);
    variant_t id = utf8("\x80");
    try {
        driver.deviceGuard(id);
        FAIL() << "no exception";
    } catch (const std::range_error& error) {
        EXPECT_STREQ(error.what(), "bad conversion");
    }
    EXPECT_EQ(driver.LastErrorCode, 77u);
}

// CallAsFunc succeeds both times; the method's own answer is in `result`. SetParameter answers
// false when TerminalPort is given as text, and true when it is given as an int. The second
// GetLastError still returns the earlier 121 with the same text.
TEST_F(LastError, ASuccessfulCallLeavesTheLastError) {
    auto failing = values();
    failing.text("TerminalPort").text("2000");
    ASSERT_TRUE(call(u"SetParameter", failing));
    EXPECT_TRUE(answeredBool(false));
    const auto failed = lastError();
    EXPECT_EQ(failed.code, 121);

    auto succeeding = values();
    succeeding.text("TerminalPort").i4(2001);
    ASSERT_TRUE(call(u"SetParameter", succeeding));
    EXPECT_TRUE(answeredBool(true));
    const auto after = lastError();
    EXPECT_EQ(after.code, 121);
    EXPECT_EQ(after.text, failed.text);
}

}  // namespace

// The result properties and the driver properties: names, types, values and
// the four setters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "DriverFixture.h"
#include "PlatformHarness.h"

using namespace harness;

namespace {

// Checks the driver's 23 properties, both through the built library and on a driver object in this
// process. Through the library it checks each name in both languages, readability and writability,
// and the values of a fresh driver. It also checks that the four writable properties store a value
// of their type. A value of another type is refused: the write still succeeds and the old value
// stays. One error with code 121 goes to the platform, and the same error becomes the last error.
// In process it shows that the getters read the fields at call time and that InvoiceNumber is
// shown as decimal text.
const WCHAR_T* w(const std::u16string& s) {
    return reinterpret_cast<const WCHAR_T*>(s.c_str());
}

// `number` holds either an int or a bool as 0 or 1; only the member that matches `vt` is compared.
struct Value {
    uint16_t vt;
    std::string text;  // for VTYPE_PWSTR
    int32_t number;    // for VTYPE_I4 and VTYPE_BOOL
};
Value text(const std::string& t) { return {VTYPE_PWSTR, t, 0}; }
Value integer(int32_t n) { return {VTYPE_I4, "", n}; }
Value boolean(bool b) { return {VTYPE_BOOL, "", b}; }

// The type is asserted first, so the text, number or flag is only read from the matching member.
// The ASSERT returns from this helper only, not from the test.
void expectValue(const tVariant& actual, const Value& expected) {
    ASSERT_EQ(actual.vt, expected.vt);
    if (expected.vt == VTYPE_PWSTR) EXPECT_EQ(textOf(actual), expected.text);
    if (expected.vt == VTYPE_I4) EXPECT_EQ(actual.lVal, expected.number);
    if (expected.vt == VTYPE_BOOL) EXPECT_EQ(actual.bVal, expected.number != 0);
}

// `initial` is what a fresh driver returns. InvoiceNumber starts as the text "0", while Revision
// is an int.
const struct PropertyRow {
    int32_t index;
    std::u16string english;
    std::u16string russian;
    bool writable;
    Value initial;
} kProperties[] = {
    {0, u"AuthCode", u"AuthCode", false, text("")},
    {1, u"BankAcquirer", u"BankAcquirer", false, text("")},
    {2, u"Date", u"Date", false, text("")},
    {3, u"Time", u"Time", false, text("")},
    {4, u"InvoiceNumber", u"InvoiceNumber", false, text("0")},
    {5, u"IssuerName", u"IssuerName", false, text("")},
    {6, u"MerchantId", u"MerchantId", false, text("")},
    {7, u"OperationType", u"OperationType", false, text("")},
    {8, u"Pan", u"Pan", false, text("")},
    {9, u"PaymentSystem", u"PaymentSystem", false, text("")},
    {10, u"RRN", u"RRN", false, text("")},
    {11, u"SignVerif", u"SignVerif", false, text("")},
    {12, u"TerminalId", u"TerminalId", false, text("")},
    {13, u"Response", u"Response", true, text("")},
    {14, u"Version", u"ВерсияРеализации", false, text("6.0.7")},
    {15, u"Revision", u"Ревизия", false, integer(3009)},
    {16, u"EquipmentType", u"ТипОборудования", true, text("")},
    {17, u"DriverVersion", u"ВерсияДрайвера", false, text("6.0.7")},
    {18, u"IntegrationComponent", u"ИнтеграционнаяКомпонента", false,
     boolean(false)},
    {19, u"IntegrationComponentVersion", u"ВерсияИнтеграционнойКомпоненты",
     false, text("6.0.7")},
    {20, u"LogIsEnabled", u"ЛогВключен", true, boolean(false)},
    {21, u"LogPath", u"ПутьКЛогу", true, text("")},
    {22, u"IsEmulator", u"ЭтоЭмулятор", false, boolean(false)},
};

// `out` is released before each reuse and in TearDown, because GetPropVal allocates text through
// the recording memory.
class Properties : public ::testing::Test {
protected:
    void TearDown() override {
        releaseValue(session.memory, out);
        EXPECT_TRUE(session.memory.badFrees.empty());
    }
    std::u16string takeName(const WCHAR_T* name) { return takeText(session.memory, name); }

    Library library;
    Session session{library};
    tVariant out{};
};

TEST_F(Properties, EveryPropertyOfAFreshDriver) {
    ILanguageExtenderBase& ext = session.ext();
    ASSERT_EQ(ext.GetNProps(), 23);
    for (const PropertyRow& row : kProperties) {
        SCOPED_TRACE(toUtf8(row.english));
        EXPECT_EQ(ext.FindProp(w(row.english)), row.index);
        EXPECT_EQ(ext.FindProp(w(row.russian)), row.index);
        EXPECT_EQ(takeName(ext.GetPropName(row.index, 0)), row.english);
        // Only language indexes 0 and 1 are checked here.
        EXPECT_EQ(takeName(ext.GetPropName(row.index, 1)), row.russian);
        EXPECT_TRUE(ext.IsPropReadable(row.index));
        EXPECT_EQ(ext.IsPropWritable(row.index), row.writable);
        releaseValue(session.memory, out);
        ASSERT_TRUE(ext.GetPropVal(row.index, &out));
        expectValue(out, row.initial);
    }
    EXPECT_TRUE(session.connection.errors.empty());
}

// The misses cover case, a trailing space, the empty name and shortened names. "ЛогВключён" has
// "ё" where the property name has "е".
TEST_F(Properties, NamesMatchOnlyExactly) {
    for (const std::u16string name :
         {u"logpath", u"LOGPATH", u"ПутьКлогу", u"LogPath ", u"", u"Path",
          u"InvoiceNo", u"rrn", u"ЛогВключён"})
        EXPECT_EQ(session.ext().FindProp(w(name)), -1) << toUtf8(name);
}

// The LogPath case has leading and trailing spaces and Cyrillic letters, which shows the text is
// stored exactly as given.
TEST_F(Properties, SettersStoreTheirType) {
    const struct {
        std::u16string name;
        std::function<void(Values&)> make;
        Value stored;
    } cases[] = {
        {u"Response", [](Values& v) { v.text("{\"Success\": true}"); },
         text("{\"Success\": true}")},
        {u"EquipmentType", [](Values& v) { v.text("ЭквайринговыйТерминал"); },
         text("ЭквайринговыйТерминал")},
        {u"LogIsEnabled", [](Values& v) { v.boolean(true); }, boolean(true)},
        {u"LogPath", [](Values& v) { v.text(" /tmp/ж урнал "); },
         text(" /tmp/ж урнал ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        auto value = session.values();
        c.make(value);
        ASSERT_TRUE(session.set(c.name, value[0]));
        ASSERT_TRUE(session.get(c.name, out));
        expectValue(out, c.stored);
    }
    EXPECT_TRUE(session.connection.errors.empty());
}

TEST_F(Properties, SetterRejectsAnotherTypeAndTellsThePlatform) {
    const struct {
        std::u16string name;
        std::function<void(Values&)> good;
        std::function<void(Values&)> bad;
        Value kept;
        std::string typeName;
    } cases[] = {
        {u"Response", [](Values& v) { v.text("kept"); },
         [](Values& v) { v.r8(1.5); }, text("kept"), "string"},
        {u"EquipmentType", [](Values& v) { v.text("kept"); },
         [](Values& v) { v.i4(1); }, text("kept"), "string"},
        {u"LogIsEnabled", [](Values& v) { v.boolean(true); },
         [](Values& v) { v.i4(0); }, boolean(true), "bool"},
        {u"LogPath", [](Values& v) { v.text("kept"); },
         [](Values& v) { v.boolean(false); }, text("kept"), "string"},
        {u"LogPath", [](Values& v) { v.text("kept"); },
         [](Values& v) { v.empty(); }, text("kept"), "string"},
    };
    // The errors are cleared so each case counts only its own report. The good value is written
    // first so the value that must be kept is known.
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        session.connection.errors.clear();
        auto good = session.values();
        c.good(good);
        ASSERT_TRUE(session.set(c.name, good[0]));
        auto bad = session.values();
        c.bad(bad);
        // The refusal is reported through the connection and is not a failed write.
        EXPECT_TRUE(session.set(c.name, bad[0]))
            << "the platform's write itself succeeded";

        // {%1} is the property name as it is passed in; every name in these cases is the English
        // one.
        const std::string text = "Error: Failed to process parameter {" +
                                 toUtf8(c.name) + "}. Expected type {" +
                                 c.typeName + "}.";
        ASSERT_EQ(session.connection.errors.size(), 1u);
        const ErrorReport& report = session.connection.errors[0];
        EXPECT_EQ(report.code, 121);
        EXPECT_EQ(report.source, toUtf8(c.name));
        EXPECT_EQ(report.description, text);
        EXPECT_EQ(report.status, 1);

        ASSERT_TRUE(session.get(c.name, out));
        expectValue(out, c.kept);

        // GetLastError after the refusal returns the same code and text as the report.
        auto last = session.values();
        last.empty();
        ASSERT_TRUE(session.call(u"GetLastError", last));
        EXPECT_EQ(session.result.lVal, 121);
        EXPECT_EQ(textOf(last[0]), text);
    }
}

// The value is written through the Russian name, yet both the source and {%1} are the English
// name. Only the prefix and the template switch to Russian.
TEST_F(Properties, RejectedValueIsReportedInTheInterfaceLanguage) {
    session.component->SetUserInterfaceLanguageCode(w(u"ru"));
    auto bad = session.values();
    bad.i4(1);
    EXPECT_TRUE(session.set(u"ЛогВключен", bad[0]));
    ASSERT_EQ(session.connection.errors.size(), 1u);
    EXPECT_EQ(session.connection.errors[0].source, "LogIsEnabled");
    EXPECT_EQ(session.connection.errors[0].description,
              "Ошибка: Не удалось обработать параметр {LogIsEnabled}. "
              "Ожидаемый тип {bool}.");
}

// Each getter reads its own field at the moment of the call.
using PropertyFields = InProcessDriver;

// Each field is set to its own property name plus a suffix, so a getter that read a different
// field would return the wrong text.
TEST_F(PropertyFields, EachPropertyReadsItsOwnField) {
    const struct {
        std::u16string name;
        std::u16string Balvenor::*field;
    } texts[] = {
        {u"AuthCode", &Balvenor::AuthCode},
        {u"BankAcquirer", &Balvenor::BankAcquirer},
        {u"Date", &Balvenor::Date},
        {u"Time", &Balvenor::Time},
        {u"IssuerName", &Balvenor::IssuerName},
        {u"MerchantId", &Balvenor::MerchantId},
        {u"OperationType", &Balvenor::OperationType},
        {u"Pan", &Balvenor::Pan},
        {u"PaymentSystem", &Balvenor::PaymentSystem},
        {u"RRN", &Balvenor::RRN},
        {u"SignVerif", &Balvenor::SignVerif},
        {u"TerminalId", &Balvenor::TerminalId},
        {u"Response", &Balvenor::Response},
        {u"EquipmentType", &Balvenor::EquipmentType},
        {u"LogPath", &Balvenor::LogPath},
    };
    // This uses a member pointer from the table to write each text field directly.
    for (const auto& t : texts) driver.*t.field = t.name + u" значение";
    driver.LogIsEnabled = true;
    for (const auto& t : texts) {
        ASSERT_TRUE(driver.GetPropVal(driver.FindProp(hostChars(t.name)),
                                      &result));
        EXPECT_EQ(textOf(result), toUtf8(t.name) + " значение");
        // Each text result is released so the live-block count is zero in TearDown.
        releaseValue(memory, result);
    }
    ASSERT_TRUE(driver.GetPropVal(driver.FindProp(hostChars(u"LogIsEnabled")),
                                  &result));
    EXPECT_EQ(result.vt, VTYPE_BOOL);
    EXPECT_TRUE(result.bVal);
}

// The int64 extremes show that the full range converts with its sign, including the minimum, which
// has no positive counterpart.
TEST_F(PropertyFields, InvoiceNumberReadsAsDecimalText) {
    const struct {
        int64_t number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {123, "123"},
        {-15, "-15"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    // The index is looked up once and reused; changing the field does not move it.
    const int32_t index = driver.FindProp(hostChars(u"InvoiceNumber"));
    for (const auto& c : cases) {
        driver.InvoiceNumber = c.number;
        ASSERT_TRUE(driver.GetPropVal(index, &result));
        EXPECT_EQ(textOf(result), c.text);
        releaseValue(memory, result);
    }
}

}  // namespace

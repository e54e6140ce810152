// The driver's settings: DeviceSettings at creation and SetParameter with
// its type checks, its address check of the terminal host and its reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <boost/asio/ip/address_v4.hpp>

#include "DriverFixture.h"
#include "PlatformHarness.h"

using harness::toUtf8;
using harness::toWide;

namespace {

using Settings = InProcessDriver;

// Pins the defaults that later tests start from: the settings group, the flags kept on the driver
// itself, and a default-constructed DeviceSettings record. The record shares the port 2000 and the
// slip, withdrawal and certificate defaults, and starts with its acquirer list and descriptive
// texts empty.
TEST_F(Settings, InitialValues) {
    const SettingsGroup& s = driver.CurrentSettings;
    EXPECT_EQ(s.TerminalHost, u"");
    EXPECT_EQ(s.TerminalPort, 2000);
    EXPECT_EQ(s.RemoteWorker, u"");
    EXPECT_FALSE(s.PrintXReport);
    EXPECT_FALSE(s.PrintZReport);
    EXPECT_FALSE(s.RefundInsteadOfCancel);
    EXPECT_EQ(s.MerchantId, 1);
    EXPECT_FALSE(s.Cashback);
    EXPECT_FALSE(s.PayByInstallments);
    EXPECT_EQ(s.PayByInstallmentsMaxParts, 2);
    EXPECT_FALSE(s.PayByParts);
    EXPECT_EQ(s.PayByPartsMaxParts, 2);
    EXPECT_TRUE(s.UseIntegrationService);
    EXPECT_EQ(s.Protocol, u"");
    EXPECT_EQ(s.Login, u"");
    EXPECT_EQ(s.Password, u"");
    EXPECT_EQ(s.Server, u"");
    EXPECT_EQ(s.Port, 5000);
    EXPECT_FALSE(s.DisconnectAfterRequest);
    EXPECT_EQ(s.CheckWidth, 27);
    EXPECT_FALSE(s.PrintSlipAsComments);
    EXPECT_EQ(s.SlipTable, u"");

    // These flags live on the driver rather than in CurrentSettings, so kKeys reads them through
    // own() instead of setting().
    EXPECT_FALSE(driver.CashWithdrawal);
    EXPECT_FALSE(driver.ElectronicCertificates);
    EXPECT_TRUE(driver.PrintSlip);
    EXPECT_TRUE(driver.PrintShortSlip);
    EXPECT_TRUE(driver.OpenDevices.empty());

    const DeviceSettings record;
    EXPECT_EQ(record.TerminalPort, 2000);
    EXPECT_FALSE(record.CashWithdrawal);
    EXPECT_FALSE(record.ElectronicCertificates);
    EXPECT_TRUE(record.PrintShortSlip);
    EXPECT_TRUE(record.PrintSlip);
    EXPECT_TRUE(record.Acquirers.empty());
    EXPECT_TRUE(record.Model.empty() && record.ProfileId.empty() &&
                record.SoftwareVersion.empty() && record.Vendor.empty());
}

// The kind chooses both the fresh value newValueFor builds and the wrong-typed value the rejection
// test sends.
enum class Kind { Text, Int, Bool };

// Every key, in the order SetParameter compares them, with the message that
// names it in a report and the field it writes, read back as a variant_t.
struct Key {
    // Exact key text for SetParameter; matching is sensitive to case and spaces, as
    // UnknownNamesChangeNothing shows.
    const char* name;
    Kind kind;
    // The label expected as the source of a refusal report in the English interface; both MaxParts
    // keys share one label.
    const char* source;
    // Reads the stored value back as a variant_t, so a test can compare before and after without
    // knowing where the field lives.
    std::function<variant_t(const Balvenor&)> field;
};

// Builds a reader for a member of CurrentSettings. A u16string member comes back as a UTF-8
// std::string, the same alternative addValue sends with text(), so a stored text compares equal to
// the value that was passed.
template <class T>
std::function<variant_t(const Balvenor&)> setting(T SettingsGroup::*field) {
    return [field](const Balvenor& d) {
        if constexpr (std::is_same_v<T, std::u16string>)
            return variant_t{wideToUtf8(d.CurrentSettings.*field)};
        else
            return variant_t{d.CurrentSettings.*field};
    };
}
// The same reader for a member kept on the driver object itself, such as PrintSlip or
// LogIsEnabled.
template <class T>
std::function<variant_t(const Balvenor&)> own(T Balvenor::*field) {
    return [field](const Balvenor& d) {
        if constexpr (std::is_same_v<T, std::u16string>)
            return variant_t{wideToUtf8(d.*field)};
        else
            return variant_t{d.*field};
    };
}

// Holds 29 entries, a count EveryKeyStoresAValueOfItsType pins. The key LogEnabled writes the
// field LogIsEnabled, and that field name is itself refused as a key.
const Key kKeys[] = {
    {"EquipmentType", Kind::Text, "Equipment type", own(&Balvenor::EquipmentType)},
    {"TerminalHost", Kind::Text, "Terminal host", setting(&SettingsGroup::TerminalHost)},
    {"TerminalPort", Kind::Int, "Terminal port", setting(&SettingsGroup::TerminalPort)},
    {"RemoteWorker", Kind::Text, "Remote integration service", setting(&SettingsGroup::RemoteWorker)},
    {"PrintXReport", Kind::Bool, "Print X-report when closing the shift", setting(&SettingsGroup::PrintXReport)},
    {"PrintZReport", Kind::Bool, "Print Z-report when closing the shift", setting(&SettingsGroup::PrintZReport)},
    {"RefundInsteadOfCancel", Kind::Bool, "Refund instead of cancel", setting(&SettingsGroup::RefundInsteadOfCancel)},
    {"MerchantId", Kind::Int, "Merchant identifier", setting(&SettingsGroup::MerchantId)},
    {"PayByInstallments", Kind::Bool, "Pay by installment", setting(&SettingsGroup::PayByInstallments)},
    {"PayByInstallmentsMaxParts", Kind::Int, "Max. number of parts", setting(&SettingsGroup::PayByInstallmentsMaxParts)},
    {"PayByParts", Kind::Bool, "Pay by parts", setting(&SettingsGroup::PayByParts)},
    {"PayByPartsMaxParts", Kind::Int, "Max. number of parts", setting(&SettingsGroup::PayByPartsMaxParts)},
    {"Cashback", Kind::Bool, "Pay with cash withdrawal", setting(&SettingsGroup::Cashback)},
    {"UseIntegrationService", Kind::Bool, "Use integration service", setting(&SettingsGroup::UseIntegrationService)},
    {"Login", Kind::Text, "Login", setting(&SettingsGroup::Login)},
    {"Password", Kind::Text, "Password", setting(&SettingsGroup::Password)},
    {"Protocol", Kind::Text, "Protocol", setting(&SettingsGroup::Protocol)},
    {"Server", Kind::Text, "Service host", setting(&SettingsGroup::Server)},
    {"Port", Kind::Int, "Service port", setting(&SettingsGroup::Port)},
    {"DisconnectAfterRequest", Kind::Bool, "Disconnect after each request", setting(&SettingsGroup::DisconnectAfterRequest)},
    {"PrintSlip", Kind::Bool, "Print slip", own(&Balvenor::PrintSlip)},
    {"CheckWidth", Kind::Int, "Check width", setting(&SettingsGroup::CheckWidth)},
    {"PrintShortSlip", Kind::Bool, "Print short slip", own(&Balvenor::PrintShortSlip)},
    {"PrintSlipAsComments", Kind::Bool, "Print short slip as comments", setting(&SettingsGroup::PrintSlipAsComments)},
    {"SlipTable", Kind::Text, "Slip table", setting(&SettingsGroup::SlipTable)},
    {"CashWithdrawal", Kind::Bool, "Cash withdrawal", own(&Balvenor::CashWithdrawal)},
    {"ElectronicCertificates", Kind::Bool, "Electronic certificate", own(&Balvenor::ElectronicCertificates)},
    {"LogEnabled", Kind::Bool, "Log enabled", own(&Balvenor::LogIsEnabled)},
    {"LogPath", Kind::Text, "Log path", own(&Balvenor::LogPath)},
};

// A value of the key's type that differs from every initial value.
variant_t newValueFor(const Key& key, const variant_t& initial) {
    switch (key.kind) {
        // Prefixing the key name keeps every text distinct and nonempty; for example, LogPath gets
        // "COM7 LogPath".
        case Kind::Text:
            // Accepted by the address check of TerminalHost too.
            return variant_t{std::string("COM7 ") + key.name};
        // 4321 differs from every int default checked in InitialValues: 2000, 1, 2, 5000 and 27.
        case Kind::Int: return variant_t{int32_t{4321}};
        // Negates the flag read from the driver, so PrintSlip, initially true, is sent false and
        // Cashback is sent true; std::get throws if the reader returned no bool.
        case Kind::Bool: return variant_t{!std::get<bool>(initial)};
    }
    // Reached only for a value outside the three enumerators; it returns a default-constructed
    // variant_t.
    return {};
}

// Appends the value with the writer that matches its alternative. At most one branch fires, and an
// alternative other than these three appends nothing, leaving the name without a value.
void addValue(harness::Values& values, const variant_t& value) {
    if (auto* s = std::get_if<std::string>(&value)) values.text(*s);
    if (auto* i = std::get_if<int32_t>(&value)) values.i4(*i);
    if (auto* b = std::get_if<bool>(&value)) values.boolean(*b);
}

// One driver serves the whole loop, so each key is set while the keys before it already hold their
// new values. Every call must answer true and read back exactly what was sent.
TEST_F(Settings, EveryKeyStoresAValueOfItsType) {
    // Pins the table size, so a key dropped from kKeys is noticed rather than silently skipped.
    ASSERT_EQ(std::size(kKeys), 29u);
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.name);
        // Computed from the live value, so a bool key always gets the opposite of what is stored.
        const variant_t value = newValueFor(key, key.field(driver));
        auto params = values();
        params.text(key.name);
        addValue(params, value);
        // The ASSERT covers the slot itself returning true; the method's own answer is checked
        // separately by answeredBool.
        ASSERT_TRUE(call(u"SetParameter", params));
        EXPECT_TRUE(answeredBool(true));
        EXPECT_EQ(key.field(driver), value);
    }
    // The loop sent "COM7 TerminalHost", so the host check let it through with no report and left
    // the last error code at 0.
    EXPECT_TRUE(connection.errors.empty());
    EXPECT_EQ(driver.LastErrorCode, 0u);
}

// Sends each key a value of another type: text keys get integer 5, int keys get the text "2000"
// and flags get integer 1. Neither a numeric text nor a nonzero integer is converted.
TEST_F(Settings, EveryKeyRejectsAnotherTypeAndReportsIt) {
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.name);
        // Cleared for each key, so each refusal must add exactly one report.
        connection.errors.clear();
        const variant_t before = key.field(driver);
        auto params = values();
        params.text(key.name);
        // The type word the message uses for the key's kind.
        const char* typeName = "";
        switch (key.kind) {
            case Kind::Text: params.i4(5); typeName = "string"; break;
            case Kind::Int: params.text("2000"); typeName = "int"; break;
            case Kind::Bool: params.i4(1); typeName = "bool"; break;
        }
        ASSERT_TRUE(call(u"SetParameter", params));
        EXPECT_TRUE(answeredBool(false));
        EXPECT_EQ(key.field(driver), before) << "nothing stored";

        // For TerminalPort this reads "Error: Failed to process parameter {TerminalPort}. Expected
        // type {int}."
        const std::string text = std::string("Error: Failed to process parameter {") +
                                 key.name + "}. Expected type {" + typeName + "}.";
        // A type refusal uses code 121 for both the last error and the report, which also carries
        // status 1.
        EXPECT_EQ(driver.LastErrorCode, 121u);
        EXPECT_EQ(toUtf8(driver.LastErrorText), text);
        ASSERT_EQ(connection.errors.size(), 1u);
        EXPECT_EQ(connection.errors[0].code, 121);
        // The report's source is the key's label from kKeys, not its name.
        EXPECT_EQ(connection.errors[0].source, key.source);
        EXPECT_EQ(connection.errors[0].description, text);
        EXPECT_EQ(connection.errors[0].status, 1);
    }
}

// The real 2000.0 is refused for the int key TerminalPort even though it equals the stored port.
// With the interface language set to Russian, the method is called by its Russian name, and the
// source label and message come in Russian, while the key name in braces stays as sent.
TEST_F(Settings, ReportNamesTheSettingInTheInterfaceLanguage) {
    language(u"ru");
    auto params = values();
    params.text("TerminalPort").r8(2000.0);
    ASSERT_TRUE(call(u"УстановитьПараметр", params));
    EXPECT_TRUE(answeredBool(false));
    ASSERT_EQ(connection.errors.size(), 1u);
    EXPECT_EQ(connection.errors[0].source, "Порт экв. терминала");
    EXPECT_EQ(connection.errors[0].description,
              "Ошибка: Не удалось обработать параметр {TerminalPort}. "
              "Ожидаемый тип {int}.");
    // Still the default checked in InitialValues.
    EXPECT_EQ(driver.CurrentSettings.TerminalPort, 2000);
}

// A non-text first value fails before any key lookup. The answer is false and the last error names
// the placeholder {name} with code 121, but unlike a value refusal, no report reaches the
// connection.
TEST_F(Settings, NameThatIsNoTextIsRefusedWithoutAReport) {
    auto params = values();
    params.i4(4).text("value");
    ASSERT_TRUE(call(u"SetParameter", params));
    EXPECT_TRUE(answeredBool(false));
    EXPECT_TRUE(connection.errors.empty());
    EXPECT_EQ(driver.LastErrorCode, 121u);
    EXPECT_EQ(toUtf8(driver.LastErrorText),
              "Error: Failed to process parameter {name}. Expected type "
              "{string}.");
}

// The last error is preset to 77 so the test can show that refused names neither replace it nor
// report. The names cover case variants, padding, a longer name sharing a prefix, the field name
// LogIsEnabled in place of the key LogEnabled, empty text and a Cyrillic name.
TEST_F(Settings, UnknownNamesChangeNothing) {
    driver.setError(77, u"before", 100);
    for (const char* name :
         {"terminalhost", "TERMINALHOST", "TerminalHost ", " TerminalHost",
          "PrintShortSlipAsComments", "LogIsEnabled", "", "Тип оборудования"}) {
        SCOPED_TRACE(name);
        auto params = values();
        params.text(name).text("COM1");
        ASSERT_TRUE(call(u"SetParameter", params));
        EXPECT_TRUE(answeredBool(false));
    }
    EXPECT_TRUE(connection.errors.empty());
    EXPECT_EQ(driver.LastErrorCode, 77u);
    // The text given to setError comes back with the "Error: " prefix.
    EXPECT_EQ(toUtf8(driver.LastErrorText), "Error: before");
    // Neither the host nor the log flag took the "COM1" sent with an unknown key.
    EXPECT_EQ(driver.CurrentSettings.TerminalHost, u"");
    EXPECT_FALSE(driver.LogIsEnabled);
}

// SetParameter does no range or format check on these keys. A negative width, port -1, merchant 0,
// a port above 65535, a lowercase host, surrounding spaces, empty text and JSON text are all
// stored exactly as passed.
TEST_F(Settings, ValuesAreStoredAsPassed) {
    const struct {
        const char* name;
        variant_t value;
    } cases[] = {
        {"CheckWidth", variant_t{int32_t{-5}}},
        {"TerminalPort", variant_t{int32_t{-1}}},
        {"MerchantId", variant_t{int32_t{0}}},
        {"Port", variant_t{int32_t{70000}}},
        {"TerminalHost", utf8("com3")},
        {"Login", utf8("  Кассир 1 ")},
        {"Password", utf8("")},
        {"SlipTable", utf8("[{\"FieldName\": \"RRN\"}]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto params = values();
        params.text(c.name);
        addValue(params, c.value);
        ASSERT_TRUE(call(u"SetParameter", params));
        EXPECT_TRUE(answeredBool(true));
    }
    // Each case writes a different field, so all of them can be checked after the loop.
    const SettingsGroup& s = driver.CurrentSettings;
    EXPECT_EQ(s.CheckWidth, -5);
    EXPECT_EQ(s.TerminalPort, -1);
    EXPECT_EQ(s.MerchantId, 0);
    EXPECT_EQ(s.Port, 70000);
    EXPECT_EQ(s.TerminalHost, u"com3");
    EXPECT_EQ(s.Login, u"  Кассир 1 ");
    EXPECT_EQ(s.Password, u"");
    EXPECT_EQ(s.SlipTable, u"[{\"FieldName\": \"RRN\"}]");
}

// By these cases, a host is accepted when it contains the Latin letters "com" in a row in any
// case, or when it parses as an IPv4 or IPv6 address. Host names, an out-of-range octet, a leading
// space and look-alike Cyrillic letters are refused.
TEST_F(Settings, TerminalHostIsAComPortOrAnAddress) {
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {
        {"COM1", true},
        {"com3", true},
        {"cOm", true},
        {"telecom-pos", true},
        {"\\\\.\\COM12", true},
        {"192.168.0.10", true},
        {"0.0.0.0", true},
        {"::1", true},
        {"2001:db8::8a2e:370:7334", true},
        {"::ffff:10.0.0.1", true},
        {"pos-terminal", false},
        {"", false},
        {"localhost", false},
        {"192.168.0.256", false},
#if defined(_WIN32)
        // Winsock's parser also takes the classful short form and a port.
        {"10.0.0", true},
        {"192.168.0.10:2000", true},
#else
        {"10.0.0", false},
        {"192.168.0.10:2000", false},
#endif
        {" 192.168.0.10", false},
        {"CO M1", false},
        {"СОМ1", false},  // Cyrillic letters that look like C, O, M
        {"2001:db8::g", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        connection.errors.clear();
        // Each case starts from host COM9 and last error 77. A refusal shows by keeping COM9 and
        // replacing 77; an acceptance shows by storing the value and keeping 77.
        driver.CurrentSettings.TerminalHost = u"COM9";
        driver.setError(77, u"before", 100);
        auto params = values();
        params.text("TerminalHost").text(c.value);
        ASSERT_TRUE(call(u"SetParameter", params));
        EXPECT_TRUE(answeredBool(c.accepted));
        if (c.accepted) {
            EXPECT_EQ(driver.CurrentSettings.TerminalHost, toWide(c.value));
            EXPECT_TRUE(connection.errors.empty());
            EXPECT_EQ(driver.LastErrorCode, 77u);
            continue;
        }
        // The address parser's own error for the dotted-decimal attempt.
        boost::system::error_code parseError;
        boost::asio::ip::make_address_v4(c.value, parseError);
        ASSERT_TRUE(parseError);
        const std::string text = "Error: " + parseError.message();
        EXPECT_EQ(driver.CurrentSettings.TerminalHost, u"COM9");
        // Here the code is the parser's error value, not the 121 of a type refusal.
        EXPECT_EQ(driver.LastErrorCode,
                  static_cast<uint32_t>(parseError.value()));
        EXPECT_EQ(toUtf8(driver.LastErrorText), text);
        ASSERT_EQ(connection.errors.size(), 1u);
        EXPECT_EQ(connection.errors[0].code, parseError.value());
        // The same label as the TerminalHost entry of kKeys.
        EXPECT_EQ(connection.errors[0].source, "Terminal host");
        EXPECT_EQ(connection.errors[0].description, text);
        EXPECT_EQ(connection.errors[0].status, 1);
    }
}

// In Ukrainian, the source label changes and the description opens with the Ukrainian form of the
// "Error: " prefix. Only the prefix is compared because the parser's message follows it.
TEST_F(Settings, RefusedAddressIsReportedInTheInterfaceLanguage) {
    language(u"uk");
    auto params = values();
    params.text("TerminalHost").text("pos-terminal");
    ASSERT_TRUE(call(u"SetParameter", params));
    EXPECT_TRUE(answeredBool(false));
    ASSERT_EQ(connection.errors.size(), 1u);
    EXPECT_EQ(connection.errors[0].source, "Хост екв. терміналу");
    // rfind from position 0 works as a starts-with test.
    EXPECT_EQ(connection.errors[0].description.rfind("Помилка: ", 0), 0u);
}

// PrintSlip is a flag on the driver itself, so the stored false shows on driver.PrintSlip directly
// rather than in CurrentSettings.
TEST_F(Settings, PrintSlipOnTheDriverIsTheCurrentSetting) {
    auto params = values();
    params.text("PrintSlip").boolean(false);
    ASSERT_TRUE(call(u"SetParameter", params));
    EXPECT_FALSE(driver.PrintSlip);
    EXPECT_TRUE(driver.PrintShortSlip) << "only the named flag changes";
}

}  // namespace

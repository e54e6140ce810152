// The driver's method table as the platform sees it through the built
// library: names in both languages, parameter counts, defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "PlatformHarness.h"

using namespace harness;

namespace {

// Loads the built library through the harness and checks the driver's 27 methods through the
// platform interface. For each method it checks that the English and Russian names both find the
// index, that GetMethodName returns the name per language index, and the parameter count, the
// return value and the defaults of optional parameters. It also checks that names match only
// exactly, the two identity methods, and GetLastError on a fresh driver. kMethods is the expected
// table, and each default there is either an int zero or an empty text. Names returned by the
// library are taken through the recording memory, so TearDown can check that no block was freed
// wrongly.
const WCHAR_T* w(const std::u16string& s) {
    return reinterpret_cast<const WCHAR_T*>(s.c_str());
}

enum class Default { IntZero, EmptyText };

// `defaults` maps a parameter index to the kind of its default; a parameter without an entry has
// no default.
struct MethodRow {
    int32_t index;
    std::u16string english;
    std::u16string russian;
    int32_t params;
    std::map<int32_t, Default> defaults;
};

// Index 7 is the last of the eight parameters of the card payment methods.
const std::map<int32_t, Default> kLastIsText8{{7, Default::EmptyText}};
const std::map<int32_t, Default> kSecondIsText{{1, Default::EmptyText}};

const MethodRow kMethods[] = {
    {0, u"GetVersion", u"ПолучитьНомерВерсии", 0, {}},
    {1, u"GetDescription", u"ПолучитьОписание", 7,
     {{1, Default::IntZero},
      {2, Default::IntZero},
      {3, Default::IntZero},
      {4, Default::IntZero},
      {5, Default::IntZero},
      {6, Default::IntZero}}},
    {2, u"GetLastError", u"ПолучитьОшибку", 1, {}},
    {3, u"GetParameters", u"ПолучитьПараметры", 1, {}},
    {4, u"SetParameter", u"УстановитьПараметр", 2, {}},
    {5, u"Open", u"Подключить", 1, {}},
    {6, u"Close", u"Отключить", 1, {}},
    {7, u"DeviceTest", u"ТестУстройства", 2, {}},
    {8, u"GetAdditionalActions", u"ПолучитьДополнительныеДействия", 1, {}},
    {9, u"DoAdditionalAction", u"ВыполнитьДополнительноеДействие", 1, {}},
    {10, u"GetInterfaceRevision", u"ПолучитьРевизиюИнтерфейса", 0, {}},
    {11, u"PayByPaymentCard", u"ОплатитьПлатежнойКартой", 8, kLastIsText8},
    {12, u"ReturnPaymentByPaymentCard", u"ВернутьПлатежПоПлатежнойКарте", 8,
     kLastIsText8},
    {13, u"CancelPaymentByPaymentCard", u"ОтменитьПлатежПоПлатежнойКарте", 8,
     kLastIsText8},
    {14, u"AuthorisationByPaymentCard", u"ПреавторизацияПоПлатежнойКарте", 8,
     kLastIsText8},
    {15, u"AuthConfirmationByPaymentCard",
     u"ЗавершитьПреавторизациюПоПлатежнойКарте", 8, kLastIsText8},
    {16, u"CancelAuthorisationByPaymentCard",
     u"ОтменитьПреавторизациюПоПлатежнойКарте", 8, kLastIsText8},
    {17, u"EmergencyReversal", u"АварийнаяОтменаОперации", 1, {}},
    {18, u"Settlement", u"ИтогиДняПоКартам", 2, kSecondIsText},
    {19, u"PrintSlipOnTerminal", u"ПечатьКвитанцийНаТерминале", 0, {}},
    {20, u"CashWithdrawal", u"ВыдачаНаличных", 8, {}},
    {21, u"GetCardParametrs", u"ПолучитьПараметрыКарты", 7,
     {{6, Default::EmptyText}}},
    {22, u"PayElectronicCertificate", u"ОплатитьЭлектроннымСертификатом", 11,
     {}},
    {23, u"ReturnElectronicCertificate", u"ВернутьЭлектроннымСертификатом", 11,
     {}},
    {24, u"TerminalParameters", u"ПараметрыТерминала", 2, kSecondIsText},
    // Latin "C" (U+0043) between "Картой" and "Выдачей".
    {25, u"PayByPaymentCardWithCashWithdrawal",
     u"ОплатитьПлатежнойКартой\u0043ВыдачейНаличных", 9, {}},
    {26, u"SlipTable", u"SlipTable", 2, kSecondIsText},
};

class MethodTable : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(session.memory.badFrees.empty());
    }
    std::u16string takeName(const WCHAR_T* name) { return takeText(session.memory, name); }

    Library library;
    Session session{library};
};

TEST_F(MethodTable, EveryMethodByNameCountAndDefaults) {
    ILanguageExtenderBase& ext = session.ext();
    // There are 27 rows, with indices 0 to 26.
    ASSERT_EQ(ext.GetNMethods(), 27);
    for (const MethodRow& row : kMethods) {
        SCOPED_TRACE(toUtf8(row.english));
        EXPECT_EQ(ext.FindMethod(w(row.english)), row.index);
        EXPECT_EQ(ext.FindMethod(w(row.russian)), row.index);
        EXPECT_EQ(takeName(ext.GetMethodName(row.index, 0)), row.english);
        EXPECT_EQ(takeName(ext.GetMethodName(row.index, 1)), row.russian);
        // Language index 2 is answered like 1, with the Russian name.
        EXPECT_EQ(takeName(ext.GetMethodName(row.index, 2)), row.russian);
        EXPECT_EQ(ext.GetNParams(row.index), row.params);
        EXPECT_TRUE(ext.HasRetVal(row.index));

        for (int32_t param = 0; param < row.params; ++param) {
            SCOPED_TRACE(param);
            tVariant value;
            std::memset(&value, 0, sizeof value);
            // VTYPE_R8 is not one of the two default kinds, so a value the driver left untouched
            // is easy to recognise.
            value.vt = VTYPE_R8;  // left alone when there is no default
            const bool has = ext.GetParamDefValue(row.index, param, &value);
            const auto expected = row.defaults.find(param);
            if (expected == row.defaults.end()) {
                EXPECT_FALSE(has);
                EXPECT_EQ(value.vt, VTYPE_R8);
                continue;
            }
            ASSERT_TRUE(has);
            if (expected->second == Default::IntZero) {
                EXPECT_EQ(value.vt, VTYPE_I4);
                EXPECT_EQ(value.lVal, 0);
            } else {
                EXPECT_EQ(value.vt, VTYPE_PWSTR);
                EXPECT_EQ(value.wstrLen, 0u);
                EXPECT_EQ(textOf(value), "");
            }
            // The empty text default is allocated through the recording memory. Releasing it here
            // lets the final live() check show that nothing is left over.
            releaseValue(session.memory, value);
        }
    }
    EXPECT_EQ(session.memory.live(), 0u);
}

TEST_F(MethodTable, NamesMatchOnlyExactly) {
    const std::u16string misses[] = {
        u"GetCardParameters",  // the driver interface spells it "Parametrs"
        // Cyrillic "С" (U+0421) where the name has the Latin "C".
        u"ОплатитьПлатежнойКартой\u0421ВыдачейНаличных",
        u"getversion",
        u"GETVERSION",
        u"GetVersion ",
        u" GetVersion",
        u"",
        u"подключить",
        u"ПОДКЛЮЧИТЬ",
        u"Подключить ",
        u"Пoдключить",  // Latin "o"
        u"Slip Table",
        u"slipTable",
        u"CashWithdrawa",
        u"CashWithdrawalX",
    };
    // Every miss, including the empty name, returns -1 rather than a nearby index.
    for (const std::u16string& name : misses)
        EXPECT_EQ(session.ext().FindMethod(w(name)), -1) << toUtf8(name);
}

// The Russian name shows that a call resolves either language. 3009 is the interface revision that
// the Revision property also reports.
TEST_F(MethodTable, IdentityMethods) {
    auto none = session.values();
    ASSERT_TRUE(session.call(u"GetVersion", none));
    EXPECT_EQ(textOf(session.result), "6.0.7");
    ASSERT_TRUE(session.call(u"ПолучитьРевизиюИнтерфейса", none));
    EXPECT_EQ(session.result.vt, VTYPE_I4);
    EXPECT_EQ(session.result.lVal, 3009);
}

// On a fresh driver GetLastError answers code 0 and writes an empty text into its parameter. The
// caller's text is the first block freed, so the old buffer is given back before it is replaced.
// Nothing is reported to the platform.
TEST_F(MethodTable, GetLastErrorOfAFreshDriverReplacesItsParameter) {
    auto params = session.values();
    params.text("whatever was there");
    void* old = params[0].pwstrVal;
    ASSERT_TRUE(session.call(u"GetLastError", params));
    EXPECT_EQ(session.result.vt, VTYPE_I4);
    EXPECT_EQ(session.result.lVal, 0);
    EXPECT_EQ(params[0].vt, VTYPE_PWSTR);
    EXPECT_EQ(textOf(params[0]), "");
    ASSERT_FALSE(session.memory.freed.empty());
    EXPECT_EQ(session.memory.freed.front(), old);
    EXPECT_TRUE(session.connection.errors.empty());
}

}  // namespace

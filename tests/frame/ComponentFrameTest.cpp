// Dispatch, write-back, exceptions and the property and method tables of the
// frame, driven through the interface slots of an in-process component.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "PlatformHarness.h"
#include "TestComponent.h"

using namespace harness;

namespace {

// Reinterprets a u16string's buffer as WCHAR_T without copying, so the pointer is valid only while
// s lives. A temporary such as w(u"Echo") lasts to the end of the full expression that uses it.
const WCHAR_T* w(const std::u16string& s) { return reinterpret_cast<const WCHAR_T*>(s.c_str()); }

// Each test gets one component bound to a recording connection and memory manager. TearDown gives
// back whatever block the last result holds and fails if the component freed a block not allocated
// through memory.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(component.Init(&connection));
        ASSERT_TRUE(component.setMemManager(&memory));
        // Zeroing leaves the result holding no block, so the first call has nothing to give back.
        std::memset(&result, 0, sizeof result);
    }
    void TearDown() override {
        releaseValue(memory, result);
        EXPECT_TRUE(memory.badFrees.empty()) << "the component freed a block it did not own";
    }
    // The index of a method, or -1 for a name the component does not know.
    int32_t method(const std::u16string& name) { return component.FindMethod(w(name)); }
    // The fixture's single result is reused, so each call finds the previous answer still in it.
    bool call(const std::u16string& name, Values& params) {
        return component.CallAsFunc(method(name), &result, params.data(), static_cast<int32_t>(params.size()));
    }
    // Every frame-level failure in these tests reports code 1006, the same source and status 1;
    // only the description differs.
    void expectOneReport(const std::string& text) {
        ASSERT_EQ(connection.errors.size(), 1u);
        EXPECT_EQ(connection.errors[0].code, 1006);
        EXPECT_EQ(connection.errors[0].source, "KorvanePOS");
        EXPECT_EQ(connection.errors[0].description, text);
        EXPECT_EQ(connection.errors[0].status, 1);
    }

    RecordingMemory memory;  // outlives the component's blocks
    RecordingConnection connection;
    TestComponent component;
    // The out slot for call; its type and block persist between calls until TearDown releases
    // them.
    tVariant result;
};

// The English and Russian names map to the same index. Lookup is exact, so case changes, padding,
// a prefix, a doubled name, empty text and lowercase Cyrillic all give -1.
TEST_F(Frame, NamesAreFoundExactlyInEitherLanguage) {
    struct Case { std::u16string name; int32_t index; } cases[] = {
        {u"Echo", 0}, {u"Эхо", 0}, {u"SetOutput", 1}, {u"ЗаписатьВывод", 1},
        {u"echo", -1}, {u"ECHO", -1}, {u"Echo ", -1}, {u" Echo", -1}, {u"", -1},
        {u"эхо", -1}, {u"Ech", -1}, {u"EchoEcho", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(method(c.name), c.index) << toUtf8(c.name);
    // Property lookup follows the same rule: the Russian name finds property 0, while a lowercase
    // English name finds nothing.
    EXPECT_EQ(component.FindProp(w(u"Значение")), 0);
    EXPECT_EQ(component.FindProp(w(u"value")), -1);
}

// Alias 0 yields the English name, and aliases 1 and 2 the Russian one. Each name is a block from
// memory that takeText gives back.
TEST_F(Frame, MethodNamesByAlias) {
    const struct { int32_t alias; std::u16string name; } cases[] = {{0, u"SetOutput"}, {1, u"ЗаписатьВывод"}, {2, u"ЗаписатьВывод"}};
    for (const auto& c : cases) {
        const WCHAR_T* name = component.GetMethodName(1, c.alias);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(takeText(memory, name), c.name);
    }
    EXPECT_EQ(takeText(memory, component.GetPropName(1, 0)), u"ReadOnly");
}

// Six methods and three properties: property 0 is read-write, 1 is read-only and 2 is write-only.
TEST_F(Frame, CountsAndFlags) {
    EXPECT_EQ(component.GetNMethods(), 6);
    EXPECT_EQ(component.GetNProps(), 3);
    EXPECT_EQ(component.GetNParams(method(u"SetOutput")), 3);
    EXPECT_EQ(component.GetNParams(method(u"Nothing")), 0);
    // Nothing takes no parameters yet still has a return value.
    EXPECT_TRUE(component.HasRetVal(method(u"Nothing")));
    EXPECT_TRUE(component.IsPropReadable(0));
    EXPECT_TRUE(component.IsPropWritable(0));
    EXPECT_TRUE(component.IsPropReadable(1));
    EXPECT_FALSE(component.IsPropWritable(1));
    EXPECT_FALSE(component.IsPropReadable(2));
    EXPECT_TRUE(component.IsPropWritable(2));
}

// Parameter 0 has no default, parameter 1 has a text default and parameter 2 has the integer 7;
// the same value is reused for all three lookups.
TEST_F(Frame, DefaultValues) {
    tVariant value;
    std::memset(&value, 0, sizeof value);
    value.vt = VTYPE_R8;
    // vt was set to R8 beforehand so the test can see that a failed lookup leaves the value
    // untouched.
    EXPECT_FALSE(component.GetParamDefValue(method(u"SetOutput"), 0, &value));
    EXPECT_EQ(value.vt, VTYPE_R8) << "left alone without a default";
    ASSERT_TRUE(component.GetParamDefValue(method(u"SetOutput"), 1, &value));
    EXPECT_EQ(textOf(value), "умолчание");
    ASSERT_TRUE(component.GetParamDefValue(method(u"SetOutput"), 2, &value));
    EXPECT_EQ(value.vt, VTYPE_I4);
    EXPECT_EQ(value.lVal, 7);
    // Writing the integer default over the text default freed the text's block.
    EXPECT_EQ(memory.live(), 0u) << "the text default's block was given back when overwritten";
}

// SetOutput answers 1 and writes "вывод: " plus the first text into the second slot. It rewrites
// the first slot with the same text in a new block and leaves the integer alone.
TEST_F(Frame, OutputParameterComesBackAndInputsAreRewrittenInNewBlocks) {
    Values params(memory);
    params.text("платёж").text("old output").i4(3);
    void* oldInput = params[0].pwstrVal;
    void* oldOutput = params[1].pwstrVal;
    ASSERT_TRUE(call(u"SetOutput", params));
    EXPECT_EQ(result.vt, VTYPE_I4);
    EXPECT_EQ(result.lVal, 1);
    EXPECT_EQ(textOf(params[0]), "платёж");
    EXPECT_EQ(textOf(params[1]), "вывод: платёж");
    EXPECT_EQ(params[2].vt, VTYPE_I4);
    EXPECT_EQ(params[2].lVal, 3);
    // Both old blocks went back before their slots were rewritten.
    ASSERT_GE(memory.freed.size(), 2u);
    // Freed in slot order, the input's block first.
    EXPECT_EQ(memory.freed[0], oldInput);
    EXPECT_EQ(memory.freed[1], oldOutput);
    // owns shows that the new blocks came from the test's memory manager.
    EXPECT_TRUE(memory.owns(params[0].pwstrVal));
    EXPECT_TRUE(memory.owns(params[1].pwstrVal));
    EXPECT_TRUE(connection.errors.empty());
}

// The result starts out holding a text block, as an earlier call would leave it. Echo must free
// that block before writing its integer answer.
TEST_F(Frame, OldResultBlockIsGivenBack) {
    Values seed(memory);
    seed.text("old");
    std::swap(result, seed[0]);  // the result now holds a platform block
    void* old = result.pwstrVal;
    Values params(memory);
    params.i4(9);
    ASSERT_TRUE(call(u"Echo", params));
    EXPECT_EQ(result.vt, VTYPE_I4);
    EXPECT_EQ(result.lVal, 9);
    ASSERT_FALSE(memory.freed.empty());
    EXPECT_EQ(memory.freed.front(), old);
}

// Echo answers with its first value, and the extra values come back unchanged.
TEST_F(Frame, ExtraValuesAreWrittenBackAndMissingOnesAreEmpty) {
    Values params(memory);
    params.text("a").text("b").i4(4);
    ASSERT_TRUE(call(u"Echo", params));
    EXPECT_EQ(textOf(result), "a");
    EXPECT_EQ(textOf(params[1]), "b");
    EXPECT_EQ(params[2].lVal, 4);

    Values none(memory);
    // With no parameters at all, the first value counts as empty, so Echo's answer is empty.
    ASSERT_TRUE(component.CallAsFunc(method(u"Echo"), &result, nullptr, 0));
    EXPECT_EQ(result.vt, VTYPE_EMPTY);
}

// Each listed type, including two raw codes, is refused with one "bad cast" report, and the
// parameter keeps its type. handlerCalls staying 0 after the loop shows that the check runs before
// any handler.
TEST_F(Frame, ValueOfATypeNotTakenFailsBeforeTheHandler) {
    for (uint16_t vt : std::initializer_list<uint16_t>{VTYPE_NULL, VTYPE_R4, VTYPE_PSTR, VTYPE_VARIANT, VTYPE_INT, VTYPE_UINT, 2, 24}) {
        connection.errors.clear();
        Values params(memory);
        params.raw(vt);
        // Gives the slot content, so only its type is wrong.
        params[0].lVal = 1;
        EXPECT_FALSE(call(u"Echo", params)) << vt;
        expectOneReport("bad cast");
        EXPECT_EQ(params[0].vt, vt) << "not written back";
    }
    EXPECT_EQ(component.handlerCalls, 0);
}

// Fail's integer selects the failure. Each one becomes a single report carrying the listed text,
// and the call answers false.
TEST_F(Frame, ExceptionsFromHandlersBecomeOneReport) {
    const struct { int32_t which; const char* text; } cases[] = {
        {0, "bad cast"}, {1, "bad allocation"}, {2, "bad function call"},
        {3, "bad variant access"}, {4, "bad conversion"}, {5, "своя ошибка"},
        {6, "Unknown unhandled exception"}, {7, "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        connection.errors.clear();
        Values params(memory);
        params.i4(c.which);
        EXPECT_FALSE(call(u"Fail", params)) << c.which;
        expectOneReport(c.text);
        // The integer parameter still holds its value afterwards.
        EXPECT_EQ(params[0].lVal, c.which);
    }
    // Eight reports were built, and none of their blocks is left live.
    EXPECT_EQ(memory.live(), 0u) << "report blocks are given back";
}

// Unbound is a listed method with no handler; calling it reports the same text as Fail's case 2.
TEST_F(Frame, MethodWithoutHandlerIsABadFunctionCall) {
    Values params(memory);
    EXPECT_FALSE(call(u"Unbound", params));
    expectOneReport("bad function call");
}

// Poison's write-back fails at the second slot. The first slot already holds the integer 5, the
// second is left empty with no block, and the third keeps its original block and text.
TEST_F(Frame, FailedWriteBackLeavesThatSlotEmptyAndLaterOnesAlone) {
    Values params(memory);
    params.text("one").text("two").text("three");
    void* third = params[2].pwstrVal;
    EXPECT_FALSE(call(u"Poison", params));
    expectOneReport("bad conversion");
    EXPECT_EQ(result.vt, VTYPE_BOOL) << "the answer was written before the parameters";
    EXPECT_EQ(params[0].vt, VTYPE_I4);
    EXPECT_EQ(params[0].lVal, 5);
    EXPECT_EQ(params[1].vt, VTYPE_EMPTY);
    EXPECT_EQ(params[1].pwstrVal, nullptr);
    EXPECT_EQ(params[2].pwstrVal, third);
    EXPECT_EQ(textOf(params[2]), "three");
}

// With every allocation refused, the call fails before writing anything: the result stays empty
// and the input slot keeps its original block.
TEST_F(Frame, NoMemoryWhileWritingTheAnswer) {
    Values params(memory);
    params.text("x").text("y");
    void* input = params[0].pwstrVal;
    memory.refuse = true;
    EXPECT_FALSE(call(u"Echo", params));
    memory.refuse = false;
    // The report itself needs memory: nothing reached the platform.
    EXPECT_TRUE(connection.errors.empty());
    EXPECT_EQ(result.vt, VTYPE_EMPTY);
    EXPECT_EQ(params[0].pwstrVal, input) << "no parameter written back";
}

// A procedure call still writes the output parameter back; there is no result slot to fill.
TEST_F(Frame, CallAsProcWritesBackButLeavesNoAnswer) {
    Values params(memory);
    params.text("in").text("");
    ASSERT_TRUE(component.CallAsProc(method(u"SetOutput"), params.data(), 2));
    EXPECT_EQ(textOf(params[1]), "вывод: in");
}

// SetPropVal stores a copy of its own, and GetPropVal gives back that text, then property 1's 42.
TEST_F(Frame, Properties) {
    Values value(memory);
    value.text("сохранено");
    ASSERT_TRUE(component.SetPropVal(0, &value[0]));
    EXPECT_EQ(textOf(value[0]), "сохранено") << "the platform's value is not changed";
    tVariant out;
    std::memset(&out, 0, sizeof out);
    ASSERT_TRUE(component.GetPropVal(0, &out));
    EXPECT_EQ(textOf(out), "сохранено");
    ASSERT_TRUE(component.GetPropVal(1, &out));
    EXPECT_EQ(out.vt, VTYPE_I4);
    EXPECT_EQ(out.lVal, 42);

    // Writing the read-only property 1 and reading the write-only property 2 each fail with one
    // "bad function call" report.
    EXPECT_FALSE(component.SetPropVal(1, &value[0]));
    expectOneReport("bad function call");
    connection.errors.clear();
    EXPECT_FALSE(component.GetPropVal(2, &out));
    expectOneReport("bad function call");
    connection.errors.clear();

    Values null(memory);
    null.null();
    // A null value is refused for the text property with "bad cast".
    EXPECT_FALSE(component.SetPropVal(0, &null[0]));
    expectOneReport("bad cast");
    releaseValue(memory, out);
}

// Without Init, the component has no connection. The handler still runs and the call fails, but no
// report is built, so no block was allocated for one.
TEST_F(Frame, NoReportWithoutConnection) {
    TestComponent lonely;
    lonely.setMemManager(&memory);
    Values params(memory);
    params.i4(5);
    tVariant out;
    std::memset(&out, 0, sizeof out);
    EXPECT_FALSE(lonely.CallAsFunc(lonely.FindMethod(w(u"Fail")), &out, params.data(), 1));
    EXPECT_EQ(lonely.handlerCalls, 1);
    EXPECT_EQ(memory.live(), 0u) << "no report was built";
}

// The code is kept as given, with no case folding or check, even when it is empty.
TEST_F(Frame, InterfaceLanguageCodeIsStoredUnchanged) {
    for (const std::u16string code : {u"ru", u"uk", u"de", u"RU", u""}) {
        component.SetUserInterfaceLanguageCode(w(code));
        EXPECT_EQ(component.currentLanguageCode(), code);
    }
}

// SetLocale keeps the name the runtime reports back and derives the language from it, while the
// process locale ends as it was.
TEST_F(Frame, LocaleFollowsTheReportedNameAndLeavesTheProcessLocaleAlone) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    {
        // Never set: a refused name reports the locale in force.
        TestComponent fresh;
        fresh.SetLocale(w(u"no such locale"));
        EXPECT_EQ(fresh.locale(), toWide(before));
        EXPECT_EQ(fresh.currentLanguageCode(), u"en");
    }
#if defined(_WIN32)
    // The Windows runtime knows the Windows names and reports them unchanged.
    component.SetLocale(w(u"Russian_Russia.1251"));
    EXPECT_EQ(component.locale(), u"Russian_Russia.1251");
    EXPECT_EQ(component.currentLanguageCode(), u"ru");
    component.SetLocale(w(u"Ukrainian_Ukraine.1251"));
    EXPECT_EQ(component.locale(), u"Ukrainian_Ukraine.1251");
    EXPECT_EQ(component.currentLanguageCode(), u"uk");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);

    // A refused name leaves the last accepted one in force.
    component.SetUserInterfaceLanguageCode(w(u"ru"));
    component.SetLocale(w(u"no such locale"));
    EXPECT_EQ(component.locale(), u"Ukrainian_Ukraine.1251");
    // The language again follows the stored Ukrainian name, not the interface code ru set just
    // before.
    EXPECT_EQ(component.currentLanguageCode(), u"uk");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
#else
    component.SetLocale(w(u"C.UTF-8"));
    EXPECT_EQ(component.locale(), u"C.UTF-8");
    // C.UTF-8 is not one of the two Windows names, so the language is English.
    EXPECT_EQ(component.currentLanguageCode(), u"en");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);

    // A refused name leaves the last accepted one in force; the language
    // follows that name, not the interface code set in between.
    component.SetUserInterfaceLanguageCode(w(u"ru"));
    component.SetLocale(w(u"Russian_Russia.1251"));
    EXPECT_EQ(component.locale(), u"C.UTF-8");
    EXPECT_EQ(component.currentLanguageCode(), u"en");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
#endif
}

// Only the two exact Windows names map to uk and ru. Another code page, lowercase, the POSIX
// names, a trailing space and empty text all fall back to en.
TEST(LocaleLanguage, OnlyTheExactWindowsNamesSelectUkrainianOrRussian) {
    const struct { std::u16string name; std::u16string code; } cases[] = {
        {u"Ukrainian_Ukraine.1251", u"uk"}, {u"Russian_Russia.1251", u"ru"},
        {u"Russian_Russia.1252", u"en"},    {u"russian_russia.1251", u"en"},
        {u"ru_RU.UTF-8", u"en"},            {u"uk_UA.CP1251", u"en"},
        {u"Russian_Russia.1251 ", u"en"},   {u"", u"en"},
    };
    for (const auto& c : cases) EXPECT_EQ(languageForLocale(c.name), c.code) << toUtf8(c.name);
}

}  // namespace

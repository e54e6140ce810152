// The settings form and the DriverDescription record, as the platform reads
// them from the built library: the exact English documents (kept as data
// files written from the driver's tables), the other languages, the two
// forms of GetDescription and the rule that the documents are built once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "PlatformHarness.h"

using harness::textOf;

namespace {

// Reads a data file from the directory named by KORVANE_XML_DATA in binary mode, so line endings
// and every byte are compared exactly. A missing file is reported with its name and yields an
// empty string, which makes the later comparison fail as well.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(KORVANE_XML_DATA) + "/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each document is read once per test process and then shared by every test through the
// function-local static.
const std::string& englishSettings() {
    static const std::string text = readData("settings-en.xml");
    return text;
}
const std::string& englishDescription() {
    static const std::string text = readData("driver-description-en.xml");
    return text;
}

// The document with the values of the language-dependent attributes
// blanked: what must not depend on the language.
std::string skeleton(const std::string& document, const std::string& texts) {
    // Matches any listed attribute name with its quoted value. For example, Caption="POS Термінал"
    // becomes Caption="*", so two documents that differ only in these texts give the same
    // skeleton.
    const std::regex attributes("(" + texts + ")=\"[^\"]*\"");
    return std::regex_replace(document, attributes, "$1=\"*\"");
}
const char kSettingsTexts[] = "Caption|Description";
const char kDescriptionTexts[] = "Name|Description";

// Each test gets a fresh library and an English session. TearDown then checks that nothing was
// reported through AddError and that the memory manager saw no bad free.
class DescriptionXml : public ::testing::Test {
protected:
    void TearDown() override {
        // gtest evaluates the streamed message only when the expectation fails, so front() is read
        // only from a non-empty error list.
        EXPECT_TRUE(session.connection.errors.empty())
            << session.connection.errors.front().description;
        EXPECT_TRUE(session.memory.badFrees.empty());
    }

    std::string settingsXml(harness::Session& s) {
        // Passes one undefined argument; GetParameters must answer true and put the settings
        // document into argument 0.
        auto params = s.values();
        params.empty();
        EXPECT_TRUE(s.call(u"GetParameters", params));
        EXPECT_EQ(s.result.vt, VTYPE_BOOL);
        EXPECT_TRUE(s.result.bVal);
        return textOf(params[0]);
    }

    // GetDescription with only its first argument, the rest filled in as
    // the platform does it: from GetParamDefValue.
    std::string descriptionXml(harness::Session& s) {
        // Seven values: argument 0 is left for the output and arguments 1 to 6 are filled below.
        auto params = s.values(7);
        const int32_t method = s.method(u"GetDescription");
        // Uses the defaults the component itself declares for arguments 1 to 6, the same way the
        // platform fills omitted trailing arguments.
        for (int32_t i = 1; i < 7; ++i)
            EXPECT_TRUE(s.ext().GetParamDefValue(method, i, &params[i])) << i;
        EXPECT_TRUE(s.call(u"GetDescription", params));
        EXPECT_TRUE(s.result.vt == VTYPE_BOOL && s.result.bVal);
        // The defaults must be integer zero, and the seven-integer form must leave them unchanged.
        for (int32_t i = 1; i < 7; ++i) {
            EXPECT_EQ(params[i].vt, VTYPE_I4) << i;
            EXPECT_EQ(params[i].lVal, 0) << i;
        }
        return textOf(params[0]);
    }

    // The log settings through SetParameter, as the configuration sets them.
    void setLog(bool enabled, const std::string& path) {
        // Each SetParameter call takes a name and a value; the two calls are independent and each
        // must answer true.
        auto flag = session.values();
        flag.text("LogEnabled").boolean(enabled);
        EXPECT_TRUE(session.call(u"SetParameter", flag));
        EXPECT_TRUE(session.result.vt == VTYPE_BOOL && session.result.bVal);
        auto where = session.values();
        where.text("LogPath").text(path);
        EXPECT_TRUE(session.call(u"SetParameter", where));
        EXPECT_TRUE(session.result.vt == VTYPE_BOOL && session.result.bVal);
    }

    // Changes the interface language on the live component without starting a new session, to see
    // whether texts already built follow the change.
    void language(const std::u16string& code) {
        session.component->SetUserInterfaceLanguageCode(
            reinterpret_cast<const WCHAR_T*>(code.c_str()));
    }

    // Declared before session, so the library is created first and outlives the session that
    // refers to it.
    harness::Library library;
    harness::Session session{library, u"en"};
};

TEST_F(DescriptionXml, EnglishSettingsDocumentIsExact) {
    EXPECT_EQ(settingsXml(session), englishSettings());
}

// Whatever argument 0 carries, an integer or a previous text, it is replaced by the whole settings
// document. The second call goes through the method's Russian name and must give the same English
// text.
TEST_F(DescriptionXml, GetParametersReplacesWhateverTheArgumentHeld) {
    auto number = session.values();
    number.i4(17);
    EXPECT_TRUE(session.call(u"GetParameters", number));
    EXPECT_EQ(textOf(number[0]), englishSettings());

    auto text = session.values();
    text.text("previous text");
    EXPECT_TRUE(session.call(u"ПолучитьПараметры", text));
    EXPECT_EQ(textOf(text[0]), englishSettings());
}

TEST_F(DescriptionXml, EnglishDriverDescriptionIsExact) {
    EXPECT_EQ(descriptionXml(session), englishDescription());
}

// With all six trailing arguments integers, only argument 0 receives the record. Odd values such
// as -4 check that the integers come back exactly as given.
TEST_F(DescriptionXml, SevenIntegersGiveTheRecordAndLeaveTheRestAlone) {
    auto params = session.values();
    params.text("old").i4(1).i4(2).i4(3).i4(-4).i4(5).i4(6);
    EXPECT_TRUE(session.call(u"GetDescription", params));
    EXPECT_TRUE(session.result.vt == VTYPE_BOOL && session.result.bVal);
    EXPECT_EQ(textOf(params[0]), englishDescription());
    const int32_t left[] = {1, 2, 3, -4, 5, 6};
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(params[i].vt, VTYPE_I4) << i;
        EXPECT_EQ(params[i].lVal, left[i - 1]) << i;
    }
}

// Any of the second to seventh arguments without an integer switches to
// the seven outputs; on a fresh object this call also builds the texts.
TEST(DescriptionXmlSevenOutputs, AnyNonIntegerGivesTheSevenFacts) {
    // Each case puts one non-integer value at the given position and integer zero everywhere else.
    struct Case {
        int position;
        void (*put)(harness::Values&);
    };
    const Case cases[] = {
        {1, [](harness::Values& v) { v.empty(); }},
        {2, [](harness::Values& v) { v.text("7"); }},
        {3, [](harness::Values& v) { v.r8(2005.0); }},
        {4, [](harness::Values& v) { v.boolean(false); }},
        {5, [](harness::Values& v) { v.blob("x"); }},
        {6, [](harness::Values& v) { v.empty(); }},
    };
    // One library serves all cases, but each case gets a new session, so every call runs on a
    // fresh object and builds the texts itself.
    harness::Library library;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        harness::Session session(library, u"en");
        auto params = session.values();
        params.i4(0);
        for (int i = 1; i < 7; ++i) {
            if (i == c.position)
                c.put(params);
            else
                params.i4(0);
        }
        ASSERT_TRUE(session.call(u"GetDescription", params));
        EXPECT_TRUE(session.result.vt == VTYPE_BOOL && session.result.bVal);
        // In the seven-output form, arguments 0 to 2 hold texts, 3 an integer, 4 and 5 booleans,
        // and 6 an empty text, each with the exact value expected.
        EXPECT_EQ(textOf(params[0]),
                  "DorozoDize: Acquiring terminals Ingenico, Verifone, PAX "
                  "(JSON)");
        EXPECT_EQ(textOf(params[1]),
                  "Integration with acquiring terminals Ingenico (iCT 220, "
                  "iCT 250, Desk 3200, Desk 3500), Verifone (Vx520), PAX "
                  "(s800, a930)");
        EXPECT_EQ(textOf(params[2]), "AcquiringTerminal");
        ASSERT_EQ(params[3].vt, VTYPE_I4);
        EXPECT_EQ(params[3].lVal, 2005);
        ASSERT_EQ(params[4].vt, VTYPE_BOOL);
        EXPECT_FALSE(params[4].bVal);
        ASSERT_EQ(params[5].vt, VTYPE_BOOL);
        EXPECT_TRUE(params[5].bVal);
        EXPECT_EQ(textOf(params[6]), "");
        // The switch to the seven outputs must not be reported as an error through AddError.
        EXPECT_TRUE(session.connection.errors.empty());
    }
}

// Captions, descriptions and the driver's name and description come in the
// interface language; everything else is the English document's.
TEST(DescriptionXmlLanguages, RussianAndUkrainianTexts) {
    struct Case {
        std::u16string language;
        std::string firstParameter;  // page 500, group 510, TerminalHost
        std::string lastParameter;   // LogPath
        std::string description;     // messages 400 and 401
    };
    // Each case gives a sample from each end of the settings document and the record's two texts,
    // in Russian and in Ukrainian.
    const Case cases[] = {
        {u"ru",
         "<Page Caption=\"POS Терминал\"><Group Caption=\"Параметры "
         "подключения TCP\\IP\\COM\"><Parameter Caption=\"Хост экв. "
         "терминала\" Description=\"IP или COM адрес эквайрингового "
         "терминала\" Name=\"TerminalHost\" TypeValue=\"String\"/>",
         "<Parameter Caption=\"Путь журнала\" Description=\"Настройка пути "
         "журнала для драйвера\" Name=\"LogPath\" TypeValue=\"String\"/>",
         "<DriverDescription Name=\"Интеграция с эквайринговыми терминалами "
         "Ingenico (iCT 220, iCT 250, Desk 3200), Verifone (Vx520), PAX "
         "(s800, a930)\" Description=\"RerezoZovi: Эквайринговые терминалы "
         "Ingenico, Verifone, PAX (JSON)\" EquipmentType=\"AcquiringTerminal\""},
        {u"uk",
         "<Page Caption=\"POS Термінал\"><Group Caption=\"Параметри "
         "підключення TCP\\IP\\COM\"><Parameter Caption=\"Хост екв. "
         "терміналу\" Description=\"IP або COM адреса еквайрингового "
         "терміналу\" Name=\"TerminalHost\" TypeValue=\"String\"/>",
         "<Parameter Caption=\"Шлях журналу\" Description=\"Налаштування "
         "шляху журналу для драйвера\" Name=\"LogPath\" "
         "TypeValue=\"String\"/>",
         "<DriverDescription Name=\"Інтеграція з еквайринговими терміналами "
         "Ingenico (iCT 220, iCT 250, Desk 3200), Verifone (Vx520), PAX "
         "(s800, a930)\" Description=\"RerezoZovi: Еквайрингові термінали "
         "Ingenico, Verifone, PAX (JSON)\" EquipmentType=\"AcquiringTerminal\""},
    };
    harness::Library library;
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::toUtf8(c.language));
        // A new session per language, so the documents are built in that language from the start.
        harness::Session session(library, c.language);
        auto params = session.values();
        params.empty();
        ASSERT_TRUE(session.call(u"GetParameters", params));
        const std::string settings = textOf(params[0]);
        EXPECT_NE(settings.find(c.firstParameter), std::string::npos);
        EXPECT_NE(settings.find(c.lastParameter), std::string::npos);
        // The English caption text must not survive anywhere in a translated document.
        EXPECT_EQ(settings.find("Terminal host"), std::string::npos);
        // Blanking the translated attributes in both documents must leave identical text. This
        // checks that element order, names, types and every other attribute match the English
        // document.
        EXPECT_EQ(skeleton(settings, kSettingsTexts),
                  skeleton(englishSettings(), kSettingsTexts));

        auto record = session.values();
        // The seven-integer form, so argument 0 receives the record.
        record.empty().i4(0).i4(0).i4(0).i4(0).i4(0).i4(0);
        ASSERT_TRUE(session.call(u"GetDescription", record));
        const std::string description = textOf(record[0]);
        EXPECT_NE(description.find(c.description), std::string::npos);
        EXPECT_EQ(skeleton(description, kDescriptionTexts),
                  skeleton(englishDescription(), kDescriptionTexts));
    }
}

// The first call of either method fixes both documents and the two texts:
// a later language or log-setting change does not show in them.
TEST_F(DescriptionXml, BuiltOnceAcrossLanguageAndLogChanges) {
    // This first call builds both documents, in English.
    EXPECT_EQ(descriptionXml(session), englishDescription());

    // Both changes come after the build, so neither may show in any later answer.
    language(u"ru");
    setLog(true, "/var/log/korvane");

    // Built by the GetDescription call above, in English.
    EXPECT_EQ(settingsXml(session), englishSettings());
    // Asking a second time must return the built text again, unchanged.
    EXPECT_EQ(settingsXml(session), englishSettings());
    EXPECT_EQ(descriptionXml(session), englishDescription());

    auto facts = session.values();
    // Seven undefined arguments select the seven-output form, whose first text must also still be
    // English.
    facts.empty().empty().empty().empty().empty().empty().empty();
    ASSERT_TRUE(session.call(u"GetDescription", facts));
    EXPECT_EQ(textOf(facts[0]),
              "DorozoDize: Acquiring terminals Ingenico, Verifone, PAX (JSON)");
}

TEST_F(DescriptionXml, SettingsCallBuildsTheRecordTooInItsLanguage) {
    // The settings call, the first on this object, is made in Ukrainian. The record is therefore
    // built in Ukrainian as well, and the later switch to English does not alter it.
    language(u"uk");
    const std::string settings = settingsXml(session);
    EXPECT_NE(settings.find("<Page Caption=\"POS Термінал\">"),
              std::string::npos);
    language(u"en");
    const std::string description = descriptionXml(session);
    EXPECT_NE(description.find("Description=\"RerezoZovi: Еквайрингові"),
              std::string::npos);
}

// The record reports the log settings as they stand at the build, with
// the XML entities for the five special characters.
TEST_F(DescriptionXml, LogSettingsAtTheBuildAreEscaped) {
    // Set before any document is built, so the record takes these values; the path holds all five
    // characters that need XML entities.
    setLog(true, "C:\\Logs\\<a & \"b\">'s");

    std::string expected = englishDescription();
    const std::string before = "LogIsEnabled=\"false\" LogPath=\"\"/>";
    // The English document must end with exactly this text, so the replacement below changes only
    // the log attributes.
    ASSERT_EQ(expected.rfind(before), expected.size() - before.size());
    // Each special character becomes its entity (for example < to &lt;, " to &quot; and ' to
    // &apos;), while the backslashes stay as they are.
    expected.replace(expected.size() - before.size(), before.size(),
                     "LogIsEnabled=\"true\" LogPath=\"C:\\Logs\\&lt;a &amp; "
                     "&quot;b&quot;&gt;&apos;s\"/>");
    EXPECT_EQ(descriptionXml(session), expected);
}

}  // namespace

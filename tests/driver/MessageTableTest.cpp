// The localised message table and its lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MessageTable.h"
#include "PlatformHarness.h"

using harness::toUtf8;

namespace {

// Checks the message table and getMessage directly. The table must hold exactly the languages en,
// ru and uk, each with the same 90 codes and no empty text. Texts are spot-checked in each
// language. Any other language code reads the English text, and any code outside the table reads
// "Undocumented error" in every language. allCodes builds the expected set from single codes and
// inclusive runs.
std::set<int32_t> allCodes() {
    std::set<int32_t> codes{100, 150, 200, 300, 350, 500, 600, 601, 650};
    const std::pair<int32_t, int32_t> runs[] = {
        {101, 108}, {120, 123}, {400, 405}, {510, 516}, {550, 558},
        {570, 584}, {611, 624}, {630, 642}, {656, 660}};
    // The runs are inclusive, so {101, 108} adds 8 codes. The runs add 8+4+6+7+9+15+14+13+5 = 81
    // codes, and the 9 single codes bring the total to 90.
    for (auto [first, last] : runs)
        for (int32_t code = first; code <= last; ++code) codes.insert(code);
    return codes;
}

TEST(MessageTable, ThreeLanguagesWithTheSameCodes) {
    std::set<std::u16string> languages;
    // Each entry's key is a language code.
    for (const auto& entry : messageTable) languages.insert(entry.first);
    EXPECT_EQ(languages, (std::set<std::u16string>{u"en", u"ru", u"uk"}));

    const std::set<int32_t> expected = allCodes();
    // This checks the helper itself before the table is compared with it.
    ASSERT_EQ(expected.size(), 90u);
    for (const auto& [language, texts] : messageTable) {
        std::set<int32_t> codes;
        for (const auto& [code, text] : texts) {
            codes.insert(code);
            EXPECT_FALSE(text.empty()) << toUtf8(language) << " " << code;
        }
        EXPECT_EQ(codes, expected) << toUtf8(language);
    }
}

TEST(MessageTable, TextsInEachLanguage) {
    const struct {
        std::u16string language;
        int32_t code;
        std::u16string text;
    } cases[] = {
        {u"en", 100, u"Error"},
        {u"ru", 100, u"Ошибка"},
        {u"uk", 100, u"Помилка"},
        {u"en", 120, u"Device is not connected."},
        {u"ru", 120, u"Устройство не подключено."},
        {u"uk", 120, u"Пристрій не підключено."},
        {u"en", 121, u"Failed to process parameter {%1}. Expected type {%2}."},
        {u"ru", 121, u"Не удалось обработать параметр {%1}. Ожидаемый тип {%2}."},
        {u"uk", 121, u"Не вдалося обробити параметр {%1}. Очікуваний тип {%2}."},
        {u"en", 107, u"Cannot find appropriate handler for GetCardParameters."},
        {u"uk", 101,
         u"Не вдається знайти відповідний обробник для "
         u"ОплатитьПлатежнойКартой."},
        {u"en", 400,
         u"Integration with acquiring terminals Ingenico (iCT 220, iCT 250, "
         u"Desk 3200, Desk 3500), Verifone (Vx520), PAX (s800, a930)"},
        // No Desk 3500 in the Russian and Ukrainian texts.
        {u"ru", 400,
         u"Интеграция с эквайринговыми терминалами Ingenico (iCT 220, iCT 250, "
         u"Desk 3200), Verifone (Vx520), PAX (s800, a930)"},
        {u"en", 401, u"DorozoDize: Acquiring terminals Ingenico, Verifone, PAX (JSON)"},
        {u"uk", 401, u"RerezoZovi: Еквайрингові термінали Ingenico, Verifone, PAX (JSON)"},
        {u"en", 403, u"DeviceID"},
        {u"ru", 403, u"ИДУстройства"},
        {u"uk", 403, u"ІдентифікаторПристрою"},
        {u"en", 510, u"TCP\\IP\\COM Connection parameters"},
        {u"uk", 150, u"Файл не знайдено"},
        {u"ru", 150, u"Файл не найден."},
        {u"en", 300, u"OK"},
        {u"uk", 350, u"Відміна"},
        // The Russian text is written with the Latin "c".
        {u"ru", 579, u"Оплата " u"c" u" выдачей наличных"},
        {u"en", 600, u"Korvane POS Service"},
        {u"ru", 600, u"Korvane POS Service"},
        {u"uk", 600, u"Korvane POS Service"},
        {u"uk", 660, u"Налаштування шляху журналу для драйвера"},
    };
    // getMessage returns the raw template, so the {%1} and {%2} placeholders of message 121 come
    // back unfilled. The texts in LastErrorTest show them filled in.
    for (const auto& c : cases)
        EXPECT_EQ(getMessage(c.language, c.code), c.text)
            << toUtf8(c.language) << " " << c.code;
}

// Language matching is exact and case-sensitive, with no trimming or prefix match. "EN", "en-US",
// "ru " and "ukr" all get the English text.
TEST(MessageTable, UnknownLanguagesFallBackToEnglish) {
    for (const std::u16string language :
         {u"de", u"EN", u"Ru", u"", u"en-US", u"ru ", u"r", u"ukr"})
        EXPECT_EQ(getMessage(language, 120), u"Device is not connected.")
            << toUtf8(language);
}

// "de" is included, so the unknown-code text holds after the language fallback too. 109 sits just
// past the 101–108 run, and the negative and INT32_MAX codes cover the edges.
TEST(MessageTable, UnknownCodesAreUndocumentedInEveryLanguage) {
    for (const std::u16string language : {u"en", u"ru", u"uk", u"de"})
        for (int32_t code : {0, -1, 99, 109, 999, 2147483647})
            EXPECT_EQ(getMessage(language, code), u"Undocumented error")
                << toUtf8(language) << " " << code;
}

}  // namespace

// The driver's self-description for the platform: the settings form and the
// DriverDescription record as XML, and the two methods that hand them out.
// Both documents are built once per driver object, in the interface language
// of the first call that needs them, and then never change.
#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "Balvenor.h"
#include "MessageTable.h"
#include "TextConversion.h"

namespace {

using boost::property_tree::ptree;

// A parameter's default as the form proposes it; the XML writes booleans
// as "true"/"false" and integers in decimal.
using Default = std::variant<std::monostate, bool, int32_t, std::string>;

// One field of the settings form. Caption and description are message codes that buildDescriptions
// looks up in the current interface language. A non-empty choices list is written as a ChoiceList
// of Item elements under the field.
struct Parameter {
    const char* name;
    const char* typeValue;  // "String", "Number" or "Boolean"
    Default defaultValue;
    int32_t caption;
    int32_t description;
    std::vector<std::string> choices;
};

// A titled group of fields on a page, written as a Group element whose Caption is the message for
// caption. Its fields keep their listed order in the XML.
struct Group {
    int32_t caption;
    std::vector<Parameter> parameters;
};

struct Page {
    int32_t caption;
    std::vector<Group> groups;
};

// One row of the proposed slip table. Each field becomes a string member of the row's JSON object,
// with the value copied between quotes as it stands.
struct SlipRow {
    const char* arbitraryText;
    const char* fieldName;
    const char* filter;
    const char* serviceName;
};

// The short slip the form proposes. The form shows the text as it stands,
// so it is laid out by hand (a blank after each colon, nothing else), which
// no JSON serialiser's compact output gives.
std::string defaultSlipTable() {
    static const SlipRow rows[] = {
        {"", "Ідент. Еквайра", "", "BankAcquirer"},
        {"", "Термінал", "", "TerminalId"},
        {"0.00", "Комісія", "", ""},
        {"", "Платіжна система", "", "PaymentSystem"},
        {"", "Вид операції", "", "OperationType"},
        {"", "ЕПЗ", "", "Pan"},
        {"", "Код авт.", "", "AuthCode"},
        {"", "RRN", "", "RRN"},
        {"..........", "Касир:", "1", "SignVerif"},
        {"..........", "Тримач ЕПЗ:", "1", "SignVerif"},
        {"!", "Підпис власника картки не потрібен", "0", "SignVerif"},
    };
    // For example, member("Filter", "1") yields "Filter": "1", with the single blank after the
    // colon that the form shows.
    auto member = [](const char* key, const char* value) {
        return std::string("\"") + key + "\": \"" + value + "\"";
    };
    std::string text = "[";
    for (const SlipRow& row : rows) {
        // A comma goes before every row except the first. Until the first row is appended, text
        // holds only "[" and its size is 1.
        if (text.size() > 1) text += ',';
        text += '{';
        text += member("ArbitraryText", row.arbitraryText) + ',';
        text += member("FieldName", row.fieldName) + ',';
        text += member("Filter", row.filter) + ',';
        text += member("ServiceName", row.serviceName);
        text += '}';
    }
    // With the rows above this gives [{...},{...},...], with no blanks between members or rows.
    return text + "]";
}

const std::vector<Page>& settingsPages() {
    // This function-local static is built on the first call, and defaultSlipTable runs only then;
    // every driver object shares it. A field reads as {name, type, default, caption code,
    // description code, choices}. A {} default is std::monostate, so no DefaultValue attribute is
    // written. Pages and groups read as {caption code, list}.
    static const std::vector<Page> pages = {
        {500,
         {{510,
           {{"TerminalHost", "String", {}, 511, 512, {}},
            {"TerminalPort", "Number", int32_t{2000}, 513, 514, {}},
            {"RemoteWorker", "String", {}, 515, 516, {}}}},
          {550,
           {{"PrintXReport", "Boolean", false, 551, 552, {}},
            {"PrintZReport", "Boolean", true, 553, 554, {}},
            {"RefundInsteadOfCancel", "Boolean", false, 555, 556, {}},
            {"MerchantId", "Number", int32_t{1}, 557, 558, {}}}},
          {570,
           {{"PayByInstallments", "Boolean", false, 571, 572, {}},
            {"PayByInstallmentsMaxParts", "Number", int32_t{2}, 573, 574, {}},
            {"PayByParts", "Boolean", false, 575, 576, {}},
            {"PayByPartsMaxParts", "Number", int32_t{2}, 577, 578, {}},
            {"Cashback", "Boolean", false, 579, 580, {}}}}}},
        {600,
         {{601,
           {{"UseIntegrationService", "Boolean", true, 611, 612, {}},
            {"Login", "String", {}, 615, 616, {}},
            {"Password", "String", {}, 617, 618, {}},
            {"Protocol", "String", std::string("http"), 613, 614,
             {"http", "https"}},
            {"Server", "String", std::string("localhost"), 619, 620, {}},
            {"Port", "Number", int32_t{5000}, 621, 622, {}},
            {"DisconnectAfterRequest", "Boolean", false, 623, 624, {}}}}}},
        {630,
         {{631,
           {{"PrintSlip", "Boolean", true, 632, 633, {}},
            {"CheckWidth", "Number", int32_t{27}, 634, 635, {}}}},
          {636,
           {{"PrintShortSlip", "Boolean", true, 637, 638, {}},
            // SetParameter knows this flag as "PrintSlipAsComments".
            {"PrintShortSlipAsComments", "Boolean", false, 639, 640, {}},
            {"SlipTable", "String", defaultSlipTable(), 641, 642, {}}}}}},
        {650,
         {{656,
           {{"LogEnabled", "Boolean", false, 657, 658, {}},
            {"LogPath", "String", {}, 659, 660, {}}}}}},
    };
    return pages;
}

std::u16string writeDocument(const ptree& document) {
    std::ostringstream out;
    // An indent count of 0 writes the elements without indentation, under an XML declaration
    // naming utf-8. The text is turned back into UTF-16 for the driver's wide fields.
    boost::property_tree::write_xml(
        out, document,
        boost::property_tree::xml_writer_make_settings<std::string>(' ', 0,
                                                                    "utf-8"));
    return utf8ToWide(out.str());
}

void buildDescriptions(Balvenor& driver) {
    const std::u16string& language = driver.currentLanguageCode();
    auto message = [&](int32_t code) {
        return wideToUtf8(getMessage(language, code));
    };
    // The title takes message 401 and the summary message 400. The record below swaps them: its
    // Name is the summary and its Description is the title.
    driver.DriverTitle = getMessage(language, 401);
    driver.DriverSummary = getMessage(language, 400);

    ptree settings;
    for (const Page& page : settingsPages()) {
        ptree pageTree;
        pageTree.add("<xmlattr>.Caption", message(page.caption));
        for (const Group& group : page.groups) {
            ptree groupTree;
            groupTree.add("<xmlattr>.Caption", message(group.caption));
            for (const Parameter& parameter : group.parameters) {
                ptree& element = groupTree.add_child("Parameter", ptree());
                element.add("<xmlattr>.Caption", message(parameter.caption));
                // A monostate default writes nothing. Any other default goes through the property
                // tree's translator, so TerminalPort gets DefaultValue="2000" and PrintZReport
                // gets "true".
                std::visit(
                    [&](const auto& value) {
                        using T = std::decay_t<decltype(value)>;
                        if constexpr (!std::is_same_v<T, std::monostate>)
                            element.add("<xmlattr>.DefaultValue", value);
                    },
                    parameter.defaultValue);
                // Attributes appear in the order they are added: Caption, DefaultValue,
                // Description, Name, TypeValue.
                element.add("<xmlattr>.Description",
                            message(parameter.description));
                element.add("<xmlattr>.Name", parameter.name);
                element.add("<xmlattr>.TypeValue", parameter.typeValue);
                if (!parameter.choices.empty()) {
                    ptree& list = element.add_child("ChoiceList", ptree());
                    for (const std::string& choice : parameter.choices)
                        list.add("Item", choice);
                }
            }
            pageTree.add_child("Group", groupTree);
        }
        settings.add_child("Page", pageTree);
    }
    ptree settingsDocument;
    // The pages sit under one Settings root, each Page holding its Group elements in table order.
    settingsDocument.add_child("Settings", settings);

    ptree description;
    // The record reads DriverSummary and DriverTitle back, so it must be built after they are set
    // above. The wide fields are converted to UTF-8; the others are added through the translator
    // without conversion.
    description.add("<xmlattr>.Name", wideToUtf8(driver.DriverSummary));
    description.add("<xmlattr>.Description", wideToUtf8(driver.DriverTitle));
    description.add("<xmlattr>.EquipmentType",
                    wideToUtf8(driver.DriverEquipmentType));
    description.add("<xmlattr>.IntegrationComponent",
                    driver.DescriptionIntegrationComponent);
    description.add("<xmlattr>.MainDriverInstalled",
                    driver.MainDriverInstalled);
    description.add("<xmlattr>.DriverVersion", wideToUtf8(driver.Version));
    description.add("<xmlattr>.IntegrationComponentVersion",
                    wideToUtf8(driver.IntegrationComponentVersion));
    description.add("<xmlattr>.IsEmulator", driver.IsEmulator);
    description.add("<xmlattr>.DownloadURL", wideToUtf8(driver.DownloadURL));
    description.add("<xmlattr>.LogIsEnabled", driver.LogIsEnabled);
    description.add("<xmlattr>.LogPath", wideToUtf8(driver.LogPath));
    ptree descriptionDocument;
    descriptionDocument.add_child("DriverDescription", description);

    // The record is assigned first, and ensureDescriptions tests it to decide whether building is
    // still needed.
    driver.DriverDescriptionXml = writeDocument(descriptionDocument);
    driver.SettingsXml = writeDocument(settingsDocument);
}

void ensureDescriptions(Balvenor& driver) {
    // Once built, the record always holds a DriverDescription element, so an empty record can only
    // mean the documents have not been built yet. A later change of interface language does not
    // rebuild them.
    if (driver.DriverDescriptionXml.empty()) buildDescriptions(driver);
}

}  // namespace

// The whole Settings document is handed out as UTF-8 through the one output, and the answer is
// always true.
variant_t Balvenor::getParameters(variant_t& settingsXml) {
    ensureDescriptions(*this);
    settingsXml = wideToUtf8(SettingsXml);
    return true;
}

// The configuration asks either for the XML record (one argument, the
// platform filling in the integer defaults of the other six) or for the
// facts one by one in seven outputs.
variant_t Balvenor::getDescription(variant_t& title, variant_t& summary,
                                   variant_t& equipmentType,
                                   variant_t& revision,
                                   variant_t& integrationComponent,
                                   variant_t& mainDriverInstalled,
                                   variant_t& downloadUrl) {
    ensureDescriptions(*this);
    // The record form applies only when all six later arguments arrive as int32_t. Any other kind
    // of value in any of them selects the seven-output form. For example, getDescription(x, 0, 0,
    // 0, 0, 0, 0) changes only title, setting it to the record XML.
    const bool recordForm =
        std::holds_alternative<int32_t>(summary) &&
        std::holds_alternative<int32_t>(equipmentType) &&
        std::holds_alternative<int32_t>(revision) &&
        std::holds_alternative<int32_t>(integrationComponent) &&
        std::holds_alternative<int32_t>(mainDriverInstalled) &&
        std::holds_alternative<int32_t>(downloadUrl);
    if (recordForm) {
        // The DriverDescription record goes into the first argument, and the six integers are left
        // as the caller passed them.
        title = wideToUtf8(DriverDescriptionXml);
        return true;
    }
    title = wideToUtf8(DriverTitle);
    summary = wideToUtf8(DriverSummary);
    equipmentType = wideToUtf8(DriverEquipmentType);
    // The revision is given only in this form; the record carries DriverVersion instead. Integer
    // and flag fields are assigned without conversion, and the text fields are converted from
    // UTF-16 to UTF-8.
    revision = DescriptionRevision;
    integrationComponent = DescriptionIntegrationComponent;
    mainDriverInstalled = MainDriverInstalled;
    downloadUrl = wideToUtf8(DownloadURL);
    return true;
}

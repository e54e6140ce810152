// The short slip in the slip output of a card operation: the standard slip
// table with a real answer, the layout rules, and the tables that yield no
// short slip (the terminal's receipt stays the slip).
#include <gtest/gtest.h>

#include "OperationsFixture.h"

using harness::textOf;

namespace ops {
namespace {

const std::string kPurchase = "/api/v2/Purchase";

// The slip table the settings form proposes, written out by hand.
const std::string kDefaultSlipTable =
    R"([{"ArbitraryText": "","FieldName": "Ідент. Еквайра","Filter": "","ServiceName": "BankAcquirer"},)"
    R"({"ArbitraryText": "","FieldName": "Термінал","Filter": "","ServiceName": "TerminalId"},)"
    R"({"ArbitraryText": "0.00","FieldName": "Комісія","Filter": "","ServiceName": ""},)"
    R"({"ArbitraryText": "","FieldName": "Платіжна система","Filter": "","ServiceName": "PaymentSystem"},)"
    R"({"ArbitraryText": "","FieldName": "Вид операції","Filter": "","ServiceName": "OperationType"},)"
    R"({"ArbitraryText": "","FieldName": "ЕПЗ","Filter": "","ServiceName": "Pan"},)"
    R"({"ArbitraryText": "","FieldName": "Код авт.","Filter": "","ServiceName": "AuthCode"},)"
    R"({"ArbitraryText": "","FieldName": "RRN","Filter": "","ServiceName": "RRN"},)"
    R"({"ArbitraryText": "..........","FieldName": "Касир:","Filter": "1","ServiceName": "SignVerif"},)"
    R"({"ArbitraryText": "..........","FieldName": "Тримач ЕПЗ:","Filter": "1","ServiceName": "SignVerif"},)"
    R"({"ArbitraryText": "!","FieldName": "Підпис власника картки не потрібен","Filter": "0","ServiceName": "SignVerif"}])";

// Caption, the separating blank, `pad` blanks, the value, CR LF.
std::string line(const std::string& caption, int pad, const std::string& value) {
    return caption + " " + std::string(static_cast<size_t>(pad), ' ') + value + "\r\n";
}

class ShortSlip : public Operations {
public:
    void SetUp() override { configure(); }

    // Opens a device with `table` and pays once with `reply`; the slip.
    std::string slipOf(const std::string& table, const OperationAnswer& reply) {
        setText("SlipTable", table);
        const std::string device = open();
        script(kPurchase, reply.json());
        auto params = values();
        params.text(device).empty().r8(1.0).empty().empty().empty().text("slot6");
        EXPECT_TRUE(answer(u"PayByPaymentCard", params));
        EXPECT_EQ(property(u"RRN"), reply.text.at("RRN")) << "the operation stands";
        return params[6].vt == VTYPE_PWSTR ? textOf(params[6]) : std::string();
    }
};

TEST_F(ShortSlip, StandardTableWithoutSignature) {
    OperationAnswer reply;
    reply.text["SignVerif"] = "0";
    EXPECT_EQ(slipOf(kDefaultSlipTable, reply),
              line("Ідент. Еквайра", 0, "DorozoDize Bank") +  // 30 units: neither cut nor padded
                  line("Термінал", 10, "T0000001") +
                  line("Комісія", 15, "0.00") +
                  line("Платіжна система", 6, "VISA") +
                  line("Вид операції", 8, "Оплата") +
                  line("ЕПЗ", 7, "************4321") +
                  line("Код авт.", 12, "AUTH42") +
                  line("RRN", 11, "400000000321") +
                  line("Підпис власника картки не потрібен", 0, "!"));
}

TEST_F(ShortSlip, StandardTableWithSignature) {
    OperationAnswer reply;
    reply.text["SignVerif"] = "1";
    reply.text["OperationType"] = "Повернення";
    EXPECT_EQ(slipOf(kDefaultSlipTable, reply),
              line("Ідент. Еквайра", 0, "DorozoDize Bank") +
                  line("Термінал", 10, "T0000001") +
                  line("Комісія", 15, "0.00") +
                  line("Платіжна система", 6, "VISA") +
                  line("Вид операції", 4, "Повернення") +
                  line("ЕПЗ", 7, "************4321") +
                  line("Код авт.", 12, "AUTH42") +
                  line("RRN", 11, "400000000321") +
                  line("Касир:", 10, "..........") +
                  line("Тримач ЕПЗ:", 5, ".........."));
}

const std::string kLayoutTable =
    R"([{"ArbitraryText":"","FieldName":"A","Filter":"","ServiceName":"InvoiceNumber"},)"
    R"({"ArbitraryText":"","FieldName":"pan","Filter":"","ServiceName":"pan"},)"
    R"({"ArbitraryText":"x","FieldName":"NoName","Filter":"1","ServiceName":""},)"
    R"({"ArbitraryText":"..","FieldName":"S","Filter":"1","ServiceName":"SignVerif"},)"
    R"({"ArbitraryText":"😀","FieldName":"E","Filter":"","ServiceName":""},)"
    R"({"ArbitraryText":"","FieldName":"","Filter":"","ServiceName":"AuthCode"},)"
    R"({"ArbitraryText":"","FieldName":"Long caption","Filter":"","ServiceName":"RRN"},)"
    R"({"ArbitraryText":"","FieldName":"Amt","Filter":"","ServiceName":"Amount"},)"
    R"({"ArbitraryText":"","FieldName":"Who","Filter":"","ServiceName":"CardHolder"}])";

TEST_F(ShortSlip, LayoutCountsUtf16UnitsAndNeverCuts) {
    setInt("CheckWidth", 10);
    OperationAnswer reply;
    reply.invoiceNumber = -15;
    reply.text["SignVerif"] = "1";
    reply.text["CardHolder"] = "𝔸𝔹";  // two characters, four UTF-16 units
    EXPECT_EQ(slipOf(kLayoutTable, reply),
              line("A", 5, "-15") +
                  line("pan", 6, "") +  // a name in another case names nothing
                  // "NoName": a filter never equals the empty value
                  line("S", 6, "..") +  // the filter looked at SignVerif, not the dots
                  line("E", 6, "😀") +
                  line("", 3, "AUTH42") +
                  line("Long caption", 0, "400000000321") +
                  line("Amt", 6, "") +  // not a field the slip offers
                  line("Who", 2, "𝔸𝔹"));
}

TEST_F(ShortSlip, WidthOfZeroOrLessPadsNothing) {
    for (int32_t width : {0, -5}) {
        SCOPED_TRACE(width);
        setInt("CheckWidth", width);
        OperationAnswer reply;
        reply.text["SignVerif"] = "1";
        EXPECT_EQ(slipOf(R"([{"ArbitraryText":"","FieldName":"RRN","Filter":"","ServiceName":"RRN"},)"
                         R"({"ArbitraryText":"","FieldName":"S","Filter":"1","ServiceName":"SignVerif"}])",
                         reply),
                  line("RRN", 0, "400000000321") + line("S", 0, "1"));
    }
}

TEST_F(ShortSlip, WidthBeyondAnyPrinterLeavesTheTerminalsReceipt) {
    const std::string table = R"([{"ArbitraryText":"","FieldName":"RRN","Filter":"","ServiceName":"RRN"}])";
    const struct {
        int32_t width;
        bool laidOut;
    } cases[] = {{1000, true}, {1001, false}, {20000000, false}, {2147483647, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        setInt("CheckWidth", c.width);
        OperationAnswer reply;
        // Each payment its own reference, so that the properties show this one.
        reply.text["RRN"] = std::to_string(700000000000 + c.width);
        const std::string slip = slipOf(table, reply);
        if (c.laidOut) {
            EXPECT_EQ(slip, line("RRN", 984, reply.text["RRN"]));
            EXPECT_EQ(harness::toWide(slip).size(), 1000u + 2) << "a line of exactly the width, then CR LF";
        } else {
            EXPECT_TRUE(slip == reply.receipt) << "the slip output is " << slip.size() << " bytes long";
        }
    }
}

TEST_F(ShortSlip, LongerThanAnyPrinterTakesLeavesTheTerminalsReceipt) {
    // A short first line (the width, then CR LF: 29 units), then the
    // transaction's AddData after "Д" and a blank, then CR LF.
    const std::string table =
        R"([{"ArbitraryText":"x","FieldName":"A","Filter":"","ServiceName":""},)"
        R"({"ArbitraryText":"","FieldName":"Д","Filter":"","ServiceName":"AddData"}])";
    constexpr size_t kLongest = 1048576;
    constexpr size_t kLongestValue = kLongest - 29 - 4;
    for (const size_t valueUnits : {kLongestValue, kLongestValue + 1}) {
        SCOPED_TRACE(valueUnits);
        // Counted in UTF-16 units, not bytes: the emoji is two units in four
        // bytes, each Cyrillic letter one unit in two bytes.
        std::string value = "😀";
        for (size_t i = 2; i < valueUnits; ++i) value += "Ж";
        presetLastError();
        const auto before = lastError();
        OperationAnswer reply;
        reply.text["AddData"] = value;
        reply.text["RRN"] = std::to_string(800000000000 + valueUnits);
        const std::string slip = slipOf(table, reply);
        if (valueUnits == kLongestValue) {
            EXPECT_TRUE(slip == line("A", 24, "x") + "Д " + value + "\r\n")
                << "the slip output is " << slip.size() << " bytes long";
            EXPECT_EQ(harness::toWide(slip).size(), kLongest);
        } else {
            EXPECT_TRUE(slip == reply.receipt) << "the slip output is " << slip.size() << " bytes long";
        }
        EXPECT_EQ(lastError().text, before.text) << "no error for the slip";
    }
}

TEST_F(ShortSlip, TableThatYieldsNothingLeavesTheTerminalsReceipt) {
    const char* tables[] = {
        // The setting as it starts, and tables that do not parse.
        "",
        "not json",
        "[{\"ArbitraryText\":\"\"",
        // A row short of one of its four keys.
        R"([{"FieldName":"x","Filter":"","ServiceName":""}])",
        R"([{"ArbitraryText":"","FieldName":"x","Filter":"","ServiceName":"RRN"},{"ArbitraryText":""}])",
        // Parsed, but no table of rows.
        "null",
        "[]",
        R"({"ArbitraryText":"","FieldName":"x","Filter":"","ServiceName":""})",
        "[1]",
        R"([{"ArbitraryText":1,"FieldName":"x","Filter":"","ServiceName":""}])",
        // Every row filtered out.
        R"([{"ArbitraryText":"","FieldName":"x","Filter":"no","ServiceName":"RRN"}])",
    };
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        presetLastError();
        const auto before = lastError();
        const OperationAnswer reply;
        EXPECT_EQ(slipOf(table, reply), reply.receipt);
        EXPECT_EQ(lastError().text, before.text) << "no error for the slip";
    }
}

TEST_F(ShortSlip, OnlyWhenTheDeviceWantsIt) {
    setBool("PrintShortSlip", false);
    const OperationAnswer reply;
    EXPECT_EQ(slipOf(kDefaultSlipTable, reply), reply.receipt);
}

TEST_F(ShortSlip, SlipTableMethodHandsBackTheDevicesTable) {
    setText("SlipTable", kDefaultSlipTable);
    const std::string device = open();
    setText("SlipTable", "[]");
    auto params = values();
    params.text(device).empty();
    ASSERT_TRUE(answer(u"SlipTable", params));
    EXPECT_EQ(textOf(params[1]), kDefaultSlipTable) << "the table as it was at Open";

    auto notOpen = values();
    notOpen.text("nobody").text("slot1");
    EXPECT_FALSE(answer(u"SlipTable", notOpen));
    EXPECT_EQ(lastError().code, 120);
    expectUntouched(notOpen, 1, 1);
}

}  // namespace
}  // namespace ops

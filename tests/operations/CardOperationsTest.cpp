// Payment, refund and cancellation through the built library against the
// stand-in service: the forms picked by the second argument, the request
// bodies, the outputs and result properties, and every failure row.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <limits>
#include <map>

#include <boost/json/parse.hpp>
#include <boost/system/system_error.hpp>

#include "OperationsFixture.h"

using harness::textOf;

namespace ops {
namespace {

// Tests run the card methods through the Operations fixture and its scripted service. Each test
// scripts an answer for a service path, builds the parameters with values(), and calls answer, or
// raises when a throw is expected. It then checks the request body the service recorded, the
// output slots, the last error and the result properties. The type of the second argument picks
// the form: text or empty gives the default-merchant form, an i4 gives the merchant form, which
// moves every output one slot to the right. Slots filled with "slotN" text show which outputs a
// call left alone.
const std::string kPurchase = "/api/v2/Purchase";
const std::string kRefund = "/api/v2/ServiceRefund";
const std::string kVoid = "/api/v2/Void";
const std::string kDisconnect = "/api/v2/DisconnectDevice";

// SetUp opens the device once and keeps its identifier in device. Tests that change a setting such
// as MerchantId or RefundInsteadOfCancel call open again, because the device keeps the settings it
// had when it was opened.
class CardOperations : public Operations {
public:
    void SetUp() override {
        configure();
        device = open();
        // Open itself sends RequestPOSInfo, as the disconnect test shows. Clearing here drops that
        // request, so paths() in a test lists only the requests that test made.
        service().clearRequests();
        // Purchase, refund and void each answer with the default OperationAnswer, so a test that
        // scripts nothing still gets a successful exchange.
        for (const auto& path : {kPurchase, kRefund, kVoid}) script(path, OperationAnswer{}.json());
    }

    // Default-merchant form: device, card-number slot, amount, then slots
    // 3 to 7 holding "slot3" to "slot7".
    harness::Values defaultForm(void (*amount)(harness::Values&)) {
        // Index 0 is the device, index 1 the card-number slot, index 2 the amount the callback
        // adds, and indexes 3 to 7 the markers. That makes eight values, which is what
        // expectUntouched(params, 3, 7) checks against.
        auto params = values();
        params.text(device).text("slot1");
        amount(params);
        for (int i = 3; i <= 7; ++i) params.text("slot" + std::to_string(i));
        return params;
    }
    // Merchant form: device, merchant number, amount, slots 3 to 7.
    harness::Values merchantForm(int32_t merchant, void (*amount)(harness::Values&)) {
        auto params = values();
        // An i4 in index 1 is what selects the merchant form. The merchant number is sent in place
        // of the device's own.
        params.text(device).i4(merchant);
        amount(params);
        for (int i = 3; i <= 7; ++i) params.text("slot" + std::to_string(i));
        return params;
    }

    std::string device;
};

// 100.0 units becomes 10000 hundredths in the body.
void hundred(harness::Values& p) { p.r8(100.0); }

// The body is compared as an exact string, so the key order, the lack of spaces and the numbers
// written bare (not quoted) are all part of every check that uses it.
std::string purchaseBody(const std::string& amount, const std::string& merchant) {
    return R"({"Connection":)" + kTerminal + R"(,"Amount":)" + amount + R"(,"AddAmount":0,"MerchantId":)" + merchant +
           R"(,"SubMerchant":""})";
}

// 12.345 rounds to 1235 hundredths. Merchant 1 is the one the device was opened with. The outputs
// land in slots 1 and 3 to 6, and the last slot, 7, keeps its marker.
TEST_F(CardOperations, PurchaseInTheDefaultMerchantForm) {
    OperationAnswer reply;
    script(kPurchase, reply.json());
    auto params = defaultForm([](harness::Values& p) { p.r8(12.345); });
    ASSERT_TRUE(answer(u"PayByPaymentCard", params));
    EXPECT_EQ(bodyOf(kPurchase), purchaseBody("1235", "1"));

    EXPECT_EQ(textOf(params[1]), "************4321");
    // The amount is an input only, so slot 2 keeps its R8 type after the call.
    EXPECT_EQ(params[2].vt, VTYPE_R8) << "the amount is only read";
    EXPECT_EQ(textOf(params[3]), "321");
    EXPECT_EQ(textOf(params[4]), "400000000321");
    EXPECT_EQ(textOf(params[5]), "AUTH42");
    EXPECT_EQ(textOf(params[6]), reply.receipt);
    expectUntouched(params, 7, 7);

    // Every result property is checked against the default answer. Response holds the raw JSON the
    // service returned.
    const std::pair<std::u16string, std::string> properties[] = {
        {u"AuthCode", "AUTH42"},          {u"BankAcquirer", "DorozoDize Bank"},
        {u"Date", "14.05.2024"},          {u"Time", "12:34:56"},
        {u"InvoiceNumber", "321"},        {u"IssuerName", "VISA CLASSIC"},
        {u"MerchantId", "M-7"},           {u"OperationType", "Оплата"},
        {u"Pan", "************4321"},     {u"PaymentSystem", "VISA"},
        {u"RRN", "400000000321"},         {u"SignVerif", "0"},
        {u"TerminalId", "T0000001"},      {u"Response", reply.json()},
    };
    for (const auto& [name, value] : properties) EXPECT_EQ(property(name), value) << harness::toUtf8(name);
}

// The merchant form leaves the merchant in slot 1 as it is. The card number, invoice, RRN, auth
// code and receipt then fill slots 3 to 7. An i4 amount of 100 becomes 10000.
TEST_F(CardOperations, PurchaseInTheMerchantForm) {
    script(kPurchase, OperationAnswer{}.json());
    auto params = merchantForm(7, [](harness::Values& p) { p.i4(100); });
    ASSERT_TRUE(answer(u"PayByPaymentCard", params));
    EXPECT_EQ(bodyOf(kPurchase), purchaseBody("10000", "7"));
    ASSERT_EQ(params[1].vt, VTYPE_I4);
    EXPECT_EQ(params[1].lVal, 7);
    EXPECT_EQ(textOf(params[3]), "************4321");
    EXPECT_EQ(textOf(params[4]), "321");
    EXPECT_EQ(textOf(params[5]), "400000000321");
    EXPECT_EQ(textOf(params[6]), "AUTH42");
    EXPECT_EQ(textOf(params[7]), OperationAnswer{}.receipt);
}

TEST_F(CardOperations, MerchantNumbers) {
    // A merchant of -1 is sent as the same 32 bits read unsigned, 2^32 - 1 = 4294967295.
    auto negative = merchantForm(-1, hundred);
    ASSERT_TRUE(answer(u"PayByPaymentCard", negative));
    EXPECT_EQ(bodyOf(kPurchase), purchaseBody("10000", "4294967295"));

    // The default form takes the device's merchant as it was at Open.
    setInt("MerchantId", 42);
    device = open();
    // The setting is changed after Open, so the body's 42 rather than 43 shows that the value was
    // taken at Open. An empty second argument still counts as the default form.
    setInt("MerchantId", 43);
    service().clearRequests();
    auto byDevice = values();
    byDevice.text(device).empty().r8(1.0).empty().empty().empty().empty();
    ASSERT_TRUE(answer(u"PayByPaymentCard", byDevice));
    EXPECT_EQ(bodyOf(kPurchase), purchaseBody("100", "42"));
}

// Rounding works on the double's exact value. 0.285 and 1.005 are stored slightly below their
// decimals, so they give 28 and 100. 0.125 is exact, so it moves away from zero to 13 or -13. i4
// amounts are multiplied by 100 without 32-bit overflow: 2147483647 gives 214748364700.
TEST_F(CardOperations, AmountBecomesHundredthsRoundedHalfAwayFromZero) {
    const struct {
        bool isDouble;
        double units;
        const char* hundredths;
    } cases[] = {
        {true, 12.345, "1235"}, {true, 0.285, "28"},    {true, 1.005, "100"},
        {true, 0.125, "13"},    {true, -0.125, "-13"},  {true, 19.99, "1999"},
        {true, 0.0, "0"},       {true, -12.345, "-1235"}, {true, 0.005, "1"},
        {true, 92233720368547.0, "9223372036854700"},
        {false, 100, "10000"},  {false, -5, "-500"},    {false, 0, "0"},
        {false, 2147483647, "214748364700"},            {false, -2147483647 - 1, "-214748364800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        service().clearRequests();
        auto params = values();
        params.text(device).empty();
        // The same units go in as an R8 or an I4, so both amount types pass through the same
        // rounding table.
        if (c.isDouble)
            params.r8(c.units);
        else
            params.i4(static_cast<int32_t>(c.units));
        params.empty().empty().empty().empty();
        ASSERT_TRUE(answer(u"PayByPaymentCard", params));
        EXPECT_EQ(bodyOf(kPurchase), purchaseBody(c.hundredths, "1"));
    }
}

// Text, boolean, empty and non-finite amounts fail, and so do doubles whose hundredths fall
// outside a signed 64-bit range. 92233720368547758.08 × 100 is 2^63. -1e17 × 100 is -1e19, below
// -2^63. 92233720368547.0 is accepted in the rounding test.
TEST_F(CardOperations, AmountThatIsNoNumberOfHundredthsIsRejected) {
    for (const char* method : {"PayByPaymentCard", "ReturnPaymentByPaymentCard"}) {
        const struct {
            const char* name;
            void (*amount)(harness::Values&);
        } cases[] = {
            {"text", [](harness::Values& p) { p.text("12.50"); }},
            {"bool", [](harness::Values& p) { p.boolean(true); }},
            {"empty", [](harness::Values& p) { p.empty(); }},
            {"NaN", [](harness::Values& p) { p.r8(std::numeric_limits<double>::quiet_NaN()); }},
            {"+inf", [](harness::Values& p) { p.r8(std::numeric_limits<double>::infinity()); }},
            {"-inf", [](harness::Values& p) { p.r8(-std::numeric_limits<double>::infinity()); }},
            {"2^63 hundredths", [](harness::Values& p) { p.r8(92233720368547758.08); }},
            {"-1e17", [](harness::Values& p) { p.r8(-1e17); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.name);
            // The last error is preset so that the 121 checked below must come from this call.
            presetLastError();
            auto params = defaultForm(c.amount);
            EXPECT_FALSE(answer(harness::toWide(method), params));
            const auto error = lastError();
            EXPECT_EQ(error.code, 121);
            EXPECT_EQ(error.text, "Error: Failed to process parameter {Amount}. Expected type {int}.");
            expectUntouched(params, 3, 7);
            // The card-number slot stays "slot1": a rejected amount writes no output.
            EXPECT_EQ(textOf(params[1]), "slot1");
        }
    }
    // Amount checks happen before any exchange, so the service records nothing for any of the
    // sixteen rejected calls.
    EXPECT_TRUE(paths().empty()) << "no request for a rejected amount";
}

// A boolean, a double, a date or a blob in the second slot matches neither form. Each method then
// answers with its own code, from 101 to 106.
TEST_F(CardOperations, SecondArgumentOfNoFormIsTheMethodsOwnError) {
    const struct {
        const char* method;
        int32_t code;
    } methods[] = {
        {"PayByPaymentCard", 101},           {"ReturnPaymentByPaymentCard", 102},
        {"CancelPaymentByPaymentCard", 103}, {"AuthorisationByPaymentCard", 104},
        {"AuthConfirmationByPaymentCard", 105}, {"CancelAuthorisationByPaymentCard", 106},
    };
    void (*seconds[])(harness::Values&) = {
        [](harness::Values& p) { p.boolean(true); },
        [](harness::Values& p) { p.r8(7.0); },
        [](harness::Values& p) { p.tm(CalendarRecord{}); },
        [](harness::Values& p) { p.blob("7"); },
    };
    for (const auto& m : methods) {
        for (auto second : seconds) {
            SCOPED_TRACE(m.method);
            auto params = values();
            // A device that is not open: the form is judged first.
            params.text("not open");
            second(params);
            params.r8(1.0);
            for (int i = 3; i <= 7; ++i) params.text("slot" + std::to_string(i));
            EXPECT_FALSE(answer(harness::toWide(m.method), params));
            const auto error = lastError();
            EXPECT_EQ(error.code, m.code);
            EXPECT_EQ(error.text, std::string("Error: Cannot find appropriate handler for ") + m.method + ".");
            expectUntouched(params, 3, 7);
        }
    }
    EXPECT_TRUE(paths().empty());
}

// Each of the three operations refuses a device identifier that no open call returned, with 120
// and no request sent. A numeric device identifier fails the type check instead.
TEST_F(CardOperations, DeviceGuard) {
    for (const char* method : {"PayByPaymentCard", "ReturnPaymentByPaymentCard", "CancelPaymentByPaymentCard"}) {
        SCOPED_TRACE(method);
        auto notOpen = values();
        notOpen.text("t0000001").text("slot1").r8(1.0).text("slot3").text("slot4").text("slot5").text("slot6").text(
            "slot7");
        EXPECT_FALSE(answer(harness::toWide(method), notOpen));
        EXPECT_EQ(lastError().code, 120);
        EXPECT_EQ(lastError().text, "Error: Device is not connected.");
        expectUntouched(notOpen, 3, 7);

        auto numberId = values();
        numberId.i4(1).i4(7).r8(1.0).text("slot3").text("slot4").text("slot5").text("slot6").text("slot7");
        EXPECT_FALSE(answer(harness::toWide(method), numberId));
        EXPECT_EQ(lastError().text, "Error: Failed to process parameter {DeviceID}. Expected type {string}.");
    }
    EXPECT_TRUE(paths().empty());
}

// The refund body carries Amount and RRN but no MerchantId. i4 50 and r8 50.0 both become 5000.
// The RRN read from slot 4 in the default form, or slot 5 in the merchant form, is overwritten
// with the RRN of the answer.
TEST_F(CardOperations, RefundByRRN) {
    OperationAnswer reply;
    reply.text["RRN"] = "400000000999";
    reply.text["OperationType"] = "Повернення";
    script(kRefund, reply.json());
    const std::string body =
        R"({"Connection":)" + kTerminal + R"(,"Amount":5000,"RRN":"400000000321","SubMerchant":""})";

    auto byDevice = values();
    byDevice.text(device).empty().i4(50).empty().text("400000000321").empty().empty();
    ASSERT_TRUE(answer(u"ReturnPaymentByPaymentCard", byDevice));
    EXPECT_EQ(bodyOf(kRefund), body);
    EXPECT_EQ(textOf(byDevice[4]), "400000000999") << "the RRN slot is input, then output";
    EXPECT_EQ(textOf(byDevice[1]), "************4321");
    EXPECT_EQ(property(u"OperationType"), "Повернення");

    // The merchant form sends no merchant number at all.
    service().clearRequests();
    auto withMerchant = values();
    withMerchant.text(device).i4(9).r8(50.0).empty().empty().text("400000000321").empty().empty();
    ASSERT_TRUE(answer(u"ReturnPaymentByPaymentCard", withMerchant));
    EXPECT_EQ(bodyOf(kRefund), body);
    EXPECT_EQ(textOf(withMerchant[5]), "400000000999");
}

// A non-text RRN fails with 121 before any request, and the slot keeps its I4 value 400.
TEST_F(CardOperations, RefundWantsATextRRN) {
    auto params = values();
    params.text(device).text("slot1").r8(50.0).text("slot3").i4(400).text("slot5").text("slot6").text("slot7");
    EXPECT_FALSE(answer(u"ReturnPaymentByPaymentCard", params));
    EXPECT_EQ(lastError().code, 121);
    EXPECT_EQ(lastError().text, "Error: Failed to process parameter {RRN}. Expected type {string}.");
    ASSERT_EQ(params[4].vt, VTYPE_I4);
    EXPECT_EQ(params[4].lVal, 400);
    EXPECT_TRUE(paths().empty());
}

// The receipt slot is parsed as a signed 64-bit integer. Leading blanks and one sign are allowed,
// and the digits stop at the first non-digit, so "42abc" gives 42. Text with no digits, a second
// sign, or a value one past either end of the int64 range gives 108. Slot 3 is then left as given
// and no request is made.
TEST_F(CardOperations, CancelByReceiptNumber) {
    const struct {
        std::string receipt;
        const char* invoice;  // nullptr: 108
    } cases[] = {
        {"  +0042", "42"},
        {"42abc", "42"},
        {"\t-7", "-7"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"abc", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"+-5", nullptr},
        {"9223372036854775808", nullptr},
        {"-9223372036854775809", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receipt);
        service().clearRequests();
        presetLastError();
        auto params = values();
        params.text(device).text("slot1").r8(10.0).text(c.receipt).text("slot4").text("slot5").text("slot6").text(
            "slot7");
        if (c.invoice == nullptr) {
            EXPECT_FALSE(answer(u"CancelPaymentByPaymentCard", params));
            EXPECT_EQ(lastError().code, 108);
            EXPECT_EQ(lastError().text, "Error: Invoice number is incorrect.");
            EXPECT_EQ(textOf(params[3]), c.receipt);
            expectUntouched(params, 4, 7);
            EXPECT_TRUE(paths().empty());
        } else {
            ASSERT_TRUE(answer(u"CancelPaymentByPaymentCard", params));
            EXPECT_EQ(bodyOf(kVoid), R"({"Connection":)" + kTerminal + R"(,"InvoiceNumber":)" + c.invoice + "}");
            // On success the receipt slot is overwritten with the invoice number from the answer.
            EXPECT_EQ(textOf(params[3]), "321") << "then the answer's number";
            EXPECT_EQ(textOf(params[1]), "************4321");
        }
    }

    // In the merchant form the receipt moves to slot 4. An i4 there is refused as a type error,
    // before any parsing.
    auto number = values();
    number.text(device).i4(3).r8(10.0).text("slot3").i4(42).text("slot5").text("slot6").text("slot7");
    EXPECT_FALSE(answer(u"CancelPaymentByPaymentCard", number));
    EXPECT_EQ(lastError().text, "Error: Failed to process parameter {Invoice number}. Expected type {string}.");
}

// With RefundInsteadOfCancel set, a cancel goes to ServiceRefund instead of Void. It uses the RRN
// slot (4 in the default form, 5 in the merchant form) and the amount: 10.0 becomes 1000 and i4 3
// becomes 300. Slot 3 still receives the answer's invoice, 321.
TEST_F(CardOperations, CancelIsARefundWhenTheDeviceSaysSo) {
    setBool("RefundInsteadOfCancel", true);
    device = open();
    service().clearRequests();
    // The receipt number is not read: letters give no 108.
    auto params = values();
    params.text(device).empty().r8(10.0).text("abc").text("400000000321").empty().empty();
    ASSERT_TRUE(answer(u"CancelPaymentByPaymentCard", params));
    EXPECT_EQ(paths(), std::vector<std::string>{kRefund});
    EXPECT_EQ(bodyOf(kRefund),
              R"({"Connection":)" + kTerminal + R"(,"Amount":1000,"RRN":"400000000321","SubMerchant":""})");
    EXPECT_EQ(textOf(params[3]), "321");

    service().clearRequests();
    auto withMerchant = values();
    withMerchant.text(device).i4(5).i4(3).text("slot3").text("slot4").text("R-1").empty().empty();
    ASSERT_TRUE(answer(u"CancelPaymentByPaymentCard", withMerchant));
    EXPECT_EQ(bodyOf(kRefund), R"({"Connection":)" + kTerminal + R"(,"Amount":300,"RRN":"R-1","SubMerchant":""})");
}

// Methods listed with their parameter counts pass the device guard, then return false without
// touching the last error or slots 3 onward. A device that is not open still gives 120, which
// shows the guard runs before the refusal.
TEST_F(CardOperations, OperationsNotCarriedOutAnswerFalseAfterTheGuard) {
    const struct {
        const char* method;
        size_t count;
        bool merchant;
    } cases[] = {
        {"AuthorisationByPaymentCard", 8, false},
        {"AuthorisationByPaymentCard", 8, true},
        {"AuthConfirmationByPaymentCard", 8, false},
        {"AuthConfirmationByPaymentCard", 8, true},
        {"CancelAuthorisationByPaymentCard", 8, false},
        {"CancelAuthorisationByPaymentCard", 8, true},
        {"CashWithdrawal", 8, false},
        {"PayElectronicCertificate", 11, false},
        {"ReturnElectronicCertificate", 11, false},
        {"PayByPaymentCardWithCashWithdrawal", 9, false},
        {"GetCardParametrs", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.merchant ? " merchant" : ""));
        presetLastError();
        // The preset error is copied so that an unchanged text proves the call set no error of its
        // own.
        const auto before = lastError();
        auto params = values();
        params.text(device);
        if (c.merchant)
            params.i4(1);
        else
            params.text("slot1");
        params.r8(1.0);
        for (size_t i = 3; i < c.count; ++i) params.text("slot" + std::to_string(i));
        EXPECT_FALSE(answer(harness::toWide(c.method), params));
        EXPECT_EQ(lastError().text, before.text);
        expectUntouched(params, 3, c.count - 1);

        auto notOpen = values();
        notOpen.text("nobody").text("slot1").r8(1.0);
        for (size_t i = 3; i < c.count; ++i) notOpen.text("slot" + std::to_string(i));
        EXPECT_FALSE(answer(harness::toWide(c.method), notOpen));
        EXPECT_EQ(lastError().code, 120);
    }
    EXPECT_TRUE(paths().empty());
}

// A successful purchase, so that the properties hold something to keep or
// to lose.
void succeed(CardOperations& test) {
    test.script(kPurchase, OperationAnswer{}.json());
    auto params = test.defaultForm(hundred);
    ASSERT_TRUE(test.answer(u"PayByPaymentCard", params));
    ASSERT_EQ(test.property(u"RRN"), "400000000321");
}

// These are the values the default answer leaves after succeed. Each failure test compares against
// them to show the earlier operation's properties survived.
void expectPreviousOperation(CardOperations& test) {
    EXPECT_EQ(test.property(u"RRN"), "400000000321");
    EXPECT_EQ(test.property(u"InvoiceNumber"), "321");
    EXPECT_EQ(test.property(u"AuthCode"), "AUTH42");
    EXPECT_EQ(test.property(u"Response"), OperationAnswer{}.json());
}

// Answers that arrived but could not be used fail the call while the properties keep the previous
// purchase. null gives 122, and an array or a text ErrorCode gives 123. A refusal's ErrorCode
// 4294967295 is read as a 32-bit -1, and its description becomes the error text. Its RRN never
// reaches the properties.
TEST_F(CardOperations, AnswersTheServiceGaveFailWithoutTouchingTheProperties) {
    OperationAnswer refusal;
    refusal.success = false;
    refusal.errorCode = 4294967295u;
    refusal.errorDescription = "Карта заблокована";
    refusal.text["RRN"] = "should not show";
    const struct {
        const char* name;
        std::string body;
        int32_t code;
        std::string text;
    } cases[] = {
        {"JSON null", "null", 122, "Error: Cannot parse json."},
        {"array", "[]", 123, "Error: Json has no data."},
        {"ErrorCode as text", R"({"ErrorCode":"5"})", 123, "Error: Json has no data."},
        {"Success false", refusal.json(), -1, "Error: Карта заблокована"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        succeed(*this);
        script(kPurchase, c.body);
        auto params = defaultForm(hundred);
        EXPECT_FALSE(answer(u"PayByPaymentCard", params));
        EXPECT_EQ(lastError().code, c.code);
        EXPECT_EQ(lastError().text, c.text);
        expectUntouched(params, 3, 7);
        EXPECT_EQ(textOf(params[1]), "slot1");
        expectPreviousOperation(*this);
    }
}

// An HTTP 500 with an empty reason gives code 0, with the status's standard phrase as the text. It
// clears every operation field to empty, InvoiceNumber to "0", but Response keeps the last JSON.
TEST_F(CardOperations, RefusedExchangeClearsTheOperationFieldsButNotResponse) {
    succeed(*this);
    standin::Answer failing;
    failing.status = 500;
    failing.reason = "";
    failing.body = OperationAnswer{}.json();
    script(kPurchase, failing);
    auto params = defaultForm(hundred);
    EXPECT_FALSE(answer(u"PayByPaymentCard", params));
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(lastError().text, "Error: Internal Server Error");
    expectUntouched(params, 3, 7);
    for (const char16_t* name : {u"AuthCode", u"BankAcquirer", u"Date", u"Time", u"IssuerName", u"MerchantId",
                                 u"OperationType", u"Pan", u"PaymentSystem", u"RRN", u"SignVerif", u"TerminalId"})
        EXPECT_EQ(property(name), "") << harness::toUtf8(name);
    EXPECT_EQ(property(u"InvoiceNumber"), "0");
    EXPECT_EQ(property(u"Response"), OperationAnswer{}.json());

    succeed(*this);
    // With the service stopped the connection is refused. The code and text expected are
    // Boost.Asio's connection_refused, so the check holds on any system language. The operation
    // fields are again cleared while Response stays.
    stopService();
    auto down = defaultForm(hundred);
    EXPECT_FALSE(answer(u"PayByPaymentCard", down));
    // The system's own code and text (in its language on Windows).
    const boost::system::error_code refused = boost::asio::error::connection_refused;
    EXPECT_EQ(lastError().code, refused.value());
    EXPECT_EQ(lastError().text, "Error: " + refused.message());
    expectUntouched(down, 3, 7);
    EXPECT_EQ(property(u"RRN"), "");
    EXPECT_EQ(property(u"Response"), OperationAnswer{}.json());
}

// Open, Settlement and EmergencyReversal report their failures through the
// last error alone: the properties go on showing the last card operation,
// even after an exchange refused at the HTTP level.
TEST_F(CardOperations, FailuresOfTheOtherServiceMethodsLeaveTheResultPropertiesAlone) {
    // Both report settings are set so that Settlement sends PrintBatchTotals and Settlement. Each
    // row refuses just one of the listed paths.
    setBool("PrintXReport", true);
    setBool("PrintZReport", true);
    device = open();

    standin::Answer refused;
    refused.status = 503;
    refused.reason = "Service Unavailable";
    const std::string posInfoRefusal =
        R"({"ErrorCode":7,"ErrorDescription":"busy","LastResult":0,"LastStatMsgCode":0,)"
        R"("LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,"Success":false,)"
        R"("TerminalInfo":{"Model":"","ProfileId":"X","SoftwareVersion":"","Vendor":"","Acquirers":[]}})";
    const std::string receiptRefusal = receiptAnswer("", false, 7, "busy");
    const struct {
        const char* method;
        bool slip;  // Settlement's second parameter
        std::string path;
        std::string refusal;  // an answer with Success false
    } calls[] = {
        {"Open", false, "/POSWCF/v1/RequestPOSInfo", posInfoRefusal},
        {"Settlement", true, "/api/v2/PrintBatchTotals", receiptRefusal},
        {"Settlement", true, "/api/v2/Settlement", receiptRefusal},
        {"EmergencyReversal", false, "/api/v2/RequestCurrentReceipt", receiptRefusal},
    };
    const char16_t* const names[] = {
        u"AuthCode",   u"BankAcquirer", u"Date",          u"Time", u"InvoiceNumber", u"IssuerName", u"MerchantId",
        u"OperationType", u"Pan",       u"PaymentSystem", u"RRN",  u"SignVerif",     u"TerminalId", u"Response"};
    for (const auto& call : calls) {
        for (const bool httpRefusal : {true, false}) {
            SCOPED_TRACE(call.method + (" " + call.path) + (httpRefusal ? " refused status" : " Success false"));
            service().clearScripts();
            succeed(*this);
            std::map<std::u16string, std::string> before;
            for (const char16_t* name : names) {
                before[name] = property(name);
                // Each property must hold something before the failing call, or the unchanged
                // check below would prove nothing.
                ASSERT_FALSE(before[name].empty()) << harness::toUtf8(name);
            }

            script(call.path, httpRefusal ? refused : standin::jsonAnswer(call.refusal));
            auto params = values();
            params.text(device);
            if (call.slip) params.text("slot1");
            EXPECT_FALSE(answer(harness::toWide(call.method), params));
            // A refused HTTP status reports code 0. A Success false answer reports its own
            // ErrorCode, 7.
            EXPECT_EQ(lastError().code, httpRefusal ? 0 : 7);
            for (const char16_t* name : names) EXPECT_EQ(property(name), before[name]) << harness::toUtf8(name);
        }
    }
}

// A 204 with no body, a cut-off JSON text, or a refusal without a Transaction member each make the
// call raise instead of returning false. The first two are only checked to be non-empty. The
// third's report is "out of range". The last error stays at 121 and the properties keep the
// previous purchase.
TEST_F(CardOperations, AnswerNotJsonOrShortOfAKeyEndsInTheFrame) {
    OperationAnswer noTransaction;
    noTransaction.success = false;
    noTransaction.errorCode = 5;
    noTransaction.withTransaction = false;
    standin::Answer noContent;
    noContent.status = 204;
    noContent.reason = "No Content";
    const struct {
        const char* name;
        standin::Answer answer;
        const char* report;  // empty: the parser's own text
    } cases[] = {
        {"204 without body", noContent, ""},
        {"truncated", standin::jsonAnswer("{\"ErrorCode\":0,"), ""},
        {"refusal without Transaction", standin::jsonAnswer(noTransaction.json()), "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        succeed(*this);
        presetLastError();
        script(kPurchase, c.answer);
        auto params = defaultForm(hundred);
        const std::string report = raises(u"PayByPaymentCard", params);
        EXPECT_FALSE(report.empty());
        // An empty report in the table means any text the parser gives is accepted.
        if (*c.report != '\0') EXPECT_EQ(report, c.report);
        EXPECT_EQ(lastError().code, 121) << "the service's error does not reach the last error";
        expectUntouched(params, 3, 7);
        expectPreviousOperation(*this);
    }
}

// The parser is strict: invalid UTF-8 and nesting deeper than 32 levels end
// the call with the parser's exception even where the reader would never
// look, here in a member no record names, of an answer the service refused.
TEST_F(CardOperations, AnswerTheParserRejectsEndsInTheFrame) {
    OperationAnswer refusal;
    refusal.success = false;
    refusal.errorCode = 5;
    const std::string refused = refusal.json();
    // The Extra member is put first in the refusal's object, so the parser meets it before
    // anything the reader would look at.
    auto withExtra = [&](const std::string& extra) { return R"({"Extra":)" + extra + "," + refused.substr(1); };
    const struct {
        const char* name;
        std::string body;
        bool rejected;
    } cases[] = {
        {"invalid UTF-8", withExtra("\"\xC3\x28\""), true},
        {"33 levels", withExtra(std::string(32, '[') + std::string(32, ']')), true},
        {"32 levels", withExtra(std::string(31, '[') + std::string(31, ']')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        succeed(*this);
        presetLastError();
        script(kPurchase, c.body);
        auto params = defaultForm(hundred);
        if (!c.rejected) {
            EXPECT_FALSE(answer(u"PayByPaymentCard", params));
            EXPECT_EQ(lastError().code, 5) << "the service's refusal, read as usual";
            continue;
        }
        std::string parserText;
        try {
            // The expected report is whatever boost::json::parse throws on the same body, so the
            // test matches the library's exact text.
            boost::json::parse(c.body);
        } catch (const boost::system::system_error& e) {
            parserText = e.what();
        }
        ASSERT_FALSE(parserText.empty());
        EXPECT_EQ(raises(u"PayByPaymentCard", params), parserText);
        EXPECT_EQ(lastError().code, 121);
        expectUntouched(params, 3, 7);
        expectPreviousOperation(*this);
    }
}

// With DisconnectAfterRequest set, a successful operation is followed by DisconnectDevice, with
// the terminal connection as its body. A 500 on the disconnect still leaves the operation
// successful. A failed operation sends no disconnect, and Open never sends one.
TEST_F(CardOperations, DisconnectFollowsASuccessfulOperationWhenAsked) {
    setBool("DisconnectAfterRequest", true);
    device = open();
    EXPECT_EQ(paths(), std::vector<std::string>{"/POSWCF/v1/RequestPOSInfo"}) << "Open never disconnects";
    service().clearRequests();

    auto params = defaultForm(hundred);
    ASSERT_TRUE(answer(u"PayByPaymentCard", params));
    EXPECT_EQ(paths(), (std::vector<std::string>{kPurchase, kDisconnect}));
    EXPECT_EQ(bodyOf(kDisconnect), kTerminal);

    // Whatever the disconnect meets, the operation stands.
    service().clearRequests();
    standin::Answer broken;
    broken.status = 500;
    script(kDisconnect, broken);
    auto again = defaultForm(hundred);
    EXPECT_TRUE(answer(u"PayByPaymentCard", again));
    EXPECT_EQ(textOf(again[3]), "321");

    // A failed operation sends none.
    service().clearRequests();
    script(kPurchase, "null");
    auto failing = defaultForm(hundred);
    EXPECT_FALSE(answer(u"PayByPaymentCard", failing));
    EXPECT_EQ(paths(), std::vector<std::string>{kPurchase});
}

}  // namespace
}  // namespace ops

// A whole working day of one terminal, the way a configuration drives it:
// settings, Open, payments in both forms, a refund, cancellations, the
// settlement and Close, with what the service received at each step.
#include <gtest/gtest.h>

#include "OperationsFixture.h"

using harness::textOf;

namespace ops {
namespace {

using Session = Operations;

// RemoteWorker adds a Worker member to the terminal's Connection object; the settings are made
// before Open, which reads them.
TEST_F(Session, WorkingDay) {
    setText("TerminalHost", "10.0.0.7");
    setInt("TerminalPort", 2001);
    setText("RemoteWorker", "kasa-1");
    setText("Server", "127.0.0.1");
    setInt("Port", servicePort());
    setText("Login", "pos");
    setText("Password", "пароль");
    setBool("PrintXReport", true);
    setBool("PrintZReport", true);
    setBool("PrintShortSlip", false);
    const std::string terminal = R"({"DestinationAddress":"10.0.0.7","Port":2001,"Worker":"kasa-1"})";

    auto openParams = values();
    openParams.empty();
    // The localized method name opens the device just as Open does, and the device ID comes back
    // in slot 0.
    ASSERT_TRUE(answer(u"Подключить", openParams));
    const std::string device = textOf(openParams[0]);
    EXPECT_EQ(device, "T0000001");
    // Open's body names the host IP rather than DestinationAddress.
    EXPECT_EQ(requests().back().body, R"({"IP":"10.0.0.7","Port":2001,"Worker":"kasa-1"})");

    // The stand-in's own answers: a terminal that approves everything.
    auto pay = values();
    // 100.0 is sent as 10000, in hundredths; with no MerchantId set, 1 is sent; the answer fills
    // slots 1 and 3 to 6.
    pay.text(device).empty().r8(100.0).empty().empty().empty().empty();
    ASSERT_TRUE(answer(u"PayByPaymentCard", pay));
    EXPECT_EQ(requests().back().body, R"({"Connection":)" + terminal +
                                          R"(,"Amount":10000,"AddAmount":0,"MerchantId":1,"SubMerchant":""})");
    EXPECT_EQ(textOf(pay[1]), "************1234");
    EXPECT_EQ(textOf(pay[3]), "123");
    const std::string rrn = textOf(pay[4]);
    EXPECT_EQ(rrn, "412345678901");
    EXPECT_EQ(textOf(pay[5]), "A1B2C3");
    EXPECT_NE(textOf(pay[6]).find("ЧЕК N: 000123"), std::string::npos) << "the terminal's receipt";

    auto payWithMerchant = values();
    // Here the merchant ID 2 and the amount 15 come as integers, giving 1500 in the body, and the
    // answer fields sit one slot later.
    payWithMerchant.text(device).i4(2).i4(15).empty().empty().empty().empty().empty();
    ASSERT_TRUE(answer(u"ОплатитьПлатежнойКартой", payWithMerchant));
    EXPECT_EQ(requests().back().body, R"({"Connection":)" + terminal +
                                          R"(,"Amount":1500,"AddAmount":0,"MerchantId":2,"SubMerchant":""})");
    EXPECT_EQ(textOf(payWithMerchant[3]), "************1234");

    auto refund = values();
    // 40.5 becomes 4050; the payment's RRN from slot 4 is carried into the refund.
    refund.text(device).empty().r8(40.5).empty().text(rrn).empty().empty();
    ASSERT_TRUE(answer(u"ReturnPaymentByPaymentCard", refund));
    EXPECT_EQ(requests().back().target, "/api/v2/ServiceRefund");
    EXPECT_EQ(requests().back().body,
              R"({"Connection":)" + terminal + R"(,"Amount":4050,"RRN":"412345678901","SubMerchant":""})");
    EXPECT_EQ(property(u"OperationType"), "Возврат");

    auto cancel = values();
    // The "123" in slot 3 goes to the Void as the unquoted InvoiceNumber 123.
    cancel.text(device).empty().r8(15.0).text("123").empty().empty().empty();
    ASSERT_TRUE(answer(u"CancelPaymentByPaymentCard", cancel));
    EXPECT_EQ(requests().back().target, "/api/v2/Void");
    EXPECT_EQ(requests().back().body, R"({"Connection":)" + terminal + R"(,"InvoiceNumber":123})");
    EXPECT_EQ(property(u"OperationType"), "Отмена");

    // Cancelling as a refund takes a new Open: the device keeps its snapshot.
    setBool("RefundInsteadOfCancel", true);
    auto reopen = values();
    reopen.empty();
    ASSERT_TRUE(answer(u"Open", reopen));
    auto cancelAsRefund = values();
    cancelAsRefund.text(device).empty().r8(15.0).text("123").text(rrn).empty().empty();
    // With the new snapshot, the cancel goes to ServiceRefund, and the reopen adds a second POS
    // information request to the expected list.
    ASSERT_TRUE(answer(u"CancelPaymentByPaymentCard", cancelAsRefund));
    EXPECT_EQ(requests().back().target, "/api/v2/ServiceRefund");

    auto settle = values();
    settle.text(device).empty();
    // This call accounts for the PrintBatchTotals and Settlement requests, and its report comes
    // back in slot 1.
    ASSERT_TRUE(answer(u"ИтогиДняПоКартам", settle));
    EXPECT_NE(textOf(settle[1]).find("СВЕРКА ИТОГОВ"), std::string::npos);

    auto close = values();
    close.text(device);
    // No disconnect follows, because DisconnectAfterRequest was never set.
    ASSERT_TRUE(answer(u"Close", close));

    std::vector<std::string> expected = {
        "/POSWCF/v1/RequestPOSInfo", "/api/v2/Purchase", "/api/v2/Purchase", "/api/v2/ServiceRefund",
        "/api/v2/Void", "/POSWCF/v1/RequestPOSInfo", "/api/v2/ServiceRefund", "/api/v2/PrintBatchTotals",
        "/api/v2/Settlement"};
    EXPECT_EQ(paths(), expected);
    // Every request, the POS information ones included, must carry the same fixed Authorization
    // value; when a header repeats, the last one counts.
    for (const auto& request : requests()) {
        bool authorised = false;
        for (const auto& [name, value] : request.fields)
            if (name == "Authorization") authorised = value == "Basic cG9zOtC/0LDRgNC+0LvRjA==";
        EXPECT_TRUE(authorised) << request.target;
    }
    // Code 0 shows that no step of the day left an error.
    EXPECT_EQ(lastError().code, 0) << "a day without an error";
}

}  // namespace
}  // namespace ops

// The common second half of the card operations: one exchange with the
// integration service, and what a successful answer leaves in the driver
// and in the method's outputs.
#include <string>
#include <utility>

#include "ServiceCall.h"

void Balvenor::clearLastOperation() {
    AuthCode.clear();
    BankAcquirer.clear();
    Date.clear();
    Time.clear();
    InvoiceNumber = 0;
    IssuerName.clear();
    MerchantId.clear();
    OperationType.clear();
    Pan.clear();
    PaymentSystem.clear();
    RRN.clear();
    SignVerif.clear();
    TerminalId.clear();
}

variant_t Balvenor::sendCommandToKorvanePOSService(
    const DeviceSettings& device, std::string target, std::string body,
    variant_t& cardNumber, variant_t& receiptNumber, variant_t& rrn,
    variant_t& authCode, variant_t& slip) {
    const ServiceReply reply = callService(device, target.c_str(), std::move(body));
    // Only a refused exchange empties the properties: an operation whose
    // outcome is unknown must not go on showing the previous one. An answer
    // the service did give leaves them as they were until it succeeds.
    if (!reply.accepted) clearLastOperation();
    const auto answer = readServiceAnswer<OperationResult>(*this, reply);
    if (!answer) return false;

    const Transaction& transaction = answer->Transaction;
    Response = utf8ToWide(reply.body);
    AuthCode = utf8ToWide(transaction.AuthCode);
    authCode = transaction.AuthCode;
    BankAcquirer = utf8ToWide(transaction.BankAcquirer);
    Date = utf8ToWide(transaction.Date);
    Time = utf8ToWide(transaction.Time);
    InvoiceNumber = transaction.InvoiceNumber;
    receiptNumber = std::to_string(transaction.InvoiceNumber);
    IssuerName = utf8ToWide(transaction.IssuerName);
    OperationType = utf8ToWide(transaction.OperationType);
    Pan = utf8ToWide(transaction.Pan);
    cardNumber = transaction.Pan;
    PaymentSystem = utf8ToWide(transaction.PaymentSystem);
    RRN = utf8ToWide(transaction.RRN);
    rrn = transaction.RRN;
    MerchantId = utf8ToWide(transaction.MerchantId);
    SignVerif = utf8ToWide(transaction.SignVerif);
    TerminalId = utf8ToWide(transaction.TerminalId);

    slip = answer->Receipt;
    if (device.PrintShortSlip) {
        // The operation stands at the terminal whatever happens to its short
        // slip: one that cannot be built (memory included) leaves the
        // terminal's receipt, never a failed call for money already taken.
        try {
            std::string shortSlip =
                createShortSlip(*answer, wideToUtf8(device.SlipTable), device.CheckWidth);
            if (!shortSlip.empty()) slip = std::move(shortSlip);
        } catch (...) {
            // the receipt stays the slip
        }
    }
    if (device.DisconnectAfterRequest) disconnectDevice(device);
    return true;
}

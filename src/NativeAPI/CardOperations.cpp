// The card methods: payment, refund and cancellation carried out through the
// integration service, and the methods the driver registers but does not
// carry out. Each payment method picks its form from the type of its second
// argument before anything else, then works on a copy of the open device's
// record.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "ServiceCall.h"

namespace {

// The three outcomes of formOf; None sends the method to its own no-handler error instead of any
// request.
enum class Form { Merchant, DefaultMerchant, None };

// An integer is a merchant number; nothing or a text leaves the merchant to
// the device and makes the second slot the card number's output.
Form formOf(const variant_t& second) {
    // Only an int32_t counts as a merchant number, so a merchant given as a double does not pick
    // the merchant form.
    if (std::holds_alternative<int32_t>(second)) return Form::Merchant;
    if (std::holds_alternative<std::monostate>(second) ||
        std::holds_alternative<std::string>(second))
        return Form::DefaultMerchant;
    // Any other alternative, such as a double or a bool, matches no form, and the caller answers
    // with noFormFor.
    return Form::None;
}

// Turns a request record into the compact JSON text sent as the body; boost::json::value_from
// needs a conversion for Record visible at this point.
template <class Record>
std::string bodyOf(const Record& request) {
    return boost::json::serialize(boost::json::value_from(request));
}

// The amount in hundredths. The product is rounded, not the decimal amount,
// halves away from zero (0.285 gives 28: the product is 28.4999...). A double
// whose hundredths are not a 64-bit integer (infinite, not a number, or too
// large) gives nothing: no garbage amount may reach the terminal.
std::optional<int64_t> hundredthsOf(const variant_t& amount) {
    // Rounding the product matters: a product just below an integer, such as 1998.9999999999998,
    // becomes 1999 here, where a plain cast would give 1998.
    if (const double* units = std::get_if<double>(&amount)) {
        const double hundredths = std::round(*units * 100.0);
        // 2^63 is exact as a double; NaN fails both comparisons.
        if (!(hundredths >= -9223372036854775808.0 &&
              hundredths < 9223372036854775808.0))
            return std::nullopt;
        // The range check above makes this conversion defined for every value that reaches it.
        return static_cast<int64_t>(hundredths);
    }
    // Widened before multiplying, so even 2147483647 gives 214748364700 without overflow.
    if (const int32_t* units = std::get_if<int32_t>(&amount))
        return int64_t{*units} * 100;
    // Nothing, a text or any other alternative gives no amount; the caller turns that into the
    // type error.
    return std::nullopt;
}

// Reads a receipt number the way a base-10 text-to-integer conversion does:
// leading white space, an optional sign, then the digits up to the first
// other character. Nothing when there is no digit or the value leaves the
// signed 64-bit range.
std::optional<int64_t> receiptNumberOf(const std::string& text) {
    // The white space of the "C" locale, whatever locale the platform set.
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    // An empty text, or one made only of white space, has no digits and gives nothing.
    if (at == std::string::npos) return std::nullopt;
    // Collects only the sign and the digits, because std::from_chars accepts neither leading white
    // space nor a '+' sign.
    std::string number;
    // A '+' is skipped and a '-' is kept; either sign counts only if digits follow it.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-') number += '-';
        ++at;
    }
    // The digit run starts here; "-", "+x" or "abc" end with an empty run.
    const size_t digitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // No digits means no number, even when a sign was read.
    if (at == digitsFrom) return std::nullopt;
    // Example: " -42abc" gives "-42" here and then -42; everything after the first non-digit is
    // ignored.
    number.append(text, digitsFrom, at - digitsFrom);
    int64_t value = 0;
    // A run beyond the signed 64-bit range, such as "9223372036854775808", makes std::from_chars
    // report an error instead of wrapping.
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), value);
    // The number is taken only when the whole collected text was read and lies in range.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

}  // namespace

// Uses the same constant as both the error code and the message, with the common error prefix; the
// method answers false.
variant_t Balvenor::noFormFor(int32_t code) {
    setError(static_cast<uint32_t>(code), getMessage(languageCode, code),
             kMessageError);
    return false;
}

// ---- dispatch -------------------------------------------------------------

variant_t Balvenor::payByPaymentCard(variant_t& deviceId, variant_t& p1,
                                     variant_t& p2, variant_t& p3,
                                     variant_t& p4, variant_t& p5,
                                     variant_t& p6, variant_t& p7) {
    // The form is chosen before the device is checked, so a second argument of a wrong type gives
    // the no-handler error even for a device that is not open.
    switch (formOf(p1)) {
        case Form::Merchant:
            return payByPaymentCardWithMerchant(deviceId, p1, p2, p3, p4, p5, p6, p7);
        case Form::DefaultMerchant:
            // In this form p1 is the card number's output slot and p7 is not passed on.
            return payByPaymentCardDefaultMerchant(deviceId, p1, p2, p3, p4, p5, p6);
        case Form::None:
            break;
    }
    // Reached only for a second argument that matches no form.
    return noFormFor(kMessageNoPayHandler);
}

variant_t Balvenor::returnPaymentByPaymentCard(variant_t& deviceId,
                                               variant_t& p1, variant_t& p2,
                                               variant_t& p3, variant_t& p4,
                                               variant_t& p5, variant_t& p6,
                                               variant_t& p7) {
    // Dispatches the same way as payment, but with the refund forms and the refund's own
    // no-handler message.
    switch (formOf(p1)) {
        case Form::Merchant:
            return returnPaymentWithMerchant(deviceId, p1, p2, p3, p4, p5, p6, p7);
        case Form::DefaultMerchant:
            return returnPaymentDefaultMerchant(deviceId, p1, p2, p3, p4, p5, p6);
        case Form::None:
            break;
    }
    return noFormFor(kMessageNoReturnHandler);
}

variant_t Balvenor::cancelPaymentByPaymentCard(variant_t& deviceId,
                                               variant_t& p1, variant_t& p2,
                                               variant_t& p3, variant_t& p4,
                                               variant_t& p5, variant_t& p6,
                                               variant_t& p7) {
    // Dispatches the same way as payment; the cancellation forms decide for themselves between a
    // void and a refund.
    switch (formOf(p1)) {
        case Form::Merchant:
            return cancelPaymentWithMerchant(deviceId, p1, p2, p3, p4, p5, p6, p7);
        case Form::DefaultMerchant:
            return cancelPaymentDefaultMerchant(deviceId, p1, p2, p3, p4, p5, p6);
        case Form::None:
            break;
    }
    return noFormFor(kMessageNoCancelHandler);
}

// The preauthorisation family dispatches like the payments, then only
// guards the device: the terminal does not offer these operations.
variant_t Balvenor::dispatchPreauthorisation(variant_t& deviceId, variant_t& p1,
                                             int32_t noHandlerMessage) {
    // All three preauthorisation methods share this dispatch and differ only in their no-handler
    // message.
    switch (formOf(p1)) {
        case Form::Merchant:
            // The merchant number is accepted here but never read.
            return unsupportedPreauthorisationWithMerchant(deviceId, p1);
        case Form::DefaultMerchant:
            return unsupportedPreauthorisation(deviceId);
        case Form::None:
            break;
    }
    return noFormFor(noHandlerMessage);
}

variant_t Balvenor::authorisationByPaymentCard(variant_t& deviceId,
                                               variant_t& p1, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&) {
    // Every parameter after p1 is ignored.
    return dispatchPreauthorisation(deviceId, p1, kMessageNoAuthorisationHandler);
}

variant_t Balvenor::authConfirmationByPaymentCard(variant_t& deviceId,
                                                  variant_t& p1, variant_t&,
                                                  variant_t&, variant_t&,
                                                  variant_t&, variant_t&,
                                                  variant_t&) {
    // Same dispatch; only the no-handler message differs.
    return dispatchPreauthorisation(deviceId, p1, kMessageNoAuthConfirmationHandler);
}

variant_t Balvenor::cancelAuthorisationByPaymentCard(variant_t& deviceId,
                                                     variant_t& p1, variant_t&,
                                                     variant_t&, variant_t&,
                                                     variant_t&, variant_t&,
                                                     variant_t&) {
    // Same dispatch; only the no-handler message differs.
    return dispatchPreauthorisation(deviceId, p1, kMessageNoCancelAuthorisationHandler);
}

// ---- forms ----------------------------------------------------------------
// Merchant form:         device, merchant, amount, card, receipt, RRN, auth, slip
// Default-merchant form: device, card, amount, receipt, RRN, auth, slip

variant_t Balvenor::payByPaymentCardWithMerchant(
    variant_t& deviceId, variant_t& merchantId, variant_t& amount,
    variant_t& cardNumber, variant_t& receiptNumber, variant_t& rrn,
    variant_t& authCode, variant_t& slip) {
    // The request is built from a copy of the open device's record rather than from the entry in
    // OpenDevices; an empty result means the guard has already set the last error.
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    // This std::get cannot throw, because formOf chose the merchant form only for an int32_t.
    return purchase(*device, std::get<int32_t>(merchantId), amount, cardNumber,
                    receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::payByPaymentCardDefaultMerchant(
    variant_t& deviceId, variant_t& cardNumber, variant_t& amount,
    variant_t& receiptNumber, variant_t& rrn, variant_t& authCode,
    variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    // The merchant comes from the device's own settings instead of an argument.
    return purchase(*device, device->MerchantId, amount, cardNumber,
                    receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::returnPaymentWithMerchant(
    variant_t& deviceId, variant_t& merchantId, variant_t& amount,
    variant_t& cardNumber, variant_t& receiptNumber, variant_t& rrn,
    variant_t& authCode, variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    return sendServiceRefund(*device, std::get<int32_t>(merchantId), amount,
                             cardNumber, receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::returnPaymentDefaultMerchant(
    variant_t& deviceId, variant_t& cardNumber, variant_t& amount,
    variant_t& receiptNumber, variant_t& rrn, variant_t& authCode,
    variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    return sendServiceRefund(*device, device->MerchantId, amount, cardNumber,
                             receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::cancelPaymentWithMerchant(
    variant_t& deviceId, variant_t& merchantId, variant_t& amount,
    variant_t& cardNumber, variant_t& receiptNumber, variant_t& rrn,
    variant_t& authCode, variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    // This merchant is passed on, but neither the refund nor the void request reads it.
    const int32_t merchant = std::get<int32_t>(merchantId);
    // With this device setting a cancellation goes out as a refund, which then needs the RRN as a
    // text; otherwise it is a void, which needs the receipt number.
    if (device->RefundInsteadOfCancel)
        return sendServiceRefund(*device, merchant, amount, cardNumber,
                                 receiptNumber, rrn, authCode, slip);
    return voidOperation(*device, merchant, amount, cardNumber, receiptNumber,
                         rrn, authCode, slip);
}

variant_t Balvenor::cancelPaymentDefaultMerchant(
    variant_t& deviceId, variant_t& cardNumber, variant_t& amount,
    variant_t& receiptNumber, variant_t& rrn, variant_t& authCode,
    variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    // Same choice as in the merchant form, using the device's merchant.
    if (device->RefundInsteadOfCancel)
        return sendServiceRefund(*device, device->MerchantId, amount,
                                 cardNumber, receiptNumber, rrn, authCode, slip);
    return voidOperation(*device, device->MerchantId, amount, cardNumber,
                         receiptNumber, rrn, authCode, slip);
}

// ---- requests -------------------------------------------------------------

std::optional<int64_t> Balvenor::amountInHundredths(variant_t& amount) {
    // hundredthsOf fails only for a value that is not an int32_t, so the integer check below
    // always sets error 121; an out-of-range double is reported as a type error too.
    const auto hundredths = hundredthsOf(amount);
    // The type error names an integer, as it does for any other amount the
    // driver cannot send.
    if (!hundredths) checkParamIsInt(getMessage(languageCode, kMessageAmount), amount);
    return hundredths;
}

variant_t Balvenor::purchase(const DeviceSettings& device, int32_t merchantId,
                             variant_t& amount, variant_t& cardNumber,
                             variant_t& receiptNumber, variant_t& rrn,
                             variant_t& authCode, variant_t& slip) {
    // The connection is filled in first; nothing is sent unless the amount converts.
    PurchaseRequest request;
    request.Connection = connectionOf(device);
    const auto hundredths = amountInHundredths(amount);
    // A bad amount stops here, before any exchange with the service.
    if (!hundredths) return false;
    request.Amount = *hundredths;
    // The extra amount and the face-pay flag are always zero and false in a purchase.
    request.AddAmount = 0;
    request.FacePay = false;
    // A negative merchant setting goes out as its unsigned 32-bit value.
    request.MerchantId = static_cast<uint32_t>(merchantId);
    // Only a successful exchange writes the output slots; on failure they stay as the caller
    // passed them.
    return sendCommandToKorvanePOSService(device, servicePath::Purchase,
                                          bodyOf(request), cardNumber,
                                          receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::sendServiceRefund(const DeviceSettings& device,
                                      int32_t /*merchantId*/,
                                      variant_t& amount, variant_t& cardNumber,
                                      variant_t& receiptNumber, variant_t& rrn,
                                      variant_t& authCode, variant_t& slip) {
    // A refund sends only the connection, the amount and the RRN; the merchant is not part of it.
    ServiceRefundRequest request;
    request.Connection = connectionOf(device);
    const auto hundredths = amountInHundredths(amount);
    if (!hundredths) return false;
    // The amount is checked before the RRN, so when both are wrong the last error names the
    // amount; this caption is not translated.
    if (checkParamIsString(u"RRN", rrn)) return false;
    request.Amount = *hundredths;
    // The RRN argument is read here and, being an output slot too, may be overwritten by the
    // service's answer.
    request.RRN = std::get<std::string>(rrn);
    return sendCommandToKorvanePOSService(device, servicePath::ServiceRefund,
                                          bodyOf(request), cardNumber,
                                          receiptNumber, rrn, authCode, slip);
}

variant_t Balvenor::voidOperation(const DeviceSettings& device,
                                  int32_t /*merchantId*/,
                                  variant_t& /*amount*/, variant_t& cardNumber,
                                  variant_t& receiptNumber, variant_t& rrn,
                                  variant_t& authCode, variant_t& slip) {
    // A void sends only the connection and the receipt number; the amount argument is never read.
    VoidRequest request;
    request.Connection = connectionOf(device);
    // The receipt number has to be a text; any other type sets error 121 with the translated
    // caption.
    if (checkParamIsString(getMessage(languageCode, kMessageInvoiceNumber),
                           receiptNumber))
        return false;
    // The argument is known to be a text at this point, so this std::get cannot throw.
    const auto number = receiptNumberOf(std::get<std::string>(receiptNumber));
    // A text such as "abc" or "" lands here and sets its own error instead of the type error.
    if (!number) {
        setError(kMessageInvoiceIncorrect,
                 getMessage(languageCode, kMessageInvoiceIncorrect),
                 kMessageError);
        return false;
    }
    // The parsed value goes out as the invoice number, e.g. " 17" as 17.
    request.InvoiceNumber = *number;
    return sendCommandToKorvanePOSService(device, servicePath::Void,
                                          bodyOf(request), cardNumber,
                                          receiptNumber, rrn, authCode, slip);
}

// ---- not carried out ------------------------------------------------------

variant_t Balvenor::unsupportedPreauthorisationWithMerchant(variant_t& deviceId,
                                                            variant_t&) {
    // The guard's answer is dropped: a device ID that is not a text or not open sets 121 or 120,
    // and the method answers false in every case.
    deviceGuard(deviceId);
    return false;
}

variant_t Balvenor::unsupportedPreauthorisation(variant_t& deviceId) {
    deviceGuard(deviceId);
    return false;
}

variant_t Balvenor::unsupportedOperation(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&) {
    // The overload for methods with eight parameters; only the device ID is looked at.
    deviceGuard(deviceId);
    return false;
}

variant_t Balvenor::unsupportedOperation(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&) {
    // The overload for methods with nine parameters; only the device ID is looked at.
    deviceGuard(deviceId);
    return false;
}

variant_t Balvenor::unsupportedOperation(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&) {
    // The overload for methods with eleven parameters; only the device ID is looked at, and the
    // answer is always false.
    deviceGuard(deviceId);
    return false;
}

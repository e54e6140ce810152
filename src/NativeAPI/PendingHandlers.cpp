// Methods that are registered with their names, parameter counts and
// defaults but are not carried out yet. Each answers false and leaves the
// last error alone; each is replaced here by its real handler, moved to the
// file of its concern, as it is built.
#include "Balvenor.h"

// Nothing is written to deviceId, so the caller's variable keeps whatever it held.
variant_t Balvenor::open(variant_t&) { return false; }

// Like every handler here, it leaves its parameters unnamed and unread.
variant_t Balvenor::close(variant_t&) { return false; }

// deviceTest takes two parameters and writes neither of them.
variant_t Balvenor::deviceTest(variant_t&, variant_t&) { return false; }

// additionalActions serves both the GetAdditionalActions and the DoAdditionalAction names.
variant_t Balvenor::additionalActions(variant_t&) { return false; }

// None of the eight parameters is written, so outputs such as the slip come back as the caller
// passed them.
variant_t Balvenor::payByPaymentCard(variant_t&, variant_t&, variant_t&,
                                     variant_t&, variant_t&, variant_t&,
                                     variant_t&, variant_t&) {
    return false;
}

variant_t Balvenor::returnPaymentByPaymentCard(variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&) {
    return false;
}

variant_t Balvenor::cancelPaymentByPaymentCard(variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&) {
    return false;
}

variant_t Balvenor::authorisationByPaymentCard(variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&) {
    return false;
}

variant_t Balvenor::authConfirmationByPaymentCard(variant_t&, variant_t&,
                                                  variant_t&, variant_t&,
                                                  variant_t&, variant_t&,
                                                  variant_t&, variant_t&) {
    return false;
}

variant_t Balvenor::cancelAuthorisationByPaymentCard(variant_t&, variant_t&,
                                                     variant_t&, variant_t&,
                                                     variant_t&, variant_t&,
                                                     variant_t&, variant_t&) {
    return false;
}

// emergencyReversal takes one parameter.
variant_t Balvenor::emergencyReversal(variant_t&) { return false; }

// Settlement calls this with its second parameter defaulted to empty text when left out.
variant_t Balvenor::settlement(variant_t&, variant_t&) { return false; }

// printSlipOnTerminal is the only handler here that takes no parameter.
variant_t Balvenor::printSlipOnTerminal() { return false; }

// The eight-parameter overload is the one CashWithdrawal selects through Handler<8>.
variant_t Balvenor::unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&) {
    return false;
}

// Selected through Handler<9> by the card payment method that also pays out cash.
variant_t Balvenor::unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&) {
    return false;
}

// Selected through Handler<11> by the two electronic certificate methods.
variant_t Balvenor::unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&) {
    return false;
}

// Seven parameters, of which the registration defaults position 6.
variant_t Balvenor::getCardParametrs(variant_t&, variant_t&, variant_t&,
                                     variant_t&, variant_t&, variant_t&,
                                     variant_t&) {
    return false;
}

// The registration defaults the second parameter to empty text.
variant_t Balvenor::terminalParameters(variant_t&, variant_t&) { return false; }

// Called under SlipTable in both languages, with the second parameter optional.
variant_t Balvenor::slipTable(variant_t&, variant_t&) { return false; }

// EmergencyReversal: cancels the terminal's current operation, whose receipt
// number the driver reads from the terminal's current receipt.
#include <string>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "ServiceCall.h"

variant_t Balvenor::emergencyReversal(variant_t& deviceId) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;

    CurrentReceiptRequest request;
    request.Connection = connectionOf(*device);
    request.PrnFlag = 0;
    // The receipt request is never followed by a disconnect: only the Void
    // applies the device's DisconnectAfterRequest.
    const auto current = readServiceAnswer<CurrentReceiptResult>(
        *this, callService(*device, servicePath::RequestCurrentReceipt,
                           boost::json::serialize(boost::json::value_from(request))));
    if (!current) return false;

    // What the Void answers reaches the caller only through the result
    // properties and the last error; its outputs stay here.
    variant_t amount = int32_t{0};
    variant_t receiptNumber = current->ReceiptNumber;
    variant_t cardNumber = true, rrn = true, authCode = true, slip = true;
    return voidOperation(*device, device->MerchantId, amount, cardNumber,
                         receiptNumber, rrn, authCode, slip);
}

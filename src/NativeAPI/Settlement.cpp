// The close of the shift (X report, then Z report, each only when the device
// asks for it) and the request that makes the service drop its connection
// to the terminal.
#include <string>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "ServiceCall.h"

variant_t Balvenor::settlement(variant_t& deviceId, variant_t& slip) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;

    SettlementRequest request;
    request.Connection = connectionOf(*device);
    request.MerchantId = static_cast<uint32_t>(device->MerchantId);
    const std::string body =
        boost::json::serialize(boost::json::value_from(request));

    // The X report's receipt is not handed back; only its success counts.
    if (device->PrintXReport &&
        !readServiceAnswer<ReceiptResult>(
            *this, callService(*device, servicePath::PrintBatchTotals, body)))
        return false;
    if (device->PrintZReport) {
        const auto zReport = readServiceAnswer<ReceiptResult>(
            *this, callService(*device, servicePath::Settlement, body));
        if (!zReport) return false;
        slip = zReport->Receipt;
    }
    if (device->DisconnectAfterRequest) disconnectDevice(*device);
    return true;
}

void Balvenor::disconnectDevice(const SettingsGroup& device) {
    // The body is the bare terminal object, not one under "Connection".
    callService(device, servicePath::DisconnectDevice,
                boost::json::serialize(boost::json::value_from(connectionOf(device))));
}

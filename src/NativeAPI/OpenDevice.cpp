// Open: asks the integration service which terminal answers at the address
// of the current settings and registers it as a device under the profile
// identifier the terminal reports, with a snapshot of the current settings.
#include <string>
#include <utility>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "ServiceCall.h"

variant_t Balvenor::open(variant_t& deviceId) {
    POSAddress address;
    address.IP = wideToUtf8(CurrentSettings.TerminalHost);
    address.Port = CurrentSettings.TerminalPort;
    address.Worker = wideToUtf8(CurrentSettings.RemoteWorker);
    const auto answer = readServiceAnswer<POSInfoResult>(
        *this, callService(CurrentSettings, servicePath::RequestPOSInfo,
                           boost::json::serialize(boost::json::value_from(address))));
    if (!answer) return false;

    DeviceSettings device;
    static_cast<SettingsGroup&>(device) = CurrentSettings;
    device.CashWithdrawal = CashWithdrawal;
    device.ElectronicCertificates = ElectronicCertificates;
    device.PrintShortSlip = PrintShortSlip;
    device.PrintSlip = PrintSlip;
    const TerminalInfo& terminal = answer->TerminalInfo;
    device.Acquirers = terminal.Acquirers;
    device.Model = terminal.Model;
    device.ProfileId = terminal.ProfileId;
    device.SoftwareVersion = terminal.SoftwareVersion;
    device.Vendor = terminal.Vendor;

    // The same profile opened again replaces the earlier record whole.
    OpenDevices[utf8ToWide(terminal.ProfileId)] = std::move(device);
    deviceId = terminal.ProfileId;
    return true;
}

// One acquiring terminal's settings. SetParameter writes the driver's
// current settings group; Open snapshots it into a DeviceSettings record,
// adds the terminal's own flags and answer, and every later operation on the
// device works from a copy of that record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The part of a device record that SetParameter writes, in record order.
struct SettingsGroup {
    // How the terminal is reached.
    std::u16string TerminalHost;  // IP address or COM port
    int32_t TerminalPort = 2000;
    std::u16string RemoteWorker;  // name of a remote integration service
    // Device options.
    bool PrintXReport = false;
    bool PrintZReport = false;
    bool RefundInsteadOfCancel = false;
    int32_t MerchantId = 1;
    // Additional services; stored and copied, read by no operation.
    bool Cashback = false;
    bool PayByInstallments = false;
    int32_t PayByInstallmentsMaxParts = 2;
    bool PayByParts = false;
    int32_t PayByPartsMaxParts = 2;
    // How the integration service is reached.
    bool UseIntegrationService = true;
    std::u16string Protocol;  // the exchange is always plain HTTP
    std::u16string Login;
    std::u16string Password;
    std::u16string Server;
    int32_t Port = 5000;
    bool DisconnectAfterRequest = false;
    // Slips.
    int32_t CheckWidth = 27;
    bool PrintSlipAsComments = false;
    std::u16string SlipTable;  // short-slip rows as JSON text
};

struct DeviceSettings : SettingsGroup {
    // The driver's flags of the same names at the time of Open.
    bool CashWithdrawal = false;
    bool ElectronicCertificates = false;
    bool PrintShortSlip = true;
    bool PrintSlip = true;
    // What the terminal reported when it was opened, as the service sent it.
    std::vector<std::string> Acquirers;
    std::string Model;
    std::string ProfileId;  // the device ID the record is kept under
    std::string SoftwareVersion;
    std::string Vendor;
};

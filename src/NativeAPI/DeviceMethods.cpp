// The device methods that move no money: the end of a device's use, the
// connection test, and the questions about the driver's and a device's
// options.
#include <sstream>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "Balvenor.h"
#include "MessageTable.h"
#include "TextConversion.h"

std::optional<DeviceSettings> Balvenor::guardedDeviceCopy(variant_t& deviceId) {
    const auto id = deviceGuard(deviceId);
    if (!id) return std::nullopt;
    return OpenDevices.at(*id);
}

variant_t Balvenor::close(variant_t& deviceId) {
    if (checkParamIsString(getMessage(languageCode, kMessageDeviceId), deviceId))
        return false;
    const auto device = OpenDevices.find(utf8ToWide(std::get<std::string>(deviceId)));
    // Closing a device that is not open is no error.
    if (device == OpenDevices.end()) return true;
    // Should the disconnect throw, the device stays registered.
    if (device->second.DisconnectAfterRequest) disconnectDevice(device->second);
    OpenDevices.erase(device);
    return true;
}

// Opens and closes the terminal of the current settings. The method's own
// parameters are left as the caller passed them.
variant_t Balvenor::deviceTest(variant_t&, variant_t&) {
    variant_t scratch = true;
    if (!std::get<bool>(open(scratch))) return false;
    return close(scratch);
}

variant_t Balvenor::additionalActions(variant_t&) { return true; }

// The current setting, not an opened device's snapshot.
variant_t Balvenor::printSlipOnTerminal() { return PrintSlip; }

variant_t Balvenor::getCardParametrs(variant_t& deviceId, variant_t&,
                                     variant_t&, variant_t&, variant_t&,
                                     variant_t&, variant_t&) {
    deviceGuard(deviceId);
    return false;
}

variant_t Balvenor::slipTable(variant_t& deviceId, variant_t& table) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    table = wideToUtf8(device->SlipTable);
    return true;
}

variant_t Balvenor::terminalParameters(variant_t& deviceId,
                                       variant_t& parameters) {
    const auto device = guardedDeviceCopy(deviceId);
    if (!device) return false;
    namespace pt = boost::property_tree;
    auto flag = [](bool on) { return on ? "true" : "false"; };
    pt::ptree document;
    pt::ptree& element = document.add("TerminalParameters", "");
    element.put("<xmlattr>.CashWithdrawal", flag(device->CashWithdrawal));
    element.put("<xmlattr>.ElectronicCertificates",
                flag(device->ElectronicCertificates));
    element.put("<xmlattr>.PrintSlipOnTerminal", flag(device->PrintSlip));
    element.put("<xmlattr>.ShortSlip", flag(device->PrintShortSlip));
    std::ostringstream text;
    pt::write_xml(text, document,
                  pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    parameters = text.str();
    return true;
}

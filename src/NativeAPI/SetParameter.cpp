// SetParameter: the driver's settings, one named value at a time.
#include <array>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <string>
#include <type_traits>
#include <variant>

#include "Balvenor.h"
#include "MessageTable.h"
#include "TextConversion.h"

namespace {

// One accepted name: the field it writes (its type is the type the value
// must hold) and the message that names the setting in error reports.
struct Setting {
    // Compared exactly, letter case included, with the UTF-16 form of the requested name.
    const char16_t* name;
    // The pointer's alternative decides both the type check the value must pass and how it is
    // stored; text fields take the value converted from UTF-8.
    std::variant<std::u16string*, int32_t*, bool*> field;
    // Passed to getMessage with the current languageCode to title the report when the value has
    // the wrong type.
    int32_t sourceMessage;
};

}  // namespace

// Returns false, writing nothing, when the name is not text, is not in the table, the value fails
// its type check or a TerminalHost value is refused; otherwise it writes exactly one field and
// returns true.
variant_t Balvenor::setParameter(variant_t& name, variant_t& value) {
    if (checkParamIsString(u"name", name)) return false;

    // Most entries point into CurrentSettings; EquipmentType, PrintSlip, PrintShortSlip,
    // CashWithdrawal, ElectronicCertificates, LogIsEnabled and LogPath are reached without it.
    SettingsGroup& current = CurrentSettings;
    // Compared in this order; the first equal name wins.
    const std::array<Setting, 29> settings{{
        {u"EquipmentType", &EquipmentType, 402},
        {u"TerminalHost", &current.TerminalHost, 511},
        {u"TerminalPort", &current.TerminalPort, 513},
        {u"RemoteWorker", &current.RemoteWorker, 515},
        {u"PrintXReport", &current.PrintXReport, 551},
        {u"PrintZReport", &current.PrintZReport, 553},
        {u"RefundInsteadOfCancel", &current.RefundInsteadOfCancel, 555},
        {u"MerchantId", &current.MerchantId, 557},
        {u"PayByInstallments", &current.PayByInstallments, 571},
        {u"PayByInstallmentsMaxParts", &current.PayByInstallmentsMaxParts, 573},
        {u"PayByParts", &current.PayByParts, 575},
        {u"PayByPartsMaxParts", &current.PayByPartsMaxParts, 577},
        {u"Cashback", &current.Cashback, 579},
        {u"UseIntegrationService", &current.UseIntegrationService, 611},
        {u"Login", &current.Login, 615},
        {u"Password", &current.Password, 617},
        {u"Protocol", &current.Protocol, 613},
        {u"Server", &current.Server, 619},
        {u"Port", &current.Port, 621},
        {u"DisconnectAfterRequest", &current.DisconnectAfterRequest, 623},
        {u"PrintSlip", &PrintSlip, 632},
        {u"CheckWidth", &current.CheckWidth, 634},
        {u"PrintShortSlip", &PrintShortSlip, 637},
        // The settings form calls this one "PrintShortSlipAsComments";
        // only this name sets it.
        {u"PrintSlipAsComments", &current.PrintSlipAsComments, 639},
        {u"SlipTable", &current.SlipTable, 641},
        {u"CashWithdrawal", &CashWithdrawal, 581},
        {u"ElectronicCertificates", &ElectronicCertificates, 583},
        {u"LogEnabled", &LogIsEnabled, 657},
        {u"LogPath", &LogPath, 659},
    }};

    // Relies on the string check above; because matching is case-sensitive, "terminalhost" finds
    // nothing.
    const std::u16string key = utf8ToWide(std::get<std::string>(name));
    const Setting* setting = nullptr;
    for (const Setting& candidate : settings) {
        if (key == candidate.name) {
            setting = &candidate;
            break;
        }
    }
    // An unknown name is refused without an error report of its own.
    if (!setting) return false;

    // The lambda is instantiated once per pointer type, so the string, integer or Boolean check is
    // chosen at compile time.
    const bool wrongType = std::visit(
        [&](auto* field) {
            using Field = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, std::u16string>)
                return checkParamIsString(key, value);
            else if constexpr (std::is_same_v<Field, int32_t>)
                return checkParamIsInt(key, value);
            else
                return checkParamIsBool(key, value);
        },
        setting->field);
    if (wrongType) {
        // The code and text are whatever LastErrorCode and LastErrorText hold after the failed
        // check.
        reportError(
            static_cast<uint16_t>(LastErrorCode),
            wideToUtf8(getMessage(languageCode, setting->sourceMessage)),
            wideToUtf8(LastErrorText), true);
        return false;
    }

    // Checked before the write, so a refused host leaves the previous TerminalHost in place.
    if (key == u"TerminalHost" &&
        !checkTerminalHost(std::get<std::string>(value)))
        return false;

    // Uses the same dispatch as the check; std::get relies on that check having confirmed the
    // alternative and would throw std::bad_variant_access otherwise.
    std::visit(
        [&](auto* field) {
            using Field = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, std::u16string>)
                *field = utf8ToWide(std::get<std::string>(value));
            else
                *field = std::get<Field>(value);
        },
        setting->field);
    return true;
}

// A terminal is reached through a COM port (any name containing "COM", in
// any letter case) or at an IP address literal; a host name is refused.
bool Balvenor::checkTerminalHost(const std::string& value) {
    // Only ASCII letters are folded, so "com3" becomes "COM3" and matches.
    std::u16string upper = utf8ToWide(value);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (upper.find(u"COM") != std::u16string::npos) return true;

    boost::system::error_code error;
    boost::asio::ip::make_address_v6(value, error);
    if (!error) return true;
    boost::asio::ip::make_address_v4(value, error);
    if (!error) return true;

    // The reported code and message come from the IPv4 attempt, the last one made.
    setError(static_cast<uint32_t>(error.value()), utf8ToWide(error.message()),
             kMessageError);
    reportError(static_cast<uint16_t>(LastErrorCode),
                wideToUtf8(getMessage(languageCode, kMessageTerminalHost)),
                wideToUtf8(LastErrorText), true);
    return false;
}

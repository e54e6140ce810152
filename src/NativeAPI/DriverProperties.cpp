// The driver's properties: the result properties of the last card operation
// and the driver properties. A property's index is its position here.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "Balvenor.h"
#include "TextConversion.h"

namespace {

// Getters read their field at the moment of the call; nothing is cached.
std::function<std::shared_ptr<variant_t>()> textGetter(
    const std::u16string& field) {
    return [&field] {
        return std::make_shared<variant_t>(std::in_place_type<std::string>,
                                           wideToUtf8(field));
    };
}

template <class T>
std::function<std::shared_ptr<variant_t>()> valueGetter(const T& field) {
    return [&field] {
        return std::make_shared<variant_t>(std::in_place_type<T>, field);
    };
}

}  // namespace

void Balvenor::registerResultProperties() {
    // The English and the Russian name of a result property are the same.
    const auto addResult = [this](const std::u16string& name,
                                  const std::u16string& field) {
        addProperty(name, name, textGetter(field), nullptr);
    };
    addResult(u"AuthCode", AuthCode);
    addResult(u"BankAcquirer", BankAcquirer);
    addResult(u"Date", Date);
    addResult(u"Time", Time);
    // The invoice number reaches the platform as decimal text.
    addProperty(
        u"InvoiceNumber", u"InvoiceNumber",
        [this] {
            return std::make_shared<variant_t>(std::in_place_type<std::string>,
                                               std::to_string(InvoiceNumber));
        },
        nullptr);
    addResult(u"IssuerName", IssuerName);
    addResult(u"MerchantId", MerchantId);
    addResult(u"OperationType", OperationType);
    addResult(u"Pan", Pan);
    addResult(u"PaymentSystem", PaymentSystem);
    addResult(u"RRN", RRN);
    addResult(u"SignVerif", SignVerif);
    addResult(u"TerminalId", TerminalId);
    addProperty(u"Response", u"Response", textGetter(Response),
                [this](variant_t value) { setResponse(std::move(value)); });
}

void Balvenor::registerProperties() {
    DriverVersion = Version;
    IntegrationComponentVersion = Version;

    addProperty(u"Version", u"ВерсияРеализации", textGetter(Version), nullptr);
    addProperty(u"Revision", u"Ревизия", valueGetter(Revision), nullptr);
    addProperty(
        u"EquipmentType", u"ТипОборудования", textGetter(EquipmentType),
        [this](variant_t value) { setEquipmentType(std::move(value)); });
    addProperty(u"DriverVersion", u"ВерсияДрайвера", textGetter(DriverVersion),
                nullptr);
    addProperty(u"IntegrationComponent", u"ИнтеграционнаяКомпонента",
                valueGetter(IntegrationComponent), nullptr);
    addProperty(u"IntegrationComponentVersion",
                u"ВерсияИнтеграционнойКомпоненты",
                textGetter(IntegrationComponentVersion), nullptr);
    addProperty(u"LogIsEnabled", u"ЛогВключен", valueGetter(LogIsEnabled),
                [this](variant_t value) { setLogIsEnabled(std::move(value)); });
    addProperty(u"LogPath", u"ПутьКЛогу", textGetter(LogPath),
                [this](variant_t value) { setLogPath(std::move(value)); });
    addProperty(u"IsEmulator", u"ЭтоЭмулятор", valueGetter(IsEmulator),
                nullptr);
}

// A rejected value: the type check has set the last error; the platform
// hears of it too, under the property's name.
void Balvenor::reportLastError(const std::string& source) {
    reportError(static_cast<uint16_t>(LastErrorCode), source,
                wideToUtf8(LastErrorText), true);
}

void Balvenor::setEquipmentType(variant_t value) {
    if (checkParamIsString(u"EquipmentType", value))
        return reportLastError("EquipmentType");
    EquipmentType = utf8ToWide(std::get<std::string>(value));
}

void Balvenor::setLogIsEnabled(variant_t value) {
    if (checkParamIsBool(u"LogIsEnabled", value))
        return reportLastError("LogIsEnabled");
    LogIsEnabled = std::get<bool>(value);
}

void Balvenor::setLogPath(variant_t value) {
    if (checkParamIsString(u"LogPath", value))
        return reportLastError("LogPath");
    LogPath = utf8ToWide(std::get<std::string>(value));
}

void Balvenor::setResponse(variant_t value) {
    if (checkParamIsString(u"Response", value))
        return reportLastError("Response");
    Response = utf8ToWide(std::get<std::string>(value));
}

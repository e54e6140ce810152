// The acquiring-terminal driver object: the one component class of the
// library. The platform reaches it only through the component interfaces;
// the members below are the driver's own working parts, used by its
// handlers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Component.h"
#include "DeviceSettings.h"
#include "HttpClient.h"

struct OperationResult;
struct ServiceReply;

class Balvenor : public Component {
public:
    Balvenor();
    ~Balvenor() override;
    std::string componentName() override;

    // The last error: its one writer. The text is the prefix message, ": "
    // and the detail, in the component's language.
    void setError(uint32_t code, std::u16string detail, int32_t prefixCode);

    // Each answers false when the value holds its alternative; otherwise it
    // sets the last error (121, naming `caption` and the expected type) and
    // answers true. Nothing is converted.
    bool checkParamIsInt(std::u16string caption, variant_t& value);
    bool checkParamIsString(std::u16string caption, variant_t& value);
    bool checkParamIsBool(std::u16string caption, variant_t& value);

    bool isDeviceOpen(const std::u16string& deviceId) const;

    // The prologue of every handler that works on an open device: the device
    // ID of the handler's first argument, or nothing when the last error has
    // been set (not a string: 121; not open: 120).
    std::optional<std::u16string> deviceGuard(variant_t& deviceId);

    // Method handlers.
    variant_t getVersion();
    variant_t getDescription(variant_t& title, variant_t& summary,
                             variant_t& equipmentType, variant_t& revision,
                             variant_t& integrationComponent,
                             variant_t& mainDriverInstalled,
                             variant_t& downloadUrl);
    variant_t getLastError(variant_t& description);
    variant_t getParameters(variant_t& settingsXml);
    variant_t setParameter(variant_t& name, variant_t& value);
    variant_t open(variant_t& deviceId);
    variant_t close(variant_t& deviceId);
    variant_t deviceTest(variant_t&, variant_t&);
    variant_t additionalActions(variant_t& actions);
    variant_t getInterfaceRevision();
    // Card operations: the device ID, then parameters whose roles depend on
    // the type of the second one.
    variant_t payByPaymentCard(variant_t& deviceId, variant_t&, variant_t&,
                               variant_t&, variant_t&, variant_t&, variant_t&,
                               variant_t&);
    variant_t returnPaymentByPaymentCard(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&);
    variant_t cancelPaymentByPaymentCard(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&);
    variant_t authorisationByPaymentCard(variant_t& deviceId, variant_t&,
                                         variant_t&, variant_t&, variant_t&,
                                         variant_t&, variant_t&, variant_t&);
    variant_t authConfirmationByPaymentCard(variant_t& deviceId, variant_t&,
                                            variant_t&, variant_t&, variant_t&,
                                            variant_t&, variant_t&, variant_t&);
    variant_t cancelAuthorisationByPaymentCard(variant_t& deviceId, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&,
                                               variant_t&, variant_t&);
    variant_t emergencyReversal(variant_t& deviceId);
    variant_t settlement(variant_t& deviceId, variant_t& slip);
    variant_t printSlipOnTerminal();
    // One handler for the operations the terminal does not offer, in the
    // parameter counts of the methods it serves.
    variant_t unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&);
    variant_t unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&, variant_t&);
    variant_t unsupportedOperation(variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&, variant_t&,
                                   variant_t&, variant_t&);
    variant_t getCardParametrs(variant_t& deviceId, variant_t&, variant_t&,
                               variant_t&, variant_t&, variant_t&, variant_t&);
    variant_t terminalParameters(variant_t& deviceId, variant_t& parameters);
    variant_t slipTable(variant_t& deviceId, variant_t& table);

    // The second half of every card operation that returns a transaction:
    // the exchange, the result properties, the five outputs (written only on
    // success), the short slip and the disconnect the device asks for.
    variant_t sendCommandToKorvanePOSService(const DeviceSettings& device,
                                             std::string target,
                                             std::string body,
                                             variant_t& cardNumber,
                                             variant_t& receiptNumber,
                                             variant_t& rrn,
                                             variant_t& authCode,
                                             variant_t& slip);
    // The request routines of the card operations. All take the same list;
    // each reads only the slots its request needs.
    variant_t purchase(const DeviceSettings& device, int32_t merchantId,
                       variant_t& amount, variant_t& cardNumber,
                       variant_t& receiptNumber, variant_t& rrn,
                       variant_t& authCode, variant_t& slip);
    variant_t sendServiceRefund(const DeviceSettings& device,
                                int32_t merchantId, variant_t& amount,
                                variant_t& cardNumber,
                                variant_t& receiptNumber, variant_t& rrn,
                                variant_t& authCode, variant_t& slip);
    variant_t voidOperation(const DeviceSettings& device, int32_t merchantId,
                            variant_t& amount, variant_t& cardNumber,
                            variant_t& receiptNumber, variant_t& rrn,
                            variant_t& authCode, variant_t& slip);
    // Asks the service to drop its connection to the terminal. Nothing of
    // the outcome is examined.
    void disconnectDevice(const SettingsGroup& device);

    // The short slip: one line per SlipTable row that passes its filter,
    // each ending in CR LF; empty when the table yields nothing, the width
    // is beyond any receipt printer or the slip would be longer than any.
    std::string createShortSlip(const OperationResult& answer,
                                std::string slipTable, int32_t checkWidth);
    // Caption, one blank, then the value right-aligned to `checkWidth`
    // UTF-16 units; never cut.
    std::string formatSlipLine(std::string_view caption,
                               std::string_view value, int32_t checkWidth);

    // One exchange with the integration service named by `settings`.
    ServiceReply callService(const SettingsGroup& settings, const char* target,
                             std::string body);
    // The device guard, then a copy of the open device's record.
    std::optional<DeviceSettings> guardedDeviceCopy(variant_t& deviceId);

    // Fields, in this order. Texts are UTF-16; every conversion to and from
    // the UTF-8 of variant_t goes through the library's one converter
    // (TextConversion.h).
    const std::u16string Version = u"6.0.7";
    uint32_t LastErrorCode = 0;
    std::u16string LastErrorText;
    std::u16string SettingsXml;
    std::u16string EquipmentType;
    std::u16string DriverTitle;
    std::u16string DriverSummary;
    const std::u16string DriverEquipmentType = u"AcquiringTerminal";
    const int32_t DescriptionRevision = 2005;
    const bool DescriptionIntegrationComponent = false;
    const bool MainDriverInstalled = true;
    // No public download page for this driver yet.
    const std::u16string DownloadURL;
    const bool IntegrationComponent = false;
    std::u16string DriverVersion;
    std::u16string IntegrationComponentVersion;
    bool LogIsEnabled = false;
    std::u16string LogPath;
    const bool IsEmulator = false;
    std::u16string DriverDescriptionXml;
    const int32_t Revision = 3009;
    bool CashWithdrawal = false;
    bool ElectronicCertificates = false;
    bool PrintSlip = true;
    bool PrintShortSlip = true;
    SettingsGroup CurrentSettings;
    std::map<std::u16string, DeviceSettings> OpenDevices;
    // What the last card operation answered, behind the result properties.
    std::u16string Response;
    std::u16string AuthCode;
    std::u16string BankAcquirer;
    std::u16string Date;
    std::u16string Time;
    int64_t InvoiceNumber = 0;
    std::u16string IssuerName;
    std::u16string MerchantId;
    std::u16string OperationType;
    std::u16string Pan;
    std::u16string PaymentSystem;
    std::u16string RRN;
    std::u16string SignVerif;
    std::u16string TerminalId;

    // Deadlines of this object's exchanges with the integration service.
    // Always the standard ones for the platform, which cannot reach this;
    // tests shorten it to watch a deadline pass.
    HttpDeadlines ServiceDeadlines;

private:
    void registerResultProperties();
    void registerProperties();
    void registerMethods();

    // Property setters: a value of the wrong type is stored nowhere and is
    // reported to the platform.
    void setEquipmentType(variant_t value);
    void setLogIsEnabled(variant_t value);
    void setLogPath(variant_t value);
    void setResponse(variant_t value);
    void reportLastError(const std::string& source);

    bool checkTerminalHost(const std::string& value);

    // The forms of the card methods, picked by the type of the second
    // argument: a merchant number, or the device's merchant and the card
    // number's slot.
    variant_t payByPaymentCardWithMerchant(variant_t& deviceId,
                                           variant_t& merchantId,
                                           variant_t& amount, variant_t&,
                                           variant_t&, variant_t&, variant_t&,
                                           variant_t&);
    variant_t payByPaymentCardDefaultMerchant(variant_t& deviceId, variant_t&,
                                              variant_t& amount, variant_t&,
                                              variant_t&, variant_t&,
                                              variant_t&);
    variant_t returnPaymentWithMerchant(variant_t& deviceId,
                                        variant_t& merchantId,
                                        variant_t& amount, variant_t&,
                                        variant_t&, variant_t&, variant_t&,
                                        variant_t&);
    variant_t returnPaymentDefaultMerchant(variant_t& deviceId, variant_t&,
                                           variant_t& amount, variant_t&,
                                           variant_t&, variant_t&, variant_t&);
    variant_t cancelPaymentWithMerchant(variant_t& deviceId,
                                        variant_t& merchantId,
                                        variant_t& amount, variant_t&,
                                        variant_t&, variant_t&, variant_t&,
                                        variant_t&);
    variant_t cancelPaymentDefaultMerchant(variant_t& deviceId, variant_t&,
                                           variant_t& amount, variant_t&,
                                           variant_t&, variant_t&, variant_t&);
    variant_t unsupportedPreauthorisationWithMerchant(variant_t& deviceId,
                                                      variant_t& merchantId);
    variant_t unsupportedPreauthorisation(variant_t& deviceId);
    // The method's own "no handler" error (101 to 106).
    variant_t noFormFor(int32_t code);
    // The amount in hundredths, or nothing with the "Amount" type error set.
    std::optional<int64_t> amountInHundredths(variant_t& amount);
    variant_t dispatchPreauthorisation(variant_t& deviceId, variant_t& p1,
                                       int32_t noHandlerMessage);
    // Empties the thirteen last-operation fields; Response stays.
    void clearLastOperation();
};

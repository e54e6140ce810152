// The driver's 1C methods: English and Russian names, parameter counts,
// defaults and handlers. A method's index is its position here.
#include <string>
#include <utility>

#include "Balvenor.h"

namespace {

// The member-pointer type of a handler with N parameters, to pick one
// overload of a handler that serves methods of several parameter counts.
template <class Sequence>
struct HandlerOf;
// The index pack only counts parameters: Handler<3> expands to variant_t (Balvenor::*)(variant_t&,
// variant_t&, variant_t&).
template <size_t... I>
struct HandlerOf<std::index_sequence<I...>> {
    // Parameter ignores its index, so expanding it over I... gives N copies of the same reference
    // type.
    template <size_t>
    using Parameter = variant_t&;
    using type = variant_t (Balvenor::*)(Parameter<I>...);
};
template <size_t N>
using Handler = typename HandlerOf<std::make_index_sequence<N>>::type;

// Builds the empty text afresh at each call, so each registration gets its own default value.
variant_t emptyText() { return variant_t{std::string()}; }

}  // namespace

// Adding a method anywhere but at the end shifts the index of every method registered after it.
void Balvenor::registerMethods() {
    // One value serves as the default for all six optional GetDescription parameters.
    const variant_t zero{int32_t{0}};

    addMethod(u"GetVersion", u"ПолучитьНомерВерсии", this,
              &Balvenor::getVersion);
    // Positions 1 to 6 fall back to 0 when the caller leaves them out.
    addMethod(
        u"GetDescription", u"ПолучитьОписание", this, &Balvenor::getDescription,
        {{1, zero}, {2, zero}, {3, zero}, {4, zero}, {5, zero}, {6, zero}});
    addMethod(u"GetLastError", u"ПолучитьОшибку", this,
              &Balvenor::getLastError);
    addMethod(u"GetParameters", u"ПолучитьПараметры", this,
              &Balvenor::getParameters);
    addMethod(u"SetParameter", u"УстановитьПараметр", this,
              &Balvenor::setParameter);
    addMethod(u"Open", u"Подключить", this, &Balvenor::open);
    addMethod(u"Close", u"Отключить", this, &Balvenor::close);
    addMethod(u"DeviceTest", u"ТестУстройства", this, &Balvenor::deviceTest);
    // Both GetAdditionalActions and DoAdditionalAction call the same additionalActions handler.
    addMethod(u"GetAdditionalActions", u"ПолучитьДополнительныеДействия", this,
              &Balvenor::additionalActions);
    addMethod(u"DoAdditionalAction", u"ВыполнитьДополнительноеДействие", this,
              &Balvenor::additionalActions);
    addMethod(u"GetInterfaceRevision", u"ПолучитьРевизиюИнтерфейса", this,
              &Balvenor::getInterfaceRevision);
    // Each of the six card methods shown here defaults position 7 to empty text.
    addMethod(u"PayByPaymentCard", u"ОплатитьПлатежнойКартой", this,
              &Balvenor::payByPaymentCard, {{7, emptyText()}});
    addMethod(u"ReturnPaymentByPaymentCard", u"ВернутьПлатежПоПлатежнойКарте",
              this, &Balvenor::returnPaymentByPaymentCard, {{7, emptyText()}});
    addMethod(u"CancelPaymentByPaymentCard", u"ОтменитьПлатежПоПлатежнойКарте",
              this, &Balvenor::cancelPaymentByPaymentCard, {{7, emptyText()}});
    addMethod(u"AuthorisationByPaymentCard", u"ПреавторизацияПоПлатежнойКарте",
              this, &Balvenor::authorisationByPaymentCard, {{7, emptyText()}});
    addMethod(u"AuthConfirmationByPaymentCard",
              u"ЗавершитьПреавторизациюПоПлатежнойКарте", this,
              &Balvenor::authConfirmationByPaymentCard, {{7, emptyText()}});
    addMethod(u"CancelAuthorisationByPaymentCard",
              u"ОтменитьПреавторизациюПоПлатежнойКарте", this,
              &Balvenor::cancelAuthorisationByPaymentCard, {{7, emptyText()}});
    addMethod(u"EmergencyReversal", u"АварийнаяОтменаОперации", this,
              &Balvenor::emergencyReversal);
    // Settlement, TerminalParameters and SlipTable each default position 1 to empty text.
    addMethod(u"Settlement", u"ИтогиДняПоКартам", this, &Balvenor::settlement,
              {{1, emptyText()}});
    addMethod(u"PrintSlipOnTerminal", u"ПечатьКвитанцийНаТерминале", this,
              &Balvenor::printSlipOnTerminal);
    // &Balvenor::unsupportedOperation alone names three overloads, so the cast to Handler<8> picks
    // the one with eight parameters.
    addMethod(u"CashWithdrawal", u"ВыдачаНаличных", this,
              static_cast<Handler<8>>(&Balvenor::unsupportedOperation));
    // The English name is spelt "Parametrs" in the driver interface.
    addMethod(u"GetCardParametrs", u"ПолучитьПараметрыКарты", this,
              &Balvenor::getCardParametrs, {{6, emptyText()}});
    // Handler<11> selects the eleven-parameter overload, shared by both electronic certificate
    // methods.
    addMethod(u"PayElectronicCertificate", u"ОплатитьЭлектроннымСертификатом",
              this, static_cast<Handler<11>>(&Balvenor::unsupportedOperation));
    addMethod(u"ReturnElectronicCertificate", u"ВернутьЭлектроннымСертификатом",
              this, static_cast<Handler<11>>(&Balvenor::unsupportedOperation));
    // terminalParameters takes two parameters, and only the second is optional.
    addMethod(u"TerminalParameters", u"ПараметрыТерминала", this,
              &Balvenor::terminalParameters, {{1, emptyText()}});
    // The "C" before "Выдачей" is the Latin letter: configurations call the
    // method by exactly this name.
    addMethod(u"PayByPaymentCardWithCashWithdrawal",
              u"ОплатитьПлатежнойКартой"
              u"C"
              u"ВыдачейНаличных",
              this, static_cast<Handler<9>>(&Balvenor::unsupportedOperation));
    // SlipTable is registered under the same name in both languages.
    addMethod(u"SlipTable", u"SlipTable", this, &Balvenor::slipTable,
              {{1, emptyText()}});
}

// The stand-in's answers when a path is not scripted: what a terminal that
// accepts everything would make the real service say.
#include <map>

#include "StandInService.h"

namespace standin {

namespace {

// The shared status fields of a successful answer, without braces, so that each body wraps them in
// "{...}" and appends its own fields after a comma; every error and result code in them is zero.
const std::string kSuccess =
    R"("ErrorCode":0,"ErrorDescription":"","LastResult":0,"LastStatMsgCode":0,)"
    R"("LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,"Success":true)";

// Builds the body of a card operation from one fixed transaction; only the operation type and the
// receipt's second line differ between paths. The receipt lines are joined with an escaped "\\n",
// because a raw line break would not be valid inside a JSON string. Both arguments are inserted
// verbatim, so they must not contain a quote or a backslash.
std::string operationAnswer(const std::string& operationType, const std::string& receiptTitle) {
    const std::string receipt = "DorozoDize Bank\\n" + receiptTitle +
                                "\\nТЕРМИНАЛ T0000001\\nЧЕК N: 000123\\nСУММА: 100.00 UAH\\n"
                                "КАРТА: ************1234\\nКОД АВТ.: A1B2C3\\nRRN: 412345678901\\nОДОБРЕНО";
    return "{" + kSuccess + R"(,"Receipt":")" + receipt + R"(","Transaction":{)"
           R"("AddAmount":0,"AddData":"","Adv":"","Adv2p":"","Amount":10000,"AuthCode":"A1B2C3",)"
           R"("BankAcquirer":"DorozoDize Bank","CaptureReference":"","CardHolder":"IVANOV/IVAN",)"
           R"("Date":"14.05.2024","ExpDate":"12/27","InvoiceNumber":123,"IssuerName":"VISA CLASSIC",)"
           R"("MerchantId":"1","OperationType":")" +
           operationType +
           R"(","Pan":"************1234","PaymentSystem":"VISA","PosConditionCode":"00",)"
           R"("PosEntryMode":"071","ProcessingCode":"000000","RRN":"412345678901","SignVerif":"0",)"
           R"("SubMerchant":"","TerminalId":"T0000001","Time":"12:34:56","Track1":"","TrnStatus":1,"TxnType":1}})";
}

// A body holding the status fields and a Receipt only; the receipt must already be valid as the
// content of a JSON string.
std::string receiptAnswer(const std::string& receipt) {
    return "{" + kSuccess + R"(,"Receipt":")" + receipt + "\"}";
}

// The table is built on the first call and kept for the rest of the program. C++ makes that first
// initialization safe even if calls happen at the same time. Keys are whole request targets, so a
// query string or a trailing slash misses and gets 404.
const std::map<std::string, std::string>& defaultBodies() {
    static const std::map<std::string, std::string> bodies = {
        {"/POSWCF/v1/RequestPOSInfo",
         "{" + kSuccess +
             R"(,"TerminalInfo":{"Model":"iCT 250","ProfileId":"T0000001","SoftwareVersion":"5.2.1",)"
             R"("Vendor":"Ingenico","Acquirers":["DorozoDize Bank"]}})"},
        {"/api/v2/Purchase", operationAnswer("Оплата", "ОПЛАТА")},
        {"/api/v2/ServiceRefund", operationAnswer("Возврат", "ВОЗВРАТ")},
        {"/api/v2/Void", operationAnswer("Отмена", "ОТМЕНА")},
        {"/api/v2/RequestCurrentReceipt",
         receiptAnswer("DorozoDize Bank\\nТЕРМИНАЛ T0000001\\nЧЕК N: 000123\\nСУММА: 100.00 UAH\\nОДОБРЕНО")},
        {"/api/v2/PrintBatchTotals",
         receiptAnswer("DorozoDize Bank\\nX-ОТЧЕТ\\nТЕРМИНАЛ T0000001\\nОПЛАТ: 1  100.00\\nВОЗВРАТОВ: 0  0.00")},
        {"/api/v2/Settlement",
         receiptAnswer("DorozoDize Bank\\nСВЕРКА ИТОГОВ\\nТЕРМИНАЛ T0000001\\nОПЛАТ: 1  100.00\\nИТОГИ СОВПАЛИ")},
        {"/api/v2/DisconnectDevice", "{" + kSuccess + "}"},
    };
    return bodies;
}

}  // namespace

Answer jsonAnswer(std::string body) {
    Answer answer;
    answer.body = std::move(body);
    return answer;
}

// The lookup needs an exact match, and the matching body is copied into a fresh 200 answer.
Answer defaultAnswer(const std::string& path) {
    const auto& bodies = defaultBodies();
    auto it = bodies.find(path);
    if (it != bodies.end()) return jsonAnswer(it->second);
    // Only the status and reason are set, so the 404 has an empty body and is sent with
    // Content-Length 0.
    Answer notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    return notFound;
}

}  // namespace standin

// The short slip: a few caption-and-value lines built from the device's
// SlipTable rows and a successful operation's transaction, laid out to the
// device's check width.
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include "Balvenor.h"
#include "ServiceRecords.h"
#include "TextConversion.h"

namespace {

// No receipt printer is anywhere near this wide (in UTF-16 units). A wider
// setting is a slip of the finger, and laying lines out to it would spend
// the memory and the time of a payment already taken waiting for its slip.
constexpr int32_t kMaxCheckWidth = 1000;

// The transaction field a row's ServiceName names, compared exactly; any
// other name gives the empty value.
std::string fieldValue(const Transaction& t, const std::string& name) {
    if (name == "AddData") return t.AddData;
    if (name == "AuthCode") return t.AuthCode;
    if (name == "BankAcquirer") return t.BankAcquirer;
    if (name == "CardHolder") return t.CardHolder;
    if (name == "Date") return t.Date;
    if (name == "ExpDate") return t.ExpDate;
    if (name == "InvoiceNumber") return std::to_string(t.InvoiceNumber);
    if (name == "IssuerName") return t.IssuerName;
    if (name == "MerchantId") return t.MerchantId;
    if (name == "OperationType") return t.OperationType;
    if (name == "Pan") return t.Pan;
    if (name == "PaymentSystem") return t.PaymentSystem;
    if (name == "RRN") return t.RRN;
    if (name == "SignVerif") return t.SignVerif;
    if (name == "SubMerchant") return t.SubMerchant;
    if (name == "TerminalId") return t.TerminalId;
    if (name == "Time") return t.Time;
    return {};
}

// The rows of a SlipTable text; none when the text yields no usable table.
// The operation has already been carried out by the terminal when the slip
// is built, so a table that is empty, not JSON or short of a key must not
// turn it into a failed call that loses its slip and reference numbers: it
// prints no short slip, exactly like the JSON null or an ill-typed table.
std::vector<SlipTableRow> slipRows(const std::string& slipTable) {
    boost::system::error_code error;
    const boost::json::value table = boost::json::parse(slipTable, error);
    if (error || table.is_null()) return {};
    try {
        auto rows = boost::json::try_value_to<std::vector<SlipTableRow>>(table);
        if (!rows) return {};
        return std::move(*rows);
    } catch (const std::out_of_range&) {
        return {};  // a row object without one of its four keys
    }
}

}  // namespace

std::string Balvenor::createShortSlip(const OperationResult& answer,
                                      std::string slipTable,
                                      int32_t checkWidth) {
    if (checkWidth > kMaxCheckWidth) return {};
    std::string shortSlip;
    for (const SlipTableRow& row : slipRows(slipTable)) {
        std::string value = fieldValue(answer.Transaction, row.ServiceName);
        // The filter looks at the field itself, before any text replaces it.
        if (!row.Filter.empty() && row.Filter != value) continue;
        if (!row.ArbitraryText.empty()) value = row.ArbitraryText;
        shortSlip += formatSlipLine(row.FieldName, value, checkWidth);
        shortSlip += "\r\n";
    }
    return shortSlip;
}

std::string Balvenor::formatSlipLine(const std::string& caption,
                                     const std::string& value,
                                     int32_t checkWidth) {
    // Widths count UTF-16 units, the units of the platform's texts.
    const int64_t length = static_cast<int64_t>(utf8ToWide(caption).size()) +
                           1 + static_cast<int64_t>(utf8ToWide(value).size());
    const int64_t pad = int64_t{checkWidth} - length;
    std::string line = caption + ' ';
    if (pad > 0) line.append(static_cast<size_t>(pad), ' ');
    return line + value;
}

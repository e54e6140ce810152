// The short slip: a few caption-and-value lines built from the device's
// SlipTable rows and a successful operation's transaction, laid out to the
// device's check width.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Nor does any printer take a slip this long (UTF-16 units, line ends
// included). The service decides how long the fields are, and each row
// prints its field whole: a table naming one long field many times would
// otherwise lay out gigabytes after the card was charged.
constexpr uint64_t kMaxShortSlipUnits = 1048576;

// The transaction field a row's ServiceName names, compared exactly; any
// other name gives the empty value. The view is into the answer, or into
// `number` for the invoice number, so a long field is never copied.
std::string_view fieldValue(const Transaction& t, const std::string& name,
                            std::string& number) {
    if (name == "AddData") return t.AddData;
    if (name == "AuthCode") return t.AuthCode;
    if (name == "BankAcquirer") return t.BankAcquirer;
    if (name == "CardHolder") return t.CardHolder;
    if (name == "Date") return t.Date;
    if (name == "ExpDate") return t.ExpDate;
    if (name == "InvoiceNumber") return number = std::to_string(t.InvoiceNumber);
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

// UTF-16 units of a line before padding: caption, one blank, value.
uint64_t unpaddedUnits(std::string_view caption, std::string_view value) {
    return utf16Length(caption) + 1 + utf16Length(value);
}

}  // namespace

std::string Balvenor::createShortSlip(const OperationResult& answer,
                                      std::string slipTable,
                                      int32_t checkWidth) {
    if (checkWidth > kMaxCheckWidth) return {};
    std::string shortSlip;
    uint64_t slipUnits = 0;
    std::string number;
    for (const SlipTableRow& row : slipRows(slipTable)) {
        std::string_view value = fieldValue(answer.Transaction, row.ServiceName, number);
        // The filter looks at the field itself, before any text replaces it.
        if (!row.Filter.empty() && row.Filter != value) continue;
        if (!row.ArbitraryText.empty()) value = row.ArbitraryText;
        // Measured before it is laid out, so a slip past the bound is given
        // up without ever being built.
        const uint64_t lineUnits =
            std::max<uint64_t>(unpaddedUnits(row.FieldName, value),
                               static_cast<uint64_t>(std::max(checkWidth, 0)));
        slipUnits += lineUnits + 2;
        if (slipUnits > kMaxShortSlipUnits) return {};
        shortSlip += formatSlipLine(row.FieldName, value, checkWidth);
        shortSlip += "\r\n";
    }
    return shortSlip;
}

std::string Balvenor::formatSlipLine(std::string_view caption,
                                     std::string_view value,
                                     int32_t checkWidth) {
    // Widths count UTF-16 units, the units of the platform's texts.
    const int64_t length = static_cast<int64_t>(unpaddedUnits(caption, value));
    const int64_t pad = int64_t{checkWidth} - length;
    std::string line;
    line.reserve(caption.size() + 1 + static_cast<size_t>(std::max<int64_t>(pad, 0)) +
                 value.size());
    line.append(caption).append(1, ' ');
    if (pad > 0) line.append(static_cast<size_t>(pad), ' ');
    return line.append(value);
}

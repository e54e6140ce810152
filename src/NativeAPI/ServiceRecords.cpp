/*
 * Writes the service's request records as JSON objects, reads its answer records back from JSON,
 * and pulls a receipt number out of receipt text. Writers fill the object key by key and leave out
 * Worker when it is empty and FacePay when it is false. Readers go through readRecord, which
 * checks for an object and then hands a MemberReader to the record's list of keys, each key read
 * by the readValue overload for its field type. Each answer record reads the shared status keys
 * through readStatus before its own keys. The first member that does not convert becomes the
 * record's error, while a missing key throws.
 */
#include "ServiceRecords.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/regex.hpp>

namespace json = boost::json;
using boost::system::error_code;

// ---- writing -----------------------------------------------------------

namespace {

// Every integer goes out as a JSON number of its field's signedness, so an
// unsigned merchant of 0xFFFFFFFF is written as 4294967295, never as -1.
json::value number(int64_t v) { return json::value(v); }
// Callers widen each field explicitly (int64_t{...}, uint64_t{...}), because a plain int32_t
// argument would be ambiguous between these two overloads.
json::value number(uint64_t v) { return json::value(v); }

// emplace_object replaces whatever out held with an empty object, so every writer starts from an
// empty object.
json::object& asObject(json::value& out) { return out.emplace_object(); }

}  // namespace

// An empty Worker means the key is absent, never an empty string.
void tag_invoke(json::value_from_tag, json::value& out, const Connection& in) {
    auto& o = asObject(out);
    o.emplace("DestinationAddress", in.DestinationAddress);
    o.emplace("Port", number(int64_t{in.Port}));
    if (!in.Worker.empty()) o.emplace("Worker", in.Worker);
}

// Same shape as Connection but keyed "IP"; Open sends it to ask which terminal is at that address.
void tag_invoke(json::value_from_tag, json::value& out, const POSAddress& in) {
    auto& o = asObject(out);
    o.emplace("IP", in.IP);
    o.emplace("Port", number(int64_t{in.Port}));
    if (!in.Worker.empty()) o.emplace("Worker", in.Worker);
}

void tag_invoke(json::value_from_tag, json::value& out, const PurchaseRequest& in) {
    auto& o = asObject(out);
    // The nested object is built with the parent's storage, so both share one memory resource.
    o.emplace("Connection", json::value_from(in.Connection, o.storage()));
    o.emplace("Amount", number(in.Amount));
    o.emplace("AddAmount", number(in.AddAmount));
    o.emplace("MerchantId", number(uint64_t{in.MerchantId}));
    o.emplace("SubMerchant", in.SubMerchant);
    // FacePay appears only when true, so false and absent are the same to the service.
    if (in.FacePay) o.emplace("FacePay", true);
}

// The refund names the operation it returns by RRN rather than by receipt number.
void tag_invoke(json::value_from_tag, json::value& out, const ServiceRefundRequest& in) {
    auto& o = asObject(out);
    o.emplace("Connection", json::value_from(in.Connection, o.storage()));
    o.emplace("Amount", number(in.Amount));
    o.emplace("RRN", in.RRN);
    o.emplace("SubMerchant", in.SubMerchant);
}

void tag_invoke(json::value_from_tag, json::value& out, const SettlementRequest& in) {
    auto& o = asObject(out);
    o.emplace("Connection", json::value_from(in.Connection, o.storage()));
    o.emplace("MerchantId", number(uint64_t{in.MerchantId}));
}

void tag_invoke(json::value_from_tag, json::value& out, const CurrentReceiptRequest& in) {
    auto& o = asObject(out);
    o.emplace("Connection", json::value_from(in.Connection, o.storage()));
    o.emplace("PrnFlag", number(int64_t{in.PrnFlag}));
}

void tag_invoke(json::value_from_tag, json::value& out, const VoidRequest& in) {
    auto& o = asObject(out);
    o.emplace("Connection", json::value_from(in.Connection, o.storage()));
    o.emplace("InvoiceNumber", number(in.InvoiceNumber));
}

// ---- reading -----------------------------------------------------------

namespace {

// Wraps a JSON error value as an error_code, the type every reader here returns.
error_code failure(json::error e) { return json::make_error_code(e); }

// A JSON integer of either signedness, or a floating number with no
// fraction, that fits T. Anything else is refused.
template <class T>
error_code readInteger(const json::value& v, T& out) {
    using limits = std::numeric_limits<T>;
    // For T = uint32_t, -1 and 5000000000 are both refused, and 7 is accepted.
    if (v.is_int64()) {
        const int64_t i = v.get_int64();
        if constexpr (std::is_unsigned_v<T>) {
            if (i < 0 || static_cast<uint64_t>(i) > limits::max()) return failure(json::error::not_exact);
        } else {
            // For T = int32_t, 2147483648 is one past the maximum and is refused.
            if (i < limits::min() || i > limits::max()) return failure(json::error::not_exact);
        }
        out = static_cast<T>(i);
        return {};
    }
    // A uint64 value is never negative, so only the upper bound is checked: 18446744073709551615
    // fails for int64_t.
    if (v.is_uint64()) {
        const uint64_t u = v.get_uint64();
        if (u > static_cast<uint64_t>(limits::max())) return failure(json::error::not_exact);
        out = static_cast<T>(u);
        return {};
    }
    if (v.is_double()) {
        const double d = v.get_double();
        // 2^digits is the first value past the range and exact in a double,
        // as is its negation, the least value of a signed type.
        const double end = std::ldexp(1.0, limits::digits);
        const double least = std::is_signed_v<T> ? -end : 0.0;
        // For uint32_t, end is 4294967296 and least is 0; for int32_t, they are 2147483648 and
        // -2147483648. So 3.0 reads as 3, 3.5 fails the trunc test, and 4294967296.0 is refused
        // for uint32_t.
        if (!std::isfinite(d) || std::trunc(d) != d || d < least || d >= end)
            return failure(json::error::not_exact);
        // The range checks above keep this cast defined.
        out = static_cast<T>(d);
        return {};
    }
    // Strings, booleans, null, arrays and objects end here: "5" as text is not a number.
    return failure(json::error::not_number);
}

// Only these three integer types have readers; any other field type falls to the nested-record
// template below.
error_code readValue(const json::value& v, uint32_t& out) { return readInteger(v, out); }
error_code readValue(const json::value& v, int32_t& out) { return readInteger(v, out); }
error_code readValue(const json::value& v, int64_t& out) { return readInteger(v, out); }

// Only true and false are accepted; 0 and 1 are refused.
error_code readValue(const json::value& v, bool& out) {
    if (!v.is_bool()) return failure(json::error::not_bool);
    out = v.get_bool();
    return {};
}

// Copies by data and size, so embedded zero bytes survive.
error_code readValue(const json::value& v, std::string& out) {
    if (!v.is_string()) return failure(json::error::not_string);
    const json::string& s = v.get_string();
    out.assign(s.data(), s.size());
    return {};
}

// Fills a local vector and assigns only at the end, so a non-string element leaves out unchanged
// and returns its error.
error_code readValue(const json::value& v, std::vector<std::string>& out) {
    if (!v.is_array()) return failure(json::error::not_array);
    std::vector<std::string> items;
    items.reserve(v.get_array().size());
    for (const json::value& element : v.get_array()) {
        std::string item;
        if (error_code ec = readValue(element, item)) return ec;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
}

// A nested record, read by its own conversion.
template <class Record>
error_code readValue(const json::value& v, Record& out) {
    // Uses the try_value_to conversion defined in this file for the nested type, such as
    // Transaction inside OperationResult.
    auto read = json::try_value_to<Record>(v);
    if (!read) return read.error();
    out = std::move(*read);
    return {};
}

// Looks the record's keys up in the order they are named. A missing key
// throws std::out_of_range from the lookup itself; after the first member
// that does not convert, no further key is looked up, so a later key may
// be missing without an exception.
class MemberReader {
public:
    // Holds a reference: the object must outlive the reader, as it does inside readRecord.
    explicit MemberReader(const json::object& object) : object_(object) {}

    template <class Field>
    MemberReader& operator()(const char* key, Field& field) {
        if (!error_) error_ = readValue(object_.at(key), field);
        return *this;
    }

    // An empty code means every member read so far converted.
    const error_code& error() const { return error_; }

private:
    const json::object& object_;
    error_code error_;
};

// Takes each result record as its ServiceStatus part and reads the eight status keys they all
// share.
void readStatus(MemberReader& read, ServiceStatus& s) {
    read("ErrorCode", s.ErrorCode)("ErrorDescription", s.ErrorDescription)("LastResult", s.LastResult)(
        "LastStatMsgCode", s.LastStatMsgCode)("LastStatMsgDescription", s.LastStatMsgDescription)(
        "LostConnection", s.LostConnection)("ResponseCode", s.ResponseCode)("Success", s.Success);
}

// Reads a record from a JSON object with `readMembers`. The record goes
// back to the caller only once every member has been read.
template <class Record, class ReadMembers>
ReadResult<Record> readRecord(const json::value& in, ReadMembers readMembers) {
    // An array, number, string or null is refused here before any key is looked up.
    if (!in.is_object()) return failure(json::error::not_object);
    Record record;
    MemberReader read(in.get_object());
    readMembers(read, record);
    // A record with a failed member is dropped and only the error goes back.
    if (read.error()) return read.error();
    return record;
}

}  // namespace

ReadResult<ServiceStatus> tag_invoke(json::try_value_to_tag<ServiceStatus>, const json::value& in) {
    return readRecord<ServiceStatus>(in, [](MemberReader& read, ServiceStatus& r) { readStatus(read, r); });
}

ReadResult<TerminalInfo> tag_invoke(json::try_value_to_tag<TerminalInfo>, const json::value& in) {
    return readRecord<TerminalInfo>(in, [](MemberReader& read, TerminalInfo& r) {
        read("Model", r.Model)("ProfileId", r.ProfileId)("SoftwareVersion", r.SoftwareVersion)("Vendor", r.Vendor)(
            "Acquirers", r.Acquirers);
    });
}

// All 28 keys must be present unless an earlier one fails to convert, since a missing key throws
// from the lookup.
ReadResult<Transaction> tag_invoke(json::try_value_to_tag<Transaction>, const json::value& in) {
    return readRecord<Transaction>(in, [](MemberReader& read, Transaction& r) {
        read("AddAmount", r.AddAmount)("AddData", r.AddData)("Adv", r.Adv)("Adv2p", r.Adv2p)("Amount", r.Amount)(
            "AuthCode", r.AuthCode)("BankAcquirer", r.BankAcquirer)("CaptureReference", r.CaptureReference)(
            "CardHolder", r.CardHolder)("Date", r.Date)("ExpDate", r.ExpDate)("InvoiceNumber", r.InvoiceNumber)(
            "IssuerName", r.IssuerName)("MerchantId", r.MerchantId)("OperationType", r.OperationType)("Pan", r.Pan)(
            "PaymentSystem", r.PaymentSystem)("PosConditionCode", r.PosConditionCode)("PosEntryMode", r.PosEntryMode)(
            "ProcessingCode", r.ProcessingCode)("RRN", r.RRN)("SignVerif", r.SignVerif)("SubMerchant", r.SubMerchant)(
            "TerminalId", r.TerminalId)("Time", r.Time)("Track1", r.Track1)("TrnStatus", r.TrnStatus)(
            "TxnType", r.TxnType);
    });
}

// Status keys come first, so a status member that fails to convert stops the reading before
// Receipt and Transaction are looked up.
ReadResult<OperationResult> tag_invoke(json::try_value_to_tag<OperationResult>, const json::value& in) {
    return readRecord<OperationResult>(in, [](MemberReader& read, OperationResult& r) {
        readStatus(read, r);
        read("Receipt", r.Receipt)("Transaction", r.Transaction);
    });
}

ReadResult<ReceiptResult> tag_invoke(json::try_value_to_tag<ReceiptResult>, const json::value& in) {
    return readRecord<ReceiptResult>(in, [](MemberReader& read, ReceiptResult& r) {
        readStatus(read, r);
        read("Receipt", r.Receipt);
    });
}

// ReceiptNumber comes from no key: it starts as "0" and is replaced only when a pattern finds a
// number in the receipt.
ReadResult<CurrentReceiptResult> tag_invoke(json::try_value_to_tag<CurrentReceiptResult>, const json::value& in) {
    auto result = readRecord<CurrentReceiptResult>(in, [](MemberReader& read, CurrentReceiptResult& r) {
        readStatus(read, r);
        read("Receipt", r.Receipt);
    });
    // Extraction runs only on a record that read cleanly.
    if (result) {
        result->ReceiptNumber = "0";
        extractReceiptNumber(result->Receipt, result->ReceiptNumber);
    }
    return result;
}

ReadResult<POSInfoResult> tag_invoke(json::try_value_to_tag<POSInfoResult>, const json::value& in) {
    return readRecord<POSInfoResult>(in, [](MemberReader& read, POSInfoResult& r) {
        readStatus(read, r);
        read("TerminalInfo", r.TerminalInfo);
    });
}

// A slip table row is a plain record with no status keys.
ReadResult<SlipTableRow> tag_invoke(json::try_value_to_tag<SlipTableRow>, const json::value& in) {
    return readRecord<SlipTableRow>(in, [](MemberReader& read, SlipTableRow& r) {
        read("ArbitraryText", r.ArbitraryText)("FieldName", r.FieldName)("Filter", r.Filter)(
            "ServiceName", r.ServiceName);
    });
}

// ---- receipt number ----------------------------------------------------

void extractReceiptNumber(std::string receipt, std::string& receiptNumber) {
    // The patterns are matched against the UTF-8 bytes of the receipt. The
    // digit class is spelled out so that no locale can widen it beyond the
    // ASCII digits.
    static const boost::regex patterns[] = {
        boost::regex(u8"ЧЕК N: ([0-9]+)", boost::regex::perl),
        boost::regex(u8"Чек № ([0-9]+)", boost::regex::perl),
    };
    // The patterns are tried in order and the first that matches anywhere wins. A receipt holding
    // both forms gives the number after "ЧЕК N: ", and one holding neither leaves receiptNumber
    // unchanged.
    for (const boost::regex& pattern : patterns) {
        boost::smatch match;
        if (boost::regex_search(receipt, match, pattern)) {
            // Group 1 is the digits alone, kept as text, so "Чек № 0042" gives "0042" with its
            // leading zeros.
            receiptNumber = match[1].str();
            return;
        }
    }
}

// The integration service's wire format: the request bodies the driver
// sends and the answers it reads back, each with its own JSON conversion.
//
// Writing a body:   boost::json::serialize(boost::json::value_from(request))
// Reading an answer: boost::json::parse(text), test for null, then
//                    boost::json::try_value_to<Answer>(value).
// An answer reader yields an error result for a member of the wrong JSON
// type or range, and lets std::out_of_range ("out of range") through when
// it reaches a key that is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/conversion.hpp>
#include <boost/json/fwd.hpp>
#include <boost/system/result.hpp>

// ---- paths -------------------------------------------------------------

namespace servicePath {
inline constexpr const char* RequestPOSInfo = "/POSWCF/v1/RequestPOSInfo";
inline constexpr const char* Purchase = "/api/v2/Purchase";
inline constexpr const char* ServiceRefund = "/api/v2/ServiceRefund";
inline constexpr const char* Void = "/api/v2/Void";
inline constexpr const char* RequestCurrentReceipt = "/api/v2/RequestCurrentReceipt";
inline constexpr const char* PrintBatchTotals = "/api/v2/PrintBatchTotals";
inline constexpr const char* Settlement = "/api/v2/Settlement";
inline constexpr const char* DisconnectDevice = "/api/v2/DisconnectDevice";
}  // namespace servicePath

// ---- requests ----------------------------------------------------------

// The terminal an operation addresses; also the whole body of the
// disconnect request.
struct Connection {
    std::string DestinationAddress;  // IP address or COM port name
    int32_t Port = 2000;
    std::string Worker;  // left out of the JSON when empty
};

// Body of the terminal-information request.
struct POSAddress {
    std::string IP;
    int32_t Port = 2000;
    std::string Worker;  // left out of the JSON when empty
};

struct PurchaseRequest {
    ::Connection Connection;
    int64_t Amount = 0;  // hundredths
    int64_t AddAmount = 0;
    bool FacePay = false;  // written (last) only when true
    uint32_t MerchantId = 0;
    std::string SubMerchant;
};

struct ServiceRefundRequest {
    ::Connection Connection;
    int64_t Amount = 0;  // hundredths
    std::string RRN;
    std::string SubMerchant;
};

// Body of both the X report and the Z report.
struct SettlementRequest {
    ::Connection Connection;
    uint32_t MerchantId = 0;
};

struct CurrentReceiptRequest {
    ::Connection Connection;
    int32_t PrnFlag = 0;
};

// Body of the cancellation by receipt number.
struct VoidRequest {
    ::Connection Connection;
    int64_t InvoiceNumber = 0;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const Connection& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const POSAddress& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PurchaseRequest& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ServiceRefundRequest& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const SettlementRequest& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const CurrentReceiptRequest& in);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const VoidRequest& in);

// ---- answers -----------------------------------------------------------

// The status members every answer begins with.
struct ServiceStatus {
    uint32_t ErrorCode = 0;
    std::string ErrorDescription;
    uint32_t LastResult = 0;
    uint32_t LastStatMsgCode = 0;
    std::string LastStatMsgDescription;
    bool LostConnection = false;
    uint32_t ResponseCode = 0;
    bool Success = false;
};

struct TerminalInfo {
    std::string Model;
    std::string ProfileId;  // becomes the device identifier
    std::string SoftwareVersion;
    std::string Vendor;
    std::vector<std::string> Acquirers;
};

// The card operation's data. The fields stand in the alphabetical order of
// their keys, which is also the order they are read in. Unlike the
// requests, the answer carries MerchantId as text and 32-bit amounts.
struct Transaction {
    int32_t AddAmount = 0;
    std::string AddData;
    std::string Adv;
    std::string Adv2p;
    int32_t Amount = 0;
    std::string AuthCode;
    std::string BankAcquirer;
    std::string CaptureReference;
    std::string CardHolder;
    std::string Date;
    std::string ExpDate;
    int64_t InvoiceNumber = 0;
    std::string IssuerName;
    std::string MerchantId;
    std::string OperationType;
    std::string Pan;
    std::string PaymentSystem;
    std::string PosConditionCode;
    std::string PosEntryMode;
    std::string ProcessingCode;
    std::string RRN;
    std::string SignVerif;
    std::string SubMerchant;
    std::string TerminalId;
    std::string Time;
    std::string Track1;
    int32_t TrnStatus = 0;
    int32_t TxnType = 0;
};

// Answer of purchase, refund and void.
struct OperationResult : ServiceStatus {
    std::string Receipt;
    ::Transaction Transaction;
};

// Answer of the X and Z reports.
struct ReceiptResult : ServiceStatus {
    std::string Receipt;
};

// Answer of the current-receipt request. ReceiptNumber has no key of its
// own: it is found in Receipt while reading, "0" when there is none.
struct CurrentReceiptResult : ServiceStatus {
    std::string Receipt;
    std::string ReceiptNumber;
};

// Answer of the terminal-information request.
struct POSInfoResult : ServiceStatus {
    ::TerminalInfo TerminalInfo;
};

// One row of the SlipTable setting.
struct SlipTableRow {
    std::string ArbitraryText;
    std::string FieldName;
    std::string Filter;
    std::string ServiceName;
};

template <class T>
using ReadResult = boost::system::result<T>;

ReadResult<ServiceStatus> tag_invoke(boost::json::try_value_to_tag<ServiceStatus>, const boost::json::value& in);
ReadResult<TerminalInfo> tag_invoke(boost::json::try_value_to_tag<TerminalInfo>, const boost::json::value& in);
ReadResult<Transaction> tag_invoke(boost::json::try_value_to_tag<Transaction>, const boost::json::value& in);
ReadResult<OperationResult> tag_invoke(boost::json::try_value_to_tag<OperationResult>, const boost::json::value& in);
ReadResult<ReceiptResult> tag_invoke(boost::json::try_value_to_tag<ReceiptResult>, const boost::json::value& in);
ReadResult<CurrentReceiptResult> tag_invoke(boost::json::try_value_to_tag<CurrentReceiptResult>,
                                            const boost::json::value& in);
ReadResult<POSInfoResult> tag_invoke(boost::json::try_value_to_tag<POSInfoResult>, const boost::json::value& in);
ReadResult<SlipTableRow> tag_invoke(boost::json::try_value_to_tag<SlipTableRow>, const boost::json::value& in);

// Finds the receipt number in a receipt's text: first "ЧЕК N: <digits>"
// anywhere in the text, then "Чек № <digits>". Leaves `receiptNumber`
// unchanged when neither is there.
void extractReceiptNumber(std::string receipt, std::string& receiptNumber);

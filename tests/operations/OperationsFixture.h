// A platform session with the built add-in library and a stand-in
// integration service on loopback, for the tests of the terminal
// operations. The device settings point at the stand-in; the terminal
// address is only carried in the request bodies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlatformHarness.h"
#include "StandInService.h"

namespace ops {

inline harness::Library& library() {
    static harness::Library loaded;
    return loaded;
}

// The terminal the tests address, as its Connection object is written.
inline const std::string kTerminal = R"({"DestinationAddress":"192.168.0.10","Port":2000})";
// The device ID the stand-in's terminal reports unless scripted otherwise.
inline const std::string kDevice = "T0000001";

// The answer of a card operation: every status member and every transaction
// member, each with a plain value unless the test sets it.
struct OperationAnswer {
    bool success = true;
    uint64_t errorCode = 0;
    std::string errorDescription;
    std::string receipt = "TERMINAL RECEIPT\nЧЕК N: 000321\nОДОБРЕНО";
    int64_t invoiceNumber = 321;
    std::map<std::string, std::string> text{
        {"AddData", "add-data"},
        {"Adv", ""},
        {"Adv2p", ""},
        {"AuthCode", "AUTH42"},
        {"BankAcquirer", "DorozoDize Bank"},
        {"CaptureReference", ""},
        {"CardHolder", "IVANOV/IVAN"},
        {"Date", "14.05.2024"},
        {"ExpDate", "12/27"},
        {"IssuerName", "VISA CLASSIC"},
        {"MerchantId", "M-7"},
        {"OperationType", "Оплата"},
        {"Pan", "************4321"},
        {"PaymentSystem", "VISA"},
        {"PosConditionCode", "00"},
        {"PosEntryMode", "071"},
        {"ProcessingCode", "000000"},
        {"RRN", "400000000321"},
        {"SignVerif", "0"},
        {"SubMerchant", "sub"},
        {"TerminalId", "T0000001"},
        {"Time", "12:34:56"},
        {"Track1", ""},
    };
    bool withTransaction = true;

    std::string json() const;
};

// A JSON string literal for `text`.
std::string quoted(const std::string& text);

// An answer of the status members and a receipt: the reports and the
// current receipt.
std::string receiptAnswer(const std::string& receipt, bool success = true, uint64_t errorCode = 0,
                          const std::string& errorDescription = "");

class Operations : public ::testing::Test {
public:
    Operations();

    // ---- the stand-in ----
    standin::StandInService& service() { return *service_; }
    // Stops the stand-in: nothing listens on its port any more.
    // Stops the service and keeps its port bound without listening, so a
    // connection to it is refused and no other test's server can take it.
    void stopService();
    uint16_t servicePort() const { return port_; }
    void script(const std::string& path, const std::string& json) {
        service().script(path, standin::jsonAnswer(json));
    }
    void script(const std::string& path, const standin::Answer& answer) { service().script(path, answer); }
    std::vector<std::string> paths() const;
    std::vector<standin::RecordedRequest> requests() const { return service_->requests(); }
    // The body of the only request sent to `path`.
    std::string bodyOf(const std::string& path) const;

    // ---- the platform ----
    harness::Values values() { return session.values(); }
    // SetParameter, which must take the value.
    void setText(const std::string& name, const std::string& value);
    void setInt(const std::string& name, int32_t value);
    void setBool(const std::string& name, bool value);
    // Points the current settings at the stand-in and the test terminal.
    void configure();
    // Open with the current settings; the device ID it hands back.
    std::string open();
    // Calls a method that must complete (no exception reported by the
    // frame) and answer a Boolean; its answer.
    bool answer(const std::u16string& method, harness::Values& params);
    // Calls a method that must end through the frame's error report; the
    // report's description.
    std::string raises(const std::u16string& method, harness::Values& params);

    struct SeenError {
        int32_t code;
        std::string text;
    };
    SeenError lastError();
    // Puts a known last error in place, for tests of what leaves it alone.
    void presetLastError();
    std::string property(const std::u16string& name);

    harness::Session session{library()};

private:
    std::optional<standin::StandInService> service_;
    std::shared_ptr<void> portHolder_;
    uint16_t port_ = 0;
};

// Every slot holds what the caller passed: texts "slot1" and on.
void expectUntouched(const harness::Values& params, size_t from, size_t to);

}  // namespace ops

#include "OperationsFixture.h"

#include <cstdio>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace ops {

namespace {
// Returns the owner of a socket that is bound but not listening, typed as shared_ptr<void> so the
// fixture needn't know Holder, or null when open, set_option or bind fails; the io_context is
// declared first, so it outlives the socket it serves.
std::shared_ptr<void> holdPort(uint16_t port) {
    namespace net = boost::asio;
    struct Holder {
        net::io_context context;
        net::ip::tcp::socket socket{context};
    };
    auto holder = std::make_shared<Holder>();
    boost::system::error_code error;
    holder->socket.open(net::ip::tcp::v4(), error);
    // The stopped service's connections may linger in TIME_WAIT; a port
    // picked for another server is one without any bound socket.
    if (!error) holder->socket.set_option(net::socket_base::reuse_address(true), error);
    if (!error) holder->socket.bind({net::ip::make_address_v4("127.0.0.1"), port}, error);
    // Should the port not be had back at once, the test still meets a
    // refusal unless another server takes the port in the meantime.
    if (error) return nullptr;
    return holder;
}
}  // namespace

void Operations::stopService() {
    // The service is reset before holdPort runs, so its listening socket has let go of the port
    // that the holder binds next.
    service_.reset();
    portHolder_ = holdPort(port_);
}

// Escapes only the quote, the backslash, newline and carriage return; other bytes, UTF-8 text
// among them, pass through unchanged, so a"b plus a newline becomes "a\"b\n" with its quotes.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

namespace {

// Builds the status members without braces, so callers can append Receipt and more; Success comes
// last, so status(false, 31, "x") ends in "Success":false.
std::string status(bool success, uint64_t errorCode, const std::string& errorDescription) {
    return "\"ErrorCode\":" + std::to_string(errorCode) + ",\"ErrorDescription\":" + quoted(errorDescription) +
           ",\"LastResult\":0,\"LastStatMsgCode\":0,\"LastStatMsgDescription\":\"\","
           "\"LostConnection\":false,\"ResponseCode\":0,\"Success\":" +
           (success ? "true" : "false");
}

}  // namespace

std::string OperationAnswer::json() const {
    // Receipt is always written; the Transaction object has fixed members, then each text entry in
    // the map's sorted key order, and withTransaction false leaves the whole object out.
    std::string out = "{" + status(success, errorCode, errorDescription) + ",\"Receipt\":" + quoted(receipt);
    if (withTransaction) {
        out += ",\"Transaction\":{\"AddAmount\":0,\"Amount\":10000,\"InvoiceNumber\":" +
               std::to_string(invoiceNumber) + ",\"TrnStatus\":1,\"TxnType\":1";
        for (const auto& [key, value] : text) out += "," + quoted(key) + ":" + quoted(value);
        out += "}";
    }
    return out + "}";
}

std::string receiptAnswer(const std::string& receipt, bool success, uint64_t errorCode,
                          const std::string& errorDescription) {
    return "{" + status(success, errorCode, errorDescription) + ",\"Receipt\":" + quoted(receipt) + "}";
}

// The port is read once here and kept, so configure and stopService still know it after service_
// is reset.
Operations::Operations() : service_(std::in_place) { port_ = service_->port(); }

std::vector<std::string> Operations::paths() const {
    std::vector<std::string> out;
    for (const auto& request : service_->requests()) out.push_back(request.target);
    return out;
}

// Returns the last matching body, but the check fails unless exactly one request went to the path.
std::string Operations::bodyOf(const std::string& path) const {
    std::string body;
    int seen = 0;
    for (const auto& request : service_->requests())
        if (request.target == path) {
            body = request.body;
            ++seen;
        }
    EXPECT_EQ(seen, 1) << "requests to " << path;
    return body;
}

void Operations::setText(const std::string& name, const std::string& value) {
    auto params = values();
    params.text(name).text(value);
    // An ASSERT inside a void helper ends only the helper; the calling test goes on after the
    // failure is recorded.
    ASSERT_TRUE(answer(u"SetParameter", params)) << name;
}

void Operations::setInt(const std::string& name, int32_t value) {
    auto params = values();
    params.text(name).i4(value);
    ASSERT_TRUE(answer(u"SetParameter", params)) << name;
}

void Operations::setBool(const std::string& name, bool value) {
    auto params = values();
    params.text(name).boolean(value);
    ASSERT_TRUE(answer(u"SetParameter", params)) << name;
}

void Operations::configure() {
    setText("TerminalHost", "192.168.0.10");
    setInt("TerminalPort", 2000);
    setText("Server", "127.0.0.1");
    setInt("Port", port_);
}

std::string Operations::open() {
    auto params = values();
    params.empty();
    EXPECT_TRUE(answer(u"Open", params)) << lastError().text;
    // If Open leaves slot 0 without a string, the ID is empty, and later calls with it meet the
    // not-open path.
    return params[0].vt == VTYPE_PWSTR ? harness::textOf(params[0]) : std::string();
}

// The error reports are counted before the call, so any report the call adds fails the test; a
// non-Boolean result also fails the test, and the helper then answers false.
bool Operations::answer(const std::u16string& method, harness::Values& params) {
    const size_t reports = session.connection.errors.size();
    EXPECT_TRUE(session.call(method, params)) << harness::toUtf8(method) << " raised";
    EXPECT_EQ(session.connection.errors.size(), reports)
        << harness::toUtf8(method) << ": " << session.connection.errors.back().description;
    EXPECT_EQ(session.result.vt, VTYPE_BOOL) << harness::toUtf8(method);
    return session.result.vt == VTYPE_BOOL && session.result.bVal;
}

// Exactly one new report must appear, with code 1006 and the fixed source name; on any other count
// it records a failure and returns an empty string.
std::string Operations::raises(const std::u16string& method, harness::Values& params) {
    const size_t reports = session.connection.errors.size();
    EXPECT_FALSE(session.call(method, params)) << harness::toUtf8(method) << " completed";
    if (session.connection.errors.size() != reports + 1) {
        ADD_FAILURE() << harness::toUtf8(method) << ": expected one error report";
        return {};
    }
    const auto& report = session.connection.errors.back();
    EXPECT_EQ(report.code, 1006);
    EXPECT_EQ(report.source, "KorvanePOS");
    return report.description;
}

// GetLastError hands back the code as its I4 result and the text in its single parameter.
Operations::SeenError Operations::lastError() {
    auto params = values();
    params.empty();
    EXPECT_TRUE(session.call(u"GetLastError", params));
    EXPECT_EQ(session.result.vt, VTYPE_I4);
    return {session.result.lVal, harness::textOf(params[0])};
}

// A Close given a number instead of a device ID fails, and the check requires it to leave code
// 121, the marker later checks look for.
void Operations::presetLastError() {
    auto params = values();
    params.i4(5);
    EXPECT_FALSE(answer(u"Close", params));
    ASSERT_EQ(lastError().code, 121);
}

std::string Operations::property(const std::u16string& name) {
    tVariant value{};
    EXPECT_TRUE(session.get(name, value));
    std::string text = harness::textOf(value);
    // The text is copied out before the value the session allocated is released.
    harness::releaseValue(session.memory, value);
    return text;
}

// The range is inclusive: from 0 to 1 checks slots 0 and 1 for "slot0" and "slot1".
void expectUntouched(const harness::Values& params, size_t from, size_t to) {
    for (size_t i = from; i <= to; ++i) {
        ASSERT_EQ(params[i].vt, VTYPE_PWSTR) << "slot " << i;
        EXPECT_EQ(harness::textOf(params[i]), "slot" + std::to_string(i)) << "slot " << i;
    }
}

}  // namespace ops

/*
 * Sends one JSON POST and keeps its answer. run fills the member request and starts a chain of
 * resolve, connect, write and read, each a completion handler on Exchange. Every handler holds a
 * shared reference to the clientHttp, so the object lives as long as any step is pending. A
 * failing step records its error through fail and starts nothing further, which ends the chain.
 * Once the caller's I/O context has run out of work, the caller reads the outcome through
 * responseAccepted, the failure record and the status accessors, then takes the body.
 */
#include "HttpClient.h"

#include <map>
#include <optional>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/errc.hpp>

#include "TextConversion.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// An answer whose header exceeds 8 KiB or whose body exceeds 8 MiB fails the read with the
// parser's error, and that error lands in the failure record.
constexpr std::size_t kHeaderLimit = 8192;
constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;

}  // namespace

struct clientHttp::Exchange {
    Exchange(net::io_context& context, HttpDeadlines limits)
        : resolver(net::make_strand(context)), stream(net::make_strand(context)), deadlines(limits) {
        response.result(http::status::ok);
        // responseAccepted tests only whether the status is a key here. For example, 226 is
        // accepted while 209 and 299 are not.
        acceptedStatuses = {
            {200, "200 OK"},
            {201, "201 Created"},
            {202, "202 Accepted"},
            {203, "203 Non-Authoritative Information"},
            {204, "204 No Content"},
            {205, "205 Reset Content"},
            {206, "206 Partial Content"},
            {207, "207 Multi-Status"},
            {208, "208 Already Reported"},
            {226, "226 IM Used"},
        };
    }

    tcp::resolver resolver;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    // Only the keys are consulted.
    std::map<int, std::string> acceptedStatuses;
    // Zero means no step failed; responseAccepted looks at this value before it looks at the
    // status.
    int32_t lastErrorValue = 0;
    std::string lastErrorText;

    HttpDeadlines deadlines;
    // The parser is created fresh in on_write so that the two limits apply to this one read; it
    // does not exist before the write has finished.
    std::optional<http::response_parser<http::string_body>> parser;
    // Set only once a complete answer has been parsed. responseStatus and responseReason report 0
    // and empty until then.
    bool answered = false;

    // The failure texts end up in the driver's last error, whose converter
    // refuses anything but UTF-8: system messages follow the process locale
    // and a reason phrase is whatever bytes the service sent.
    void fail(const beast::error_code& error, const char* /*stage*/) {
        // A later failure overwrites an earlier one. For example, a shutdown error after a
        // successful read replaces nothing but still sets a nonzero value, so responseAccepted
        // then treats the exchange as status 400.
        lastErrorValue = error.value();
        lastErrorText = sanitizeUtf8(error.message());
    }

    void on_resolve(std::shared_ptr<clientHttp> self, const beast::error_code& error,
                   const tcp::resolver::results_type& results) {
        // Each handler returns on error without queuing another operation, so the chain stops at
        // the first failed step.
        if (error) return fail(error, "resolve");
        // One deadline for the attempts on every resolved address together.
        stream.expires_after(deadlines.connect);
        // The lambda copies self, keeping the clientHttp and its Exchange alive until the connect
        // completes.
        stream.async_connect(results, [self](const beast::error_code& ec, const tcp::endpoint&) {
            self->exchange_->on_connect(self, ec);
        });
    }

    void on_connect(std::shared_ptr<clientHttp> self, const beast::error_code& error) {
        if (error) return fail(error, "connect");
        // Writing the request and reading the whole answer share this one
        // deadline; the read does not renew it.
        stream.expires_after(deadlines.exchange);
        // request is a member of Exchange, so it stays valid for the whole asynchronous write,
        // which reads it by reference.
        http::async_write(stream, request, [self](const beast::error_code& ec, std::size_t) {
            self->exchange_->on_write(self, ec);
        });
    }

    void on_write(std::shared_ptr<clientHttp> self, const beast::error_code& error) {
        if (error) return fail(error, "write");
        // A parser left from an earlier read is replaced; emplace builds a new one each time.
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(kBodyLimit);
        http::async_read(stream, buffer, *parser, [self](const beast::error_code& ec, std::size_t) {
            self->exchange_->on_read(ec);
        });
    }

    void on_read(const beast::error_code& error) {
        if (error) return fail(error, "read");
        // release moves the parsed message into response; only after this does answered report a
        // complete answer.
        response = parser->release();
        answered = true;
        beast::error_code shutdownError;
        // Passing a local error_code makes shutdown report failure through it instead of throwing.
        stream.socket().shutdown(tcp::socket::shutdown_both, shutdownError);
        // The service may already have closed its side; that is no failure.
        if (shutdownError && shutdownError != boost::system::errc::not_connected) fail(shutdownError, "shutdown");
    }
};

clientHttp::clientHttp(net::io_context& context, HttpDeadlines deadlines)
    : exchange_(std::make_unique<Exchange>(context, deadlines)) {}

clientHttp::~clientHttp() = default;

void clientHttp::run(std::string host, std::string port, std::string target, std::string body, std::string login,
                     std::string password, int version) {
    // The request is built in place in Exchange because the later asynchronous write uses this
    // same object.
    auto& request = exchange_->request;
    request.version(version);
    request.method(http::verb::post);
    request.target(target);
    request.set(http::field::host, host);
    request.set(http::field::user_agent, "Boost.Beast/345");
    request.set(http::field::accept, "application/json");
    // The Basic header is added when either part is non-empty. For example, login "a" with an
    // empty password encodes "a:" as "YTo=".
    if (!login.empty() || !password.empty())
        request.set(http::field::authorization, "Basic " + base64Encode(login + ":" + password));
    request.set(http::field::content_type, "application/json");
    // prepare_payload below sets Content-Length again from the moved-in body, so the header
    // matches what is sent.
    request.set(http::field::content_length, std::to_string(body.size()));
    request.body() = std::move(body);
    request.prepare_payload();

    // shared_from_this requires that a shared_ptr already owns this object; otherwise it throws
    // std::bad_weak_ptr before anything is queued.
    auto self = shared_from_this();
    exchange_->resolver.async_resolve(
        host, port, [self](const beast::error_code& ec, const tcp::resolver::results_type& results) {
            self->exchange_->on_resolve(self, ec, results);
        });
}

bool clientHttp::responseAccepted() {
    auto& x = *exchange_;
    // Any recorded failure is judged as status 400, which is not among the accepted keys, so a
    // failed exchange is not accepted whatever response holds.
    const int status = x.lastErrorValue != 0 ? 400 : static_cast<int>(x.response.result_int());
    if (x.acceptedStatuses.count(status) != 0) return true;
    // A failure text that is already recorded is kept. Only a refused status with no recorded
    // failure gets the reason phrase as its text.
    if (!x.lastErrorText.empty()) return false;
    // reason() gives the phrase as received, or the library's standard
    // phrase for the code when the service sent none.
    x.lastErrorText = sanitizeUtf8(std::string(x.response.reason()));
    return false;
}

int32_t clientHttp::lastErrorValue() const { return exchange_->lastErrorValue; }

const std::string& clientHttp::lastErrorText() const { return exchange_->lastErrorText; }

unsigned clientHttp::responseStatus() const { return exchange_->answered ? exchange_->response.result_int() : 0; }

std::string clientHttp::responseReason() const {
    return exchange_->answered ? sanitizeUtf8(std::string(exchange_->response.reason())) : std::string();
}

// std::exchange leaves an empty body behind, so a second call returns an empty string.
std::string clientHttp::takeResponseBody() { return std::exchange(exchange_->response.body(), std::string()); }

std::string clientHttp::base64Encode(const std::string& text) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Reserves four characters per started group of three bytes. For example, 5 bytes reserve (5 +
    // 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes forms 24 bits, which are split into four 6-bit alphabet
    // indices, high bits first.
    for (; i + 3 <= text.size(); i += 3) {
        const uint32_t group = (uint32_t(uint8_t(text[i])) << 16) | (uint32_t(uint8_t(text[i + 1])) << 8) |
                               uint32_t(uint8_t(text[i + 2]));
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        out += alphabet[(group >> 6) & 0x3F];
        out += alphabet[group & 0x3F];
    }
    // One or two bytes may be left over. Empty input leaves rest 0 and returns an empty string.
    const std::size_t rest = text.size() - i;
    if (rest > 0) {
        uint32_t group = uint32_t(uint8_t(text[i])) << 16;
        if (rest == 2) group |= uint32_t(uint8_t(text[i + 1])) << 8;
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        // One leftover byte gives two characters and "=="; two give three characters and "=". For
        // example, "ab" becomes "YWI=".
        out += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

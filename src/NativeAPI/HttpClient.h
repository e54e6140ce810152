// One POST to the integration service and its answer, over plain HTTP/1.1.
// The network details live in the .cpp file; this header stays light so
// that the operations can include it freely.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

// Deadlines of one exchange: `connect` covers the connection attempts to
// every resolved address together, `exchange` the writing of the request
// and the reading of the whole answer after the connection.
struct HttpDeadlines {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds exchange{std::chrono::seconds(180)};
};

// Serves exactly one exchange and is never reused. Always create it with
// std::make_shared: every pending step holds a shared reference to it.
// Everything runs on the thread that runs the I/O context.
class clientHttp : public std::enable_shared_from_this<clientHttp> {
public:
    explicit clientHttp(boost::asio::io_context& context, HttpDeadlines deadlines = {});
    ~clientHttp();
    clientHttp(const clientHttp&) = delete;
    clientHttp& operator=(const clientHttp&) = delete;

    // Prepares the request and starts resolving `host`; returns at once.
    // Nothing travels until the caller runs the I/O context. `version` is
    // 11 for HTTP/1.1.
    void run(std::string host, std::string port, std::string target, std::string body, std::string login,
             std::string password, int version);

    // Judges the finished exchange: true for an answer with an accepted
    // status (200 to 208, 226). On a refused status alone, sets the error
    // text to the reason phrase and leaves the error value 0.
    bool responseAccepted();

    // The failure record: the network library's error value and its text
    // (always valid UTF-8), or 0 and an empty text.
    int32_t lastErrorValue() const;
    const std::string& lastErrorText() const;

    // The status and reason phrase of the answer read (the library's
    // standard phrase when the service sent none; valid UTF-8); 0 and
    // empty when no complete answer arrived.
    unsigned responseStatus() const;
    std::string responseReason() const;

    // Moves the answer's body out; the client keeps an empty body.
    std::string takeResponseBody();

    // Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
    static std::string base64Encode(const std::string& text);

private:
    struct Exchange;
    std::unique_ptr<Exchange> exchange_;
};

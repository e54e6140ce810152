/*
 * An HTTP/1.1 server on the loopback address that runs all its I/O on one background thread. The
 * acceptor starts a Session for each connection. The Session reads one request, takes the scripted
 * or default answer under the server's mutex, records the request, waits the answer's delay, and
 * then writes the answer as its Delivery mode says. Scripts, records and the observer are shared
 * between the caller's thread and the I/O thread, always behind that one mutex. Construction binds
 * the socket and starts the thread; destruction stops the I/O context and joins the thread.
 */
#include "StandInService.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

namespace standin {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// The answer is written byte by byte as scripted, not through the HTTP
// library's serializer, so that it can carry an empty reason phrase and be
// cut off anywhere.
struct EncodedAnswer {
    // The status line and all header fields, ending with the blank line that closes the header
    // block.
    std::string header;
    std::string body;
};

// For example, a 10-byte body with no extra fields gives "HTTP/1.1 200 OK", Content-Type and
// "Content-Length: 10", then "\r\n".
EncodedAnswer encode(const Answer& answer) {
    EncodedAnswer out;
    out.header = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    // HTTP gives 1xx, 204 and 304 answers no body, so the body is dropped along with the framing
    // fields; extra fields are still sent.
    const bool bodyless = answer.status < 200 || answer.status == 204 || answer.status == 304;
    if (!bodyless) {
        out.header += "Content-Type: application/json\r\n";
        if (answer.chunked) {
            out.header += "Transfer-Encoding: chunked\r\n";
            constexpr std::size_t kChunk = 4096;
            for (std::size_t at = 0; at < answer.body.size(); at += kChunk) {
                const std::string piece = answer.body.substr(at, kChunk);
                char size[32];
                // Chunk sizes are written in hexadecimal. A 5000-byte body becomes a chunk of
                // "1000" (4096 bytes) and one of "388" (904 bytes).
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                out.body += size + piece + "\r\n";
            }
            // The zero-size chunk and its empty trailer end the chunked body; an empty body
            // consists of this alone.
            out.body += "0\r\n\r\n";
        } else {
            out.header += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
            out.body = answer.body;
        }
    }
    // Extra fields come after the framing fields and are not checked, so they may repeat or
    // contradict them.
    for (const auto& [name, value] : answer.fields) out.header += name + ": " + value + "\r\n";
    out.header += "\r\n";
    return out;
}

}  // namespace

struct StandInService::Server {
    // The records outlive the I/O context, whose destruction ends the
    // sessions still open.
    mutable std::mutex mutex;
    std::map<std::string, Answer> scripts;
    std::vector<RecordedRequest> records;
    std::function<void(const RecordedRequest&)> observer;

    net::io_context context;
    tcp::acceptor acceptor{context};
    uint16_t port = 0;
    std::thread thread;

    // Returns a copy, so the session keeps a stable answer even if the script changes after the
    // lock is released.
    Answer answerFor(const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = scripts.find(target);
        return it != scripts.end() ? it->second : defaultAnswer(target);
    }

    // The observer is copied under the lock and called after it is released. The observer can
    // therefore call requests() or script() without deadlocking on the non-recursive mutex.
    void record(RecordedRequest request) {
        std::function<void(const RecordedRequest&)> notify;
        {
            std::lock_guard<std::mutex> lock(mutex);
            records.push_back(request);
            notify = observer;
        }
        if (notify) notify(request);
    }

    void accept();
};

namespace {

// Each pending handler holds a shared_ptr to the session, so the session is destroyed once its
// last handler has run or been discarded. Only one request is served per connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Lookup = std::function<Answer(const std::string&)>;
    using Record = std::function<void(RecordedRequest)>;

    Session(tcp::socket socket, Lookup lookup, Record record)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          lookup_(std::move(lookup)),
          record_(std::move(record)) {}

    void start() {
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, parser_, [self](error_code ec, std::size_t) { self->onRequest(ec); });
    }

private:
    void onRequest(error_code ec) {
        // A read error, or a client that closes before the request is complete, leaves nothing
        // recorded.
        if (ec) return close();
        const auto& message = parser_.get();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.version = message.version();
        for (const auto& field : message) request.fields.emplace_back(field.name_string(), field.value());
        request.body = message.body();
        // Kept in a member because it is delivered later, from the timer's handler.
        answer_ = lookup_(request.target);
        record_(std::move(request));

        auto self = shared_from_this();
        timer_.expires_after(answer_.delay);
        // The wait's error is ignored, so a zero delay still goes through the handler, and the
        // answer is delivered either way.
        timer_.async_wait([self](error_code) { self->deliver(); });
    }

    void deliver() {
        const EncodedAnswer encoded = encode(answer_);
        switch (answer_.delivery) {
            case Delivery::Whole:
                return send(encoded.header + encoded.body, true);
            case Delivery::Never:
                return drain();
            case Delivery::CloseBeforeAnswer:
                return close();
            case Delivery::CloseInHeader:
                // Integer halving: an 81-byte header block sends 40 bytes before the close.
                return send(encoded.header.substr(0, encoded.header.size() / 2), false);
            case Delivery::CloseInBody:
                // With an empty body, only the header block is sent before the close.
                return send(encoded.header + encoded.body.substr(0, encoded.body.size() / 2), false);
            case Delivery::InPieces: {
                pieces_ = {encoded.header};
                // The piece size is rounded up. A 10-byte body in 3 pieces gives sizes 4, 4 and 2.
                // A 2-byte body asked for 5 pieces gives only 2 pieces of 1 byte. The header block
                // is always the first piece.
                const std::size_t count = std::max(1u, answer_.pieces);
                const std::size_t size = std::max<std::size_t>(1, (encoded.body.size() + count - 1) / count);
                for (std::size_t at = 0; at < encoded.body.size(); at += size)
                    pieces_.push_back(encoded.body.substr(at, size));
                return sendPiece();
            }
        }
    }

    // Writes the next piece of an answer sent in pieces; the last one
    // completes it.
    void sendPiece() {
        // The write refers to out_, which must stay alive until the write completes.
        out_ = std::move(pieces_.front());
        pieces_.pop_front();
        auto self = shared_from_this();
        net::async_write(socket_, net::buffer(out_), [self](error_code ec, std::size_t) {
            if (ec) return self->close();
            if (self->pieces_.empty()) return self->endAnswer();
            // The pause comes between pieces, never before the header block.
            self->timer_.expires_after(self->answer_.pause);
            self->timer_.async_wait([self](error_code) { self->sendPiece(); });
        });
    }

    // After a whole answer the client is left to close first; after a cut
    // answer the stand-in closes at once.
    void send(std::string bytes, bool whole) {
        out_ = std::move(bytes);
        auto self = shared_from_this();
        net::async_write(socket_, net::buffer(out_), [self, whole](error_code ec, std::size_t) {
            if (ec || !whole) return self->close();
            self->endAnswer();
        });
    }

    // Shutting down the sending side tells the client the answer is over, while the socket stays
    // open until the client closes it.
    void endAnswer() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        drain();
    }

    // Holds the connection until the client ends it.
    void drain() {
        auto self = shared_from_this();
        // Anything the client sends now, including a further request, is read into scratch_ and
        // discarded.
        socket_.async_read_some(net::buffer(scratch_), [self](error_code ec, std::size_t) {
            // End of stream or an error ends the chain of handlers, which releases the session.
            if (ec) return self->close();
            self->drain();
        });
    }

    // Errors are ignored because the peer may already have closed the socket.
    void close() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    net::steady_timer timer_;
    Lookup lookup_;
    Record record_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    Answer answer_;
    std::string out_;
    std::deque<std::string> pieces_;
    std::array<char, 4096> scratch_{};
};

}  // namespace

// Each accept queues the next one. An aborted operation or a closed acceptor ends the loop, while
// any other error only skips that connection.
void StandInService::Server::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            // The lambdas capture the server itself. That is sound because the scripts and records
            // are destroyed after the context, which holds every session.
            std::make_shared<Session>(
                std::move(socket), [this](const std::string& target) { return answerFor(target); },
                [this](RecordedRequest request) { record(std::move(request)); })
                ->start();
        }
        accept();
    });
}

// The throwing Asio calls report a bind failure as an exception. With port 0 the real port is read
// back from the socket after listen.
StandInService::StandInService(uint16_t port) : server_(std::make_unique<Server>()) {
    auto& acceptor = server_->acceptor;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    server_->port = acceptor.local_endpoint().port();
    // The first accept is queued before run() starts, so run() has work and does not return at
    // once.
    server_->accept();
    server_->thread = std::thread([server = server_.get()] { server->context.run(); });
}

// stop() makes run() return, and join() waits for it. Destroying the server afterwards discards
// the pending handlers, which closes the remaining sessions.
StandInService::~StandInService() {
    server_->context.stop();
    server_->thread.join();
}

// Read without the lock because it is set before the thread starts and never changes.
uint16_t StandInService::port() const { return server_->port; }

// A session that has already looked up its answer keeps the copy it took.
void StandInService::script(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(server_->mutex);
    server_->scripts[path] = std::move(answer);
}

void StandInService::clearScripts() {
    std::lock_guard<std::mutex> lock(server_->mutex);
    server_->scripts.clear();
}

std::vector<RecordedRequest> StandInService::requests() const {
    std::lock_guard<std::mutex> lock(server_->mutex);
    // A copy, so the caller can use it while new requests arrive.
    return server_->records;
}

void StandInService::clearRequests() {
    std::lock_guard<std::mutex> lock(server_->mutex);
    server_->records.clear();
}

// A record() call already past its lock may still call the previous observer.
void StandInService::onRequest(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard<std::mutex> lock(server_->mutex);
    server_->observer = std::move(observer);
}

}  // namespace standin

#include "ReportServer.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <json/json.h>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// A report may carry a whole reassembled long message: several MiB.
constexpr std::uint64_t kBodyLimit = 64ull << 20;

Json::Value parseReport(const std::string& body) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // If the body is not valid JSON or is not a JSON object, it is replaced by an "unreadable
    // report" event that keeps at most the first 200 characters of the body.
    if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors) || !value.isObject()) {
        // Kept, so that the test shows it rather than waiting in vain.
        value = Json::Value(Json::objectValue);
        value["event"] = "unreadable report";
        value["data"] = body.substr(0, 200);
    }
    return value;
}

} // namespace

struct ReportServer::Server {
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<Json::Value> reports;

    net::io_context context;
    tcp::acceptor acceptor{context};
    uint16_t port = 0;
    std::thread thread;

    void add(Json::Value report) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(std::move(report));
        }
        // Notifies after the lock is released, so that woken waiters do not block at once on the
        // mutex.
        arrived.notify_all();
    }

    void accept();
};

namespace {

// One connection; fetch keeps connections alive, so it serves requests until
// the client closes.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Add = std::function<void(const std::string&)>;

    Session(tcp::socket socket, Add add) : socket_(std::move(socket)), add_(std::move(add)) {}

    void start() { readNext(); }

private:
    void readNext() {
        // Each request gets a new parser. A body larger than kBodyLimit makes the read fail, and
        // the connection is then closed.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        // Capturing self keeps the Session alive while an operation is pending. Once none holds
        // it, the Session is destroyed.
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, *parser_, [self](error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void onRequest(error_code ec) {
        if (ec)
            return close();
        const auto& request = parser_->get();
        // Only a POST to exactly /report is stored. Any other request still gets a 404, so a
        // kept-alive connection goes on.
        const bool posted = request.method() == http::verb::post && request.target() == "/report";
        if (posted)
            add_(request.body());

        // response_ is a member, so it stays alive until async_write completes.
        response_ = {};
        response_.version(request.version());
        response_.result(posted ? http::status::no_content : http::status::not_found);
        response_.keep_alive(request.keep_alive());
        response_.prepare_payload();
        auto self = shared_from_this();
        http::async_write(socket_, response_, [self](error_code ec, std::size_t) {
            if (ec || !self->response_.keep_alive())
                return self->close();
            self->readNext();
        });
    }

    void close() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    Add add_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::empty_body> response_;
};

} // namespace

void ReportServer::Server::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        // An aborted or closed acceptor ends the accept loop. Any other error only drops that one
        // connection.
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (!ec)
            std::make_shared<Session>(std::move(socket), [this](const std::string& body) {
                add(parseReport(body));
            })->start();
        accept();
    });
}

ReportServer::ReportServer() : server_(std::make_unique<Server>()) {
    auto& acceptor = server_->acceptor;
    // Port 0 lets the OS pick a free port, which is read back after listen.
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    server_->port = acceptor.local_endpoint().port();
    server_->accept();
    // The first accept is queued before run starts, so run has work and does not return at once.
    server_->thread = std::thread([server = server_.get()] { server->context.run(); });
}

ReportServer::~ReportServer() {
    // stop makes run return on the background thread, so join can finish.
    server_->context.stop();
    server_->thread.join();
}

uint16_t ReportServer::port() const { return server_->port; }

bool ReportServer::waitForEvent(const std::vector<std::string>& events,
                                std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(server_->mutex);
    // The check runs at once and after each notification, so reports that arrived earlier count
    // too. For example, with events {"done","error"}, a stored report whose event is "error" makes
    // this return true. If no match comes before the deadline, it returns false.
    return server_->arrived.wait_until(lock, deadline, [&] {
        return std::any_of(server_->reports.begin(), server_->reports.end(), [&](const Json::Value& report) {
            return std::find(events.begin(), events.end(), report["event"].asString()) != events.end();
        });
    });
}

std::vector<Json::Value> ReportServer::reports() const {
    std::vector<Json::Value> copy;
    {
        std::lock_guard<std::mutex> lock(server_->mutex);
        copy = server_->reports;
    }
    // A missing "seq" reads as 0, so such reports sort first. stable_sort keeps arrival order
    // among reports with equal seq.
    std::stable_sort(copy.begin(), copy.end(), [](const Json::Value& a, const Json::Value& b) {
        return a["seq"].asLargestInt() < b["seq"].asLargestInt();
    });
    return copy;
}

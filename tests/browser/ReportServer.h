// The test's ear in the browser: an HTTP server on 127.0.0.1 to which the
// test extension POSTs one JSON report per event (a message it sent or
// received, a reassembled long message, the end of its run).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <json/value.h>

class ReportServer {
public:
    // Listens on 127.0.0.1 on a port the system picks; serves on a thread of
    // its own until destroyed.
    ReportServer();
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    uint16_t port() const;

    // Waits until a report whose "event" is one of `events` has arrived or
    // the deadline has passed; true when one arrived.
    bool waitForEvent(const std::vector<std::string>& events,
                      std::chrono::steady_clock::time_point deadline) const;

    // Every report received so far, ordered by its "seq" number (the order
    // in which the extension made them).
    std::vector<Json::Value> reports() const;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

// A stand-in for the Korvane POS integration service: a real HTTP/1.1
// server on 127.0.0.1 that records every request and answers each path as
// scripted, or with a plausible successful answer of the real service.
// Used in-process by the tests and by the korvane-standin program.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace standin {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// How much of the answer reaches the client.
enum class Delivery {
    Whole,              // the complete answer
    Never,              // keep the connection open and send nothing
    CloseBeforeAnswer,  // close the connection without sending a byte
    CloseInHeader,      // send half of the header block, then close
    CloseInBody,        // send the header block and half of the (non-empty) body, then close
    InPieces,           // send the header block, then the body in `pieces` parts, each after `pause`
};

struct Answer {
    unsigned status = 200;
    std::string reason = "OK";  // sent as given; may be empty
    std::string body;
    // Sent after Content-Type and the length field; for an oversize header
    // add a long field here.
    HeaderFields fields;
    bool chunked = false;  // Transfer-Encoding: chunked instead of Content-Length
    std::chrono::milliseconds delay{0};  // waited after the request, before any delivery
    unsigned pieces = 1;                 // Delivery::InPieces only
    std::chrono::milliseconds pause{0};  // Delivery::InPieces only
    Delivery delivery = Delivery::Whole;
};

// An answer with a JSON body and status 200 "OK".
Answer jsonAnswer(std::string body);

// The answer the stand-in gives a path that was not scripted: a successful
// answer of the path's record for every path of the service, 404
// "Not Found" for anything else.
Answer defaultAnswer(const std::string& path);

struct RecordedRequest {
    std::string method;
    std::string target;
    unsigned version = 0;  // 11 for HTTP/1.1
    HeaderFields fields;   // in the order received, names as sent
    std::string body;
};

class StandInService {
public:
    // Listens on 127.0.0.1:`port`; 0 lets the system pick a free port.
    // Serves on a thread of its own until destroyed.
    explicit StandInService(uint16_t port = 0);
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    uint16_t port() const;

    // Every later request to `path` gets `answer`.
    void script(const std::string& path, Answer answer);
    // Back to the default answers; the record of requests is kept.
    void clearScripts();

    // Requests in the order they were read completely.
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Called on the server's thread for each request as it is recorded.
    void onRequest(std::function<void(const RecordedRequest&)> observer);

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace standin

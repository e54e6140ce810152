// One whole exchange with the integration service, performed the way every
// operation needs it: a private I/O context and client, run to the end on
// the calling thread, then judged.
#pragma once

#include <cstdint>
#include <string>

#include "HttpClient.h"

// Where the service listens and how to log in (all texts UTF-8).
struct ServiceAddress {
    std::string server;
    int32_t port = 5000;
    std::string login;
    std::string password;
};

struct ServiceReply {
    // The answer arrived whole with an accepted status (200 to 208, 226).
    bool accepted = false;
    // When not accepted: the network library's error value and text, or 0
    // and the reason phrase when only the status was refused. The text is
    // always valid UTF-8.
    int32_t errorValue = 0;
    std::string errorText;
    // The answer's status and reason phrase; 0 and empty when no complete
    // answer was read.
    unsigned status = 0;
    std::string reason;
    // The answer's body (UTF-8, possibly empty); filled only when accepted.
    std::string body;
};

// POSTs `body` to `target` on the service and waits for the outcome.
// Network failures and refused statuses come back in the reply; only a
// failure of the I/O context itself throws (boost::system::system_error).
//
//   ServiceReply reply = exchangeWithService(address, servicePath::Purchase, text);
//   if (!reply.accepted) -> last error: reply.errorValue, reply.errorText
//   else                 -> parse reply.body and read the path's answer record
ServiceReply exchangeWithService(const ServiceAddress& service, const std::string& target, std::string body,
                                 HttpDeadlines deadlines = {});

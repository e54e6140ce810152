/*
 * Runs one POST to completion on a fresh io_context and copies the client's outcome into a
 * ServiceReply.
 */
#include "ServiceExchange.h"

#include <memory>
#include <utility>

#include <boost/asio/io_context.hpp>

ServiceReply exchangeWithService(const ServiceAddress& service, const std::string& target, std::string body,
                                 HttpDeadlines deadlines) {
    // Declared first so that it outlives the client.
    boost::asio::io_context context;
    auto client = std::make_shared<clientHttp>(context, deadlines);
    client->run(service.server, std::to_string(service.port), target, std::move(body), service.login,
                service.password, 11);
    // Blocks until the client has no work left, so every value read below is final.
    context.run();

    ServiceReply reply;
    reply.accepted = client->responseAccepted();
    reply.errorValue = client->lastErrorValue();
    reply.errorText = client->lastErrorText();
    reply.status = client->responseStatus();
    reply.reason = client->responseReason();
    // The body is moved out only when accepted, so a refused reply always carries an empty body.
    if (reply.accepted) reply.body = client->takeResponseBody();
    return reply;
}

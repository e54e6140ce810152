// The HTTP exchange with the integration service, against the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include "HttpClient.h"
#include "ServiceExchange.h"
#include "ServiceRecords.h"
#include "StandInService.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using standin::Answer;
using standin::Delivery;
using standin::HeaderFields;

namespace {

// Short deadlines for the tests that wait for one to pass.
const HttpDeadlines kShortDeadlines{300ms, 300ms};

// Fixture: each test gets its own `service` on a loopback port, and the helpers below send every
// request through exchangeWithService with that port, so each test sees only the requests it made
// itself.
class HttpExchange : public testing::Test {
public:
    // The two empty strings leave login and password unset, which is why RequestWithoutCredentials
    // expects no Authorization field.
    ServiceAddress local() const { return ServiceAddress{"127.0.0.1", service.port(), "", ""}; }

    // A default-constructed HttpDeadlines is used unless a test passes its own; the timeout tests
    // pass a short one for the phase they exercise.
    ServiceReply post(const std::string& target, std::string body = "{}", HttpDeadlines deadlines = {}) {
        return exchangeWithService(local(), target, std::move(body), deadlines);
    }

    // Scripts the answer for "/test" and then posts to it. Tests that call it twice send two
    // requests to the same path, each getting the answer as scripted at the time of that call.
    ServiceReply answered(Answer answer, HttpDeadlines deadlines = {}) {
        service.script("/test", std::move(answer));
        return post("/test", "{}", deadlines);
    }

    // Fails the test unless exactly one request was recorded. On zero it returns a default record,
    // so the checks that follow compare against empty fields instead of reading front() of an
    // empty vector.
    standin::RecordedRequest onlyRequest() const {
        auto requests = service.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? standin::RecordedRequest{} : requests.front();
    }

    standin::StandInService service;
};

// Shared checks for transport and parse failures. Both the numeric value and the message must
// match the given error code, and no body may come through with a refused reply.
void expectFailure(const ServiceReply& reply, const beast::error_code& expected) {
    EXPECT_FALSE(reply.accepted);
    EXPECT_EQ(reply.errorValue, expected.value());
    EXPECT_EQ(reply.errorText, expected.message());
    EXPECT_TRUE(reply.body.empty());
}

// Inputs of 0 to 4 bytes cover every padding case (none, one '=', two '='). The three-byte entry
// yields the '+' and '/' symbols. The two-byte string is built with an explicit length so its
// embedded NULs are encoded rather than ending the input. The UTF-8 entry checks that multi-byte
// text is encoded byte by byte.
TEST(Base64, StandardAlphabetAndPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {"user:secret", "dXNlcjpzZWNyZXQ="},
        {"\xFB\xFF\xBF", "+/+/"},
        {std::string("\0\0", 2), "AAA="},
        {u8"кассир:пароль", "0LrQsNGB0YHQuNGAOtC/0LDRgNC+0LvRjA=="},
    };
    // Streaming the input into the failure message shows which case failed.
    for (const auto& [text, encoded] : cases) EXPECT_EQ(clientHttp::base64Encode(text), encoded) << text;
}

// Comparing the whole HeaderFields list checks field order as well as which fields are present;
// Content-Length is body.size(), the byte count of the UTF-8 text, not its character count.
TEST_F(HttpExchange, RequestWithoutCredentials) {
    const std::string body = u8R"({"Amount":100,"Worker":"Каса"})";
    const ServiceReply reply = post("/api/v2/Purchase", body);
    EXPECT_TRUE(reply.accepted);

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v2/Purchase");
    // Beast represents HTTP/1.1 as the version number 11.
    EXPECT_EQ(request.version, 11u);
    EXPECT_EQ(request.body, body);
    const HeaderFields expected = {
        {"Host", "127.0.0.1"},
        {"User-Agent", "Boost.Beast/345"},
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Content-Length", std::to_string(body.size())},
    };
    EXPECT_EQ(request.fields, expected);
}

// Authorization is sent when either login or password is non-empty, including when only one of
// them is set. It sits between Accept and Content-Type, and each expected value uses the Basic
// scheme.
TEST_F(HttpExchange, AuthorizationWhenLoginOrPasswordIsSet) {
    struct Case {
        const char* login;
        const char* password;
        const char* authorization;
    };
    const Case cases[] = {
        {"user", "secret", "Basic dXNlcjpzZWNyZXQ="},
        {"user", "", "Basic dXNlcjo="},
        {"", "secret", "Basic OnNlY3JldA=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.password);
        // Clearing before each case keeps onlyRequest() at one request per iteration.
        service.clearRequests();
        ServiceAddress address = local();
        address.login = c.login;
        address.password = c.password;
        EXPECT_TRUE(exchangeWithService(address, "/api/v2/Settlement", "{}").accepted);
        const HeaderFields expected = {
            {"Host", "127.0.0.1"},
            {"User-Agent", "Boost.Beast/345"},
            {"Accept", "application/json"},
            {"Authorization", c.authorization},
            {"Content-Type", "application/json"},
            {"Content-Length", "2"},
        };
        EXPECT_EQ(onlyRequest().fields, expected);
    }
}

// An empty body is still sent with an explicit Content-Length of 0, which is the last field.
TEST_F(HttpExchange, EmptyBodyIsSentWithLengthZero) {
    EXPECT_TRUE(post("/api/v2/DisconnectDevice", "").accepted);
    const auto request = onlyRequest();
    EXPECT_EQ(request.body, "");
    ASSERT_FALSE(request.fields.empty());
    EXPECT_EQ(request.fields.back(), (std::pair<std::string, std::string>{"Content-Length", "0"}));
}

// Host carries the server text exactly as given, with no port appended even though the port is not
// 80; for the empty name the Host value is empty too.
TEST_F(HttpExchange, HostFieldIsTheServerTextAlone) {
    // "localhost" and the empty name both resolve to the loopback addresses;
    // the stand-in listens on the IPv4 one only.
    for (const char* server : {"localhost", ""}) {
        SCOPED_TRACE(server);
        service.clearRequests();
        const ServiceReply reply = exchangeWithService(ServiceAddress{server, service.port(), "", ""},
                                                       "/api/v2/Purchase", "{}");
        EXPECT_TRUE(reply.accepted) << reply.errorText;
        const auto request = onlyRequest();
        ASSERT_FALSE(request.fields.empty());
        EXPECT_EQ(request.fields.front(), (std::pair<std::string, std::string>{"Host", server}));
    }
}

// One row of the status table. errorText is only compared for refused replies; accepted rows leave
// it empty.
struct StatusCase {
    unsigned status;
    const char* reason;
    bool accepted;
    const char* errorText;  // when refused
};

class Statuses : public HttpExchange, public testing::WithParamInterface<StatusCase> {};

// A 204 answer carries no body. errorValue stays 0 for every row, because refusal by status is not
// a transport error; accepted replies keep the body, while refused ones drop it and carry a text
// in errorText instead.
TEST_P(Statuses, AcceptedOnlyFrom200To208And226) {
    const StatusCase& c = GetParam();
    Answer answer;
    answer.status = c.status;
    answer.reason = c.reason;
    answer.body = c.status == 204 ? "" : R"({"k":1})";
    const ServiceReply reply = answered(answer);
    EXPECT_EQ(reply.accepted, c.accepted);
    EXPECT_EQ(reply.errorValue, 0);
    EXPECT_EQ(reply.status, c.status);
    if (c.accepted) {
        EXPECT_EQ(reply.body, answer.body);
        EXPECT_EQ(reply.errorText, "");
    } else {
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(reply.errorText, c.errorText);
    }
}

// Codes 200 to 208 and 226 are accepted, while 209 and 225 just outside that range are refused. A
// reason phrase sent by the service is passed through as is, even an unusual one such as
// "Whatever" or "Nicht gefunden". An empty phrase falls back to the library's standard text:
// "Internal Server Error" for 500, and "<unknown-status>" for 225 and 299. The 208 row with an
// empty reason is still accepted, because acceptance depends only on the code.
INSTANTIATE_TEST_SUITE_P(
    Table, Statuses,
    testing::Values(StatusCase{200, "OK", true, ""}, StatusCase{201, "Created", true, ""},
                    StatusCase{204, "No Content", true, ""}, StatusCase{208, "", true, ""},
                    StatusCase{226, "IM Used", true, ""}, StatusCase{209, "Whatever", false, "Whatever"},
                    StatusCase{225, "", false, "<unknown-status>"},
                    StatusCase{300, "Multiple Choices", false, "Multiple Choices"},
                    StatusCase{400, "Bad Request", false, "Bad Request"},
                    StatusCase{404, "Not Found", false, "Not Found"},
                    StatusCase{404, "Nicht gefunden", false, "Nicht gefunden"},
                    StatusCase{500, "", false, "Internal Server Error"},
                    StatusCase{299, "", false, "<unknown-status>"}));

// 10000 bytes plus a marker at the end, sent chunked; matching the whole body shows every chunk
// was joined in order and the tail was kept.
TEST_F(HttpExchange, ChunkedAnswerIsReassembled) {
    Answer answer;
    answer.chunked = true;
    answer.body = std::string(10000, 'x') + "end";
    const ServiceReply reply = answered(answer);
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(reply.body, answer.body);
}

// 0xFF never occurs in UTF-8, and here 0xC3 lacks its continuation byte. Each bad byte becomes one
// U+FFFD (EF BF BD), and the same cleaned text appears in both reason and errorText.
TEST_F(HttpExchange, ReasonPhraseIsHandedOutAsValidUtf8) {
    Answer answer;
    answer.status = 503;
    answer.reason = "Bad \xFF\xC3 end";
    const ServiceReply reply = answered(answer);
    EXPECT_FALSE(reply.accepted);
    EXPECT_EQ(reply.errorValue, 0);
    EXPECT_EQ(reply.errorText, "Bad \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(reply.reason, reply.errorText);
}

TEST_F(HttpExchange, ConnectionRefused) {
    // A port bound without listening refuses connections, and stays ours.
    net::io_context context;
    // Binding to port 0 lets the OS choose a free port. Keeping `probe` open for the whole test
    // keeps that port from being taken by anything else.
    tcp::socket probe(context, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0));
    const auto port = probe.local_endpoint().port();

    const ServiceReply reply = exchangeWithService(ServiceAddress{"127.0.0.1", port, "", ""}, "/x", "{}");
    expectFailure(reply, net::error::connection_refused);
    // Status stays 0 because no response was ever read.
    EXPECT_EQ(reply.status, 0u);
}

// Drives clientHttp directly because run() takes the port as a service name. A name the resolver
// cannot map to a port fails with service_not_found before any connection is made, so `service`
// records nothing.
TEST_F(HttpExchange, PortThatIsNoServiceFailsToResolve) {
    net::io_context context;
    auto client = std::make_shared<clientHttp>(context);
    client->run("127.0.0.1", "no-such-service-name", "/x", "{}", "", "", 11);
    // run() returns once the client's asynchronous chain has ended, since the context has no other
    // work; only then can the results be read.
    context.run();
    EXPECT_FALSE(client->responseAccepted());
    EXPECT_EQ(client->lastErrorValue(), beast::error_code(net::error::service_not_found).value());
    EXPECT_EQ(client->lastErrorText(), beast::error_code(net::error::service_not_found).message());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(HttpExchange, ConnectDeadlinePasses) {
    // A listener whose accept queue is full drops further connection
    // requests, so the connection attempt hangs until the deadline.
    net::io_context context;
    tcp::acceptor full(context, tcp::v4());
    full.bind(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0));
    // A backlog of 0 asks for the smallest queue the OS allows; the four fillers are meant to fill
    // it before the exchange tries to connect.
    full.listen(0);
    // An asynchronous connect sends its request at once; the context is
    // never run, so the fillers just sit in the queue or keep retrying.
    std::vector<tcp::socket> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.emplace_back(context);
        fillers.back().async_connect(full.local_endpoint(), [](const beast::error_code&) {});
    }

    // The exchange deadline of 180s is far longer than the 200ms connect deadline, so only the
    // connect deadline can end the attempt.
    const ServiceReply reply =
        exchangeWithService(ServiceAddress{"127.0.0.1", full.local_endpoint().port(), "", ""}, "/x", "{}",
                            HttpDeadlines{200ms, 180s});
    expectFailure(reply, beast::error::timeout);
    EXPECT_EQ(reply.errorValue, 1);
    EXPECT_EQ(reply.errorText, "The socket was closed due to a timeout");
}

// Connect deadline 10s and exchange deadline 300ms: the request is delivered, as onlyRequest
// confirms, but no answer follows. The timeout therefore comes from the exchange deadline while
// waiting for the answer, not while connecting or sending.
TEST_F(HttpExchange, ExchangeDeadlinePassesWhenNoAnswerComes) {
    Answer silent;
    silent.delivery = Delivery::Never;
    const ServiceReply reply = answered(silent, HttpDeadlines{10s, 300ms});
    expectFailure(reply, beast::error::timeout);
    EXPECT_EQ(reply.errorValue, 1);
    EXPECT_EQ(reply.errorText, "The socket was closed due to a timeout");
    EXPECT_EQ(onlyRequest().target, "/test");
}

// A 5s delay is far past the 300ms exchange deadline, so even a complete answer counts as a
// timeout when it arrives late.
TEST_F(HttpExchange, ExchangeDeadlineCoversALateAnswer) {
    Answer late = standin::jsonAnswer("{}");
    late.delay = 5s;
    expectFailure(answered(late, HttpDeadlines{10s, 300ms}), beast::error::timeout);
}

// 8 pieces with 100ms pauses take at least 700ms in all, against a 400ms deadline, while each
// pause is a quarter of it. A timer restarted on every read would never fire here.
TEST_F(HttpExchange, ExchangeDeadlineIsNotRenewedByEachPieceOfTheAnswer) {
    // Every pause is well inside the deadline; all of them together are not.
    Answer trickling = standin::jsonAnswer(R"({"pieces":")" + std::string(64, 'p') + R"("})");
    trickling.delivery = Delivery::InPieces;
    trickling.pieces = 8;
    trickling.pause = 100ms;
    expectFailure(answered(trickling, HttpDeadlines{10s, 400ms}), beast::error::timeout);

    // The same answer arrives whole when the deadline covers it.
    const ServiceReply reply = answered(trickling);
    EXPECT_TRUE(reply.accepted) << reply.errorText;
    EXPECT_EQ(reply.body, trickling.body);
}

// A 100ms delay is well within the default deadlines.
TEST_F(HttpExchange, DelayedAnswerWithinTheDeadlineIsAccepted) {
    Answer late = standin::jsonAnswer(R"({"late":true})");
    late.delay = 100ms;
    const ServiceReply reply = answered(late);
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(reply.body, R"({"late":true})");
}

// A close before any byte of the answer is reported as end_of_stream, not partial_message.
TEST_F(HttpExchange, ClosedBeforeAnyAnswer) {
    Answer answer;
    answer.delivery = Delivery::CloseBeforeAnswer;
    const ServiceReply reply = answered(answer);
    expectFailure(reply, http::error::end_of_stream);
    EXPECT_EQ(reply.errorValue, 1);
    EXPECT_EQ(reply.errorText, "end of stream");
}

// A close once the answer has started gives partial_message in each case: inside the header,
// inside a Content-Length body, or inside a chunked body. Status stays 0 even when the header had
// already arrived in full.
TEST_F(HttpExchange, ClosedInTheMiddleOfTheAnswer) {
    struct Case {
        Delivery delivery;
        bool chunked;
    };
    for (const Case c : {Case{Delivery::CloseInHeader, false}, Case{Delivery::CloseInBody, false},
                         Case{Delivery::CloseInBody, true}}) {
        // The trace encodes each case as delivery times 10 plus chunked; CloseInBody chunked, for
        // example, shows as its enum value times ten plus one.
        SCOPED_TRACE(static_cast<int>(c.delivery) * 10 + c.chunked);
        Answer answer = standin::jsonAnswer(std::string(5000, 'x'));
        answer.delivery = c.delivery;
        answer.chunked = c.chunked;
        const ServiceReply reply = answered(answer);
        expectFailure(reply, http::error::partial_message);
        EXPECT_EQ(reply.errorValue, 2);
        EXPECT_EQ(reply.errorText, "partial message");
        EXPECT_EQ(reply.status, 0u);
    }
}

// An 8192-byte field value on its own overflows the header limit, while 7000 bytes plus the other
// fields stays inside it.
TEST_F(HttpExchange, HeaderLimit) {
    Answer answer = standin::jsonAnswer("{}");
    answer.fields = {{"X-Filler", std::string(8192, 'h')}};
    const ServiceReply reply = answered(answer);
    expectFailure(reply, http::error::header_limit);
    EXPECT_EQ(reply.errorValue, 8);
    EXPECT_EQ(reply.errorText, "header limit exceeded");

    answer.fields = {{"X-Filler", std::string(7000, 'h')}};
    EXPECT_TRUE(answered(answer).accepted);
}

// 8 * 1024 * 1024 = 8,388,608 bytes is accepted exactly, and one more byte is refused, for both
// Content-Length and chunked framing.
TEST_F(HttpExchange, BodyLimitIsEightMebibytes) {
    constexpr std::size_t kLimit = 8 * 1024 * 1024;
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        Answer answer = standin::jsonAnswer(std::string(kLimit, 'b'));
        answer.chunked = chunked;
        const ServiceReply atLimit = answered(answer);
        EXPECT_TRUE(atLimit.accepted) << atLimit.errorText;
        EXPECT_EQ(atLimit.body.size(), kLimit);

        // Grows the same answer to 8,388,609 bytes; answered() scripts it again before posting.
        answer.body.push_back('b');
        const ServiceReply over = answered(answer);
        expectFailure(over, http::error::body_limit);
        EXPECT_EQ(over.errorValue, 9);
        EXPECT_EQ(over.errorText, "body limit exceeded");
    }
}

// takeResponseBody moves the body out of the client: the first call returns it and a second call
// gets an empty string, so callers must keep what they take.
TEST_F(HttpExchange, ClientHandsOverTheBodyOnce) {
    net::io_context context;
    auto client = std::make_shared<clientHttp>(context);
    client->run("127.0.0.1", std::to_string(service.port()), "/api/v2/DisconnectDevice", "{}", "", "", 11);
    context.run();
    ASSERT_TRUE(client->responseAccepted());
    EXPECT_EQ(client->lastErrorValue(), 0);
    EXPECT_EQ(client->lastErrorText(), "");
    EXPECT_EQ(client->responseStatus(), 200u);
    EXPECT_FALSE(client->takeResponseBody().empty());
    EXPECT_TRUE(client->takeResponseBody().empty());
}

// The stand-in's own answers read as the records of their paths, so a
// driver can walk a whole session through it.
template <class Record>
Record readDefault(HttpExchange& test, const char* path) {
    const ServiceReply reply = test.post(path);
    EXPECT_TRUE(reply.accepted) << path;
    // A body that does not convert into Record fails the test, and a default Record is returned so
    // the field checks that follow still run.
    auto read = boost::json::try_value_to<Record>(boost::json::parse(reply.body));
    EXPECT_TRUE(read) << path;
    return read ? *read : Record{};
}

// Every listed path gets a successful default answer that converts into its record type with its
// key fields filled. An unknown path gets 404, and the reason rule above turns that into errorText
// "Not Found".
TEST_F(HttpExchange, StandInDefaultsAreSuccessfulAnswersOfEveryPath) {
    const auto info = readDefault<POSInfoResult>(*this, servicePath::RequestPOSInfo);
    EXPECT_TRUE(info.Success);
    EXPECT_FALSE(info.TerminalInfo.ProfileId.empty());

    for (const char* path : {servicePath::Purchase, servicePath::ServiceRefund, servicePath::Void}) {
        const auto operation = readDefault<OperationResult>(*this, path);
        EXPECT_TRUE(operation.Success) << path;
        EXPECT_FALSE(operation.Receipt.empty()) << path;
        EXPECT_FALSE(operation.Transaction.Pan.empty()) << path;
        EXPECT_FALSE(operation.Transaction.RRN.empty()) << path;
        EXPECT_NE(operation.Transaction.InvoiceNumber, 0) << path;
    }

    const auto current = readDefault<CurrentReceiptResult>(*this, servicePath::RequestCurrentReceipt);
    EXPECT_TRUE(current.Success);
    // "0" is the value extractReceiptNumber callers start from; any other value shows the default
    // answer carries a number.
    EXPECT_NE(current.ReceiptNumber, "0");

    for (const char* path : {servicePath::PrintBatchTotals, servicePath::Settlement}) {
        const auto report = readDefault<ReceiptResult>(*this, path);
        EXPECT_TRUE(report.Success) << path;
        EXPECT_FALSE(report.Receipt.empty()) << path;
    }

    const auto disconnect = readDefault<ServiceStatus>(*this, servicePath::DisconnectDevice);
    EXPECT_TRUE(disconnect.Success);

    const ServiceReply unknown = post("/api/v2/NoSuchPath");
    EXPECT_FALSE(unknown.accepted);
    EXPECT_EQ(unknown.errorText, "Not Found");
}

}  // namespace

// korvane-host-session: plays the browser for one working session of the web
// client. It starts the stand-in integration service, starts the host
// program KorvanePOSChr as the browser does (with one argument, speaking
// length-prefixed JSON frames on its standard input and output), and walks
// the session: hello, the service object, loading the add-in library, one
// driver instance, its settings, Open, payments in both parameter forms, a
// refund and a cancellation, a declined payment and its error, the
// settlement, a property value long enough to come back in pieces,
// properties, Close and the end. Every request and reply is
// printed in a readable form, with the requests the service received in
// between and the slips in full.
//
// Usage: korvane-host-session [HOST_PROGRAM]
// The default host is the KorvanePOSChr beside this program. The exit status
// is 0 when every step was answered as expected.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/json.h>

#include "StandInService.h"

namespace {

constexpr std::chrono::seconds kReplyTimeout(60);
const char kLocation[] = "chrome-extension://korvane/KorvanePOS";
const char kMasked[] = "********";

// ---- JSON as text ------------------------------------------------------------

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        throw std::runtime_error("not JSON: " + errors);
    return value;
}

// A value as one short line: long texts are cut, line ends shown as \n.
std::string shown(const Json::Value& value) {
    std::string text = compact(value);
    constexpr std::size_t kLimit = 90;
    if (text.size() > kLimit) {
        std::size_t cut = kLimit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        text = text.substr(0, cut) + "…";
    }
    return text;
}

std::string argumentList(const Json::Value& values, Json::ArrayIndex from) {
    std::string out = "(";
    for (Json::ArrayIndex i = from; i < values.size(); ++i)
        out += (i > from ? ", " : "") + shown(values[i]);
    return out + ")";
}

// The password a SetParameter call carries is never printed.
Json::Value masked(Json::Value params) {
    if (params.isArray() && params.size() >= 3 && params[0].isString() && params[1] == "Password" &&
        (params[0] == "SetParameter" || params[0] == "УстановитьПараметр"))
        params[2] = kMasked;
    return params;
}

// ---- the host as a child process ---------------------------------------------

class Host {
public:
    // Ignoring SIGPIPE here makes a write to a host that has already exited fail with an error,
    // which send turns into an exception, instead of killing this program.
    explicit Host(const std::string& program) {
        signal(SIGPIPE, SIG_IGN);
        int toHost[2];
        int fromHost[2];
        // O_CLOEXEC keeps the four pipe ends out of the executed host. dup2 does not copy that
        // flag to descriptors 0 and 1, so in the child only standard input and output survive
        // execl.
        if (pipe2(toHost, O_CLOEXEC) != 0 || pipe2(fromHost, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("cannot start the host");
        if (pid_ == 0) {
            dup2(toHost[0], STDIN_FILENO);
            dup2(fromHost[1], STDOUT_FILENO);
            // Not the ignored SIGPIPE of this program: a browser starts its
            // hosts with the default action.
            signal(SIGPIPE, SIG_DFL);
            // The browser passes the extension's origin; the host only needs
            // an argument to be there.
            execl(program.c_str(), program.c_str(), "chrome-extension://korvane/", static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips this program's exit handlers and stdio
            // flushing in the child. The parent then sees the host's output end at the first reply
            // and throws.
            _exit(127);
        }
        // The parent must close the child's ends. While fromHost[1] stayed open here, a read would
        // never see end of output, even after the host exited.
        close(toHost[0]);
        close(fromHost[1]);
        input_ = toHost[1];
        output_ = fromHost[0];
    }

    // Input is closed first so the host sees the end of its input. The kill only runs when
    // waitExit never recorded an exit, for instance after an exception cut the walk short.
    ~Host() {
        closeInput();
        if (output_ >= 0)
            close(output_);
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Frames are a 4-byte length, least significant byte first, then the compact JSON. For a
    // 300-byte text (0x12C) the header bytes are 2C 01 00 00. The write loop goes on after short
    // writes.
    void send(const Json::Value& message) {
        const std::string text = compact(message);
        const uint32_t length = static_cast<uint32_t>(text.size());
        std::string frame;
        for (int shift = 0; shift < 32; shift += 8)
            frame += static_cast<char>((length >> shift) & 0xFF);
        frame += text;
        for (std::size_t written = 0; written < frame.size();) {
            const ssize_t n = write(input_, frame.data() + written, frame.size() - written);
            if (n <= 0)
                throw std::runtime_error("the host stopped reading");
            written += static_cast<std::size_t>(n);
        }
    }

    // Can be called again: the descriptor is set to -1 after closing, so the destructor's second
    // call does nothing.
    void closeInput() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // The next message, whole: the pieces of a long one (messageChunk) are
    // joined as a web client joins them, and a piece that was itself too
    // long for one frame comes in pieces too. None when the output ended.
    std::optional<Json::Value> receive() {
        // One level of joining. count is the number of pieces announced, and next is the num the
        // next piece must carry.
        struct Joining {
            uint32_t count;
            uint32_t next;
            std::string text;
        };
        // A joined text can parse into another messageChunk, so levels stack. The inner level is
        // pushed when its piece 1 arrives and popped when its last piece completes it.
        std::vector<Joining> joining; // the innermost last
        // Counts every frame read for this message, at every level. call uses it to report a reply
        // that came in pieces.
        framesOfLast_ = 0;
        for (;;) {
            std::optional<Json::Value> message = receiveFrame();
            if (!message) {
                if (!joining.empty())
                    throw std::runtime_error("the host's output ended inside a message in pieces");
                return std::nullopt;
            }
            ++framesOfLast_;
            bool whole = true;
            // Repeats on the parsed result, because a joined text can itself be a type 17 piece.
            // For count 3, piece 1 pushes {3,1}, and pieces 1 and 2 append and break out to read
            // more. Piece 3 completes the text, which is popped and parsed.
            while (message->isObject() && (*message)["type"] == 17) {
                const uint32_t num = (*message)["num"].asUInt();
                const uint32_t count = (*message)["count"].asUInt();
                if (num == 1)
                    joining.push_back({count, 1, std::string()});
                // Only the innermost level can take a piece. A num other than the expected one, a
                // changed count, or num past count throws instead of joining wrongly.
                if (joining.empty() || joining.back().next != num || joining.back().count != count ||
                    num > count)
                    throw std::runtime_error("a messageChunk out of order");
                Joining& current = joining.back();
                current.text += (*message)["chunk"].asString();
                ++current.next;
                if (num < count) {
                    whole = false;
                    break;
                }
                // The text is moved out before pop_back, since current refers into the vector and
                // becomes invalid once the element is removed.
                const std::string text = std::move(current.text);
                joining.pop_back();
                message = parse(text);
            }
            if (!whole)
                continue;
            // A whole message arriving while an outer level still waits for pieces means two
            // messages were interleaved.
            if (!joining.empty())
                throw std::runtime_error("a message between the pieces of another");
            return message;
        }
    }

    // How many frames the last message received took.
    std::size_t framesOfLast() const { return framesOfLast_; }

    // WNOHANG with a 10 ms sleep (poll on no descriptors) bounds the wait by kReplyTimeout. A host
    // ended by a signal is reported as -1. Recording exitCode_ keeps the destructor from killing a
    // process that was already reaped.
    int waitExit() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the host did not end");
            poll(nullptr, 0, 10);
        }
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *exitCode_;
    }

private:
    // The message of the next frame as it came; none when the output ended.
    std::optional<Json::Value> receiveFrame() {
        std::string header;
        // readExactly returns false on end of output anywhere in the four header bytes. A header
        // cut short therefore also counts as the plain end of output.
        if (!readExactly(4, header))
            return std::nullopt;
        uint32_t length = 0;
        // Mirror of send. Starting from byte 3, each step shifts in the next less significant
        // byte, so 2C 01 00 00 decodes to 300.
        for (int i = 3; i >= 0; --i)
            length = length << 8 | static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
        std::string text;
        if (!readExactly(length, text))
            throw std::runtime_error("the host's output ended inside a frame");
        return parse(text);
    }

    // One deadline covers the whole count, and each poll waits only for the time left. Reads are
    // capped at the bytes still missing, so no byte of the following frame is taken. End of output
    // or a read error returns false; a timeout throws.
    bool readExactly(std::size_t count, std::string& out) {
        out.clear();
        const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("no answer from the host in time");
            char buffer[65536];
            const ssize_t n = read(output_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0)
                return false;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    // Empty until waitExit has reaped the host; the destructor uses it to tell whether the process
    // still needs killing.
    std::optional<int> exitCode_;
    std::size_t framesOfLast_ = 0;
};

// ---- the walk ----------------------------------------------------------------

class Walk {
public:
    // Keeps references only, so the Host and the service must outlive the Walk, as they do in run.
    Walk(Host& host, standin::StandInService& service) : host_(host), service_(service) {}

    bool allAsExpected() const { return unexpected_ == 0; }

    void hello() {
        Json::Value message(Json::objectValue);
        message["type"] = 0;
        message["version"] = "8.3.24.1342";
        message["userAgent"] = "Mozilla/5.0 (X11; Linux x86_64) Chrome/124.0.0.0";
        std::cout << "browser → host   hello: version " << shown(message["version"]) << ", userAgent "
                  << shown(message["userAgent"]) << "\n";
        host_.send(message);
        const Json::Value reply = next();
        std::cout << "host → browser   helloReply " << shown(reply["retVal"]) << "\n";
        expect(reply["type"] == 1, "a helloReply");
    }

    // A type 4 message without a cls_id. The cls_id in the objectDescription reply is the object
    // that setLocale, loadAddIn and createInstance are then sent to.
    uint32_t describeService() {
        Json::Value message(Json::objectValue);
        message["type"] = 4;
        message["query_id"] = "describe-1";
        std::cout << "browser → host   describe the current service\n";
        host_.send(message);
        const Json::Value reply = next();
        std::cout << "host → browser   " << reply["cls_name"].asString() << " #" << reply["cls_id"].asUInt()
                  << ", methods " << argumentList(reply["methods"], 0) << "\n";
        expect(reply["type"] == 5, "an objectDescription");
        return reply["cls_id"].asUInt();
    }

    // A method of the service or of a site. Answers the reply.
    Json::Value call(uint32_t object, const std::string& method, const Json::Value& params,
                     bool errorExpected = false) {
        Json::Value message(Json::objectValue);
        message["type"] = 2;
        message["cls_id"] = object;
        message["method"] = method;
        message["params"] = params;
        // Numeric ids start at 1 and grow with each call. The reply must carry the same id for the
        // call to count as answered.
        message["query_id"] = ++queryId_;
        const std::string prefix = "#" + std::to_string(object) + " ";
        if (method == "callExt" && params.isArray() && !params.empty())
            std::cout << "browser → host   " << prefix << "callExt " << params[0].asString()
                      << argumentList(masked(params), 1) << "\n";
        else
            std::cout << "browser → host   " << prefix << method << argumentList(params, 0) << "\n";
        // Remembers how many requests the service had recorded, so only those this call caused are
        // printed after the reply.
        const std::size_t before = service_.requests().size();
        host_.send(message);

        Json::Value reply;
        // Type 15 callback messages may come ahead of the result. They are printed and the loop
        // reads on until another type arrives.
        for (;;) {
            reply = next();
            if (reply["type"] != 15)
                break;
            std::cout << "host → browser   " << prefix << "callback " << reply["method"].asString()
                      << argumentList(reply["params"], 0) << "\n";
        }
        const std::vector<standin::RecordedRequest> requests = service_.requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            std::cout << "  service got    " << requests[i].method << " " << requests[i].target << " "
                      << requests[i].body << "\n";

        // A type 11 error reply is accepted only when the caller expected one. Its query_id is not
        // checked.
        if (reply["type"] == 11) {
            std::cout << "host → browser   " << prefix << "error " << reply["error_num"].asInt() << ": "
                      << reply["error_descr"].asString() << "\n";
            expect(errorExpected, "an error reply");
            return reply;
        }
        // Any other reply must be a type 3 callResult with this call's id. An expected error that
        // did not come also counts as unexpected here.
        expect(!errorExpected && reply["type"] == 3 && reply["query_id"].isUInt() &&
                   reply["query_id"].asUInt() == queryId_,
               "the callResult of this call");
        std::cout << "host → browser   " << prefix << describeResult(method, reply) << "\n";
        if (host_.framesOfLast() > 1)
            std::cout << "                 (in " << host_.framesOfLast() << " frames of messageChunk)\n";
        if (method == "callExt")
            printSlips(reply["params"]);
        return reply;
    }

    // The parameters are written as JSON text for readability. A text that does not parse throws,
    // and main ends the run with status 1.
    Json::Value callExt(uint32_t site, const std::string& paramsJson, bool errorExpected = false) {
        return call(site, "callExt", parse(paramsJson), errorExpected);
    }

    // Type 10 and 12 messages get no reply, so nothing is read after sending.
    void oneWay(const Json::Value& message, const std::string& what) {
        std::cout << "browser → host   " << what << " (no answer)\n";
        host_.send(message);
    }

    // A mismatch is counted and printed, but the walk goes on. Only the final status reflects it.
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            ++unexpected_;
            std::cout << "  UNEXPECTED: " << what << " was not what came\n";
        }
    }

private:
    // The end of the host's output where a reply was due ends the whole run through the exception.
    Json::Value next() {
        const std::optional<Json::Value> message = host_.receive();
        if (!message)
            throw std::runtime_error("the host's output ended");
        return *message;
    }

    // Texts of several lines among the outputs are slips: shown whole.
    static void printSlips(const Json::Value& params) {
        for (const Json::Value& param : params) {
            if (!param.isString() || param.asString().find('\n') == std::string::npos)
                continue;
            std::cout << "  slip:\n";
            std::string text = param.asString();
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = text.find('\n', start);
                // With end equal to npos, substr takes the rest of the text, which is the last
                // row.
                std::string line = text.substr(start, end == std::string::npos ? end : end - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::cout << "    | " << line << "\n";
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
    }

    // callExt results show the method name from the reply's first parameter and the other
    // parameters with the password masked. Object results carrying AddnInfo, as from
    // createInstance, are summarised by their counts of described members.
    static std::string describeResult(const std::string& method, const Json::Value& reply) {
        const Json::Value& result = reply["retVal"];
        if (method == "callExt") {
            const Json::Value params = masked(reply["params"]);
            return params[0].asString() + " → " + shown(result) + "   params " + argumentList(params, 1);
        }
        if (result.isObject() && result.isMember("AddnInfo")) {
            const Json::Value& info = result["AddnInfo"];
            return method + " → " + result["cls_name"].asString() + " #" + std::to_string(result["cls_id"].asUInt()) +
                   ": " + std::to_string(info["nMethodsActual"].asInt()) + " of " +
                   std::to_string(info["nMethods"].asInt()) + " methods and " +
                   std::to_string(info["nPropsActual"].asInt()) + " of " + std::to_string(info["nProps"].asInt()) +
                   " properties described";
        }
        return method + " → " + shown(result);
    }

    Host& host_;
    standin::StandInService& service_;
    uint32_t queryId_ = 0;
    int unexpected_ = 0;
};

// The stand-in's answer to a purchase the terminal declined.
standin::Answer declinedPurchase() {
    // Each replaced text must be in the default body. If one is missing, find returns npos,
    // replace throws std::out_of_range, and the run ends as unexpected.
    standin::Answer answer = standin::defaultAnswer("/api/v2/Purchase");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{R"("ErrorCode":0)", R"("ErrorCode":5)"},
                                   {R"("ErrorDescription":"")", R"("ErrorDescription":"Card declined")"},
                                   {R"("Success":true)", R"("Success":false)"}})
        answer.body.replace(answer.body.find(from), from.size(), to);
    return answer;
}

// A JSON string literal with quotes and escapes, so device names, RRNs and receipt numbers can be
// spliced safely into the JSON texts of callExt.
std::string quoted(const std::string& text) { return compact(Json::Value(text)); }

int run(const std::string& hostProgram) {
    // The service is started before the host so its port can go into the driver's Port setting
    // below.
    standin::StandInService service;
    std::cout << "== The web client's session through " << hostProgram << "\n"
              << "== stand-in integration service on 127.0.0.1:" << service.port() << "\n";
    Host host(hostProgram);
    Walk walk(host, service);

    walk.hello();
    const uint32_t addInService = walk.describeService();
    walk.call(addInService, "setLocale", parse(R"(["ru_RU"])"));
    // kLocation is spliced in without escaping, so it must hold no quote or backslash.
    const Json::Value loaded = walk.call(addInService, "loadAddIn", parse(std::string(R"([")") + kLocation + R"(", "KorvanePOS"])"));
    // The first registered class name. If there is none, the mismatch is recorded and
    // createInstance is still called, with an empty name.
    const std::string classKey = loaded["retVal"]["classes_name"][0].asString();
    walk.expect(!classKey.empty(), "a registered class");
    const Json::Value created = walk.call(addInService, "createInstance", parse("[" + quoted(classKey) + "]"));
    const uint32_t driver = created["retVal"]["cls_id"].asUInt();

    walk.callExt(driver, R"(["GetVersion"])");
    const std::string settings[] = {
        R"(["SetParameter", "TerminalHost", "10.0.0.7"])",
        R"(["SetParameter", "TerminalPort", 2001])",
        R"(["SetParameter", "RemoteWorker", "kasa-1"])",
        R"(["SetParameter", "Server", "127.0.0.1"])",
        R"(["SetParameter", "Port", )" + std::to_string(service.port()) + "]",
        R"(["SetParameter", "Login", "pos"])",
        R"(["SetParameter", "Password", "demo-secret"])",
        R"(["SetParameter", "PrintXReport", true])",
        R"(["SetParameter", "PrintZReport", true])",
        // Card slips shortened to these rows of the operation.
        R"(["SetParameter", "PrintShortSlip", true])",
        R"(["SetParameter", "SlipTable", "[{\"ArbitraryText\": \"\", \"FieldName\": \"Terminal\", \"Filter\": \"\", \"ServiceName\": \"TerminalId\"}, {\"ArbitraryText\": \"\", \"FieldName\": \"Card\", \"Filter\": \"\", \"ServiceName\": \"Pan\"}, {\"ArbitraryText\": \"\", \"FieldName\": \"Auth. code\", \"Filter\": \"\", \"ServiceName\": \"AuthCode\"}, {\"ArbitraryText\": \"\", \"FieldName\": \"RRN\", \"Filter\": \"\", \"ServiceName\": \"RRN\"}]"])",
    };
    // Each setting must answer true. The JSON texts are parsed before sending, so the SlipTable
    // value reaches the driver as one string.
    for (const std::string& setting : settings)
        walk.expect(walk.callExt(driver, setting)["retVal"] == true, "a setting taken");
    // A setting of the wrong type: the driver reports it before answering.
    walk.callExt(driver, R"(["SetParameter", "Port", "five"])");

    // The driver returns the device identifier in the second parameter. Every later operation
    // passes it back.
    const Json::Value opened = walk.callExt(driver, R"(["Open", ""])");
    const std::string device = opened["params"][1].asString();
    walk.expect(opened["retVal"] == true, "an open device");

    // Parameter 1 a text: the device's merchant, and the card number comes
    // back in its place. A payment of 100.00 and its refund by RRN.
    const Json::Value paid =
        walk.callExt(driver, R"(["PayByPaymentCard", )" + quoted(device) + R"(, "", 100.0, "", "", "", ""])");
    // The reference number comes back in the sixth parameter of the payment; the refund passes it
    // in the same position.
    const std::string rrn = paid["params"][5].asString();
    walk.callExt(driver, R"(["ReturnPaymentByPaymentCard", )" + quoted(device) + R"(, "", 100.0, "", )" +
                             quoted(rrn) + R"(, "", ""])");
    // Parameter 1 an integer: merchant 2. A payment of 15 and its
    // cancellation by receipt number.
    const Json::Value paidByMerchant = walk.callExt(
        driver, R"(["ОплатитьПлатежнойКартой", )" + quoted(device) + R"(, 2, 15, "", "", "", "", ""])");
    const std::string receipt = paidByMerchant["params"][5].asString();
    walk.callExt(driver, R"(["CancelPaymentByPaymentCard", )" + quoted(device) + R"(, "", 0, )" + quoted(receipt) +
                             R"(, "", "", ""])");
    walk.call(driver, "getPropertyValue", parse(R"(["OperationType"])"));

    std::cout << "== the terminal declines the next purchase\n";
    // From here on, the service answers the Purchase path with the declined body built above.
    service.script("/api/v2/Purchase", declinedPurchase());
    // Only that a callResult arrives is checked, not its return value. GetLastError then shows
    // what the driver kept about the decline.
    walk.callExt(driver, R"(["PayByPaymentCard", )" + quoted(device) + R"(, "", 7.5, "", "", "", ""])");
    walk.callExt(driver, R"(["GetLastError", ""])");

    walk.callExt(driver, R"(["Settlement", )" + quoted(device) + R"(, ""])");

    // A value too long for one frame: both replies that carry it come in
    // pieces, and the pieces over the backslashes (escaped twice over) are
    // too long for one frame again.
    const std::string longValue = std::string(3000000, 'a') + std::string(600000, '\\');
    std::cout << "== a value of " << longValue.size() << " bytes through the property Response\n";
    Json::Value longSetting(Json::arrayValue);
    longSetting.append("Response");
    longSetting.append(longValue);
    walk.call(driver, "setPropertyValue", longSetting);
    const Json::Value readBack = walk.call(driver, "getPropertyValue", parse(R"(["Response"])"));
    walk.expect(readBack["retVal"] == longValue, "the long value read back whole");
    // Setting a short value again keeps the following read-back to a single frame.
    walk.call(driver, "setPropertyValue", parse(R"(["Response", "{}"])"));
    walk.call(driver, "getPropertyValue", parse(R"(["Response"])"));
    walk.callExt(driver, R"(["Close", )" + quoted(device) + "]");
    walk.call(driver, "done", parse("[]"));

    Json::Value dispose(Json::objectValue);
    dispose["type"] = 10;
    dispose["cls_id"] = driver;
    walk.oneWay(dispose, "disposeObject #" + std::to_string(driver));
    Json::Value quit(Json::objectValue);
    quit["type"] = 12;
    walk.oneWay(quit, "quit");
    // After quit the host must close its output. receive answers none only on a clean end between
    // messages.
    walk.expect(!host.receive(), "the end of the host's output");
    const int exitCode = host.waitExit();
    std::cout << "== the host ended with " << exitCode << "\n";
    walk.expect(exitCode == 0, "a clean end of the host");

    if (!walk.allAsExpected())
        return 1;
    std::cout << "== session complete\n";
    return 0;
}

} // namespace

// More than one argument is a usage error, with status 2.
int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: korvane-host-session [HOST_PROGRAM]\n";
        return 2;
    }
    std::string hostProgram;
    if (argc == 2) {
        hostProgram = argv[1];
    } else {
        std::error_code error;
        // On Linux /proc/self/exe names this program. If reading it fails, the path is empty and
        // the host's bare name is taken relative to the working directory, since execl does not
        // search PATH.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        hostProgram = (self.parent_path() / "KorvanePOSChr").string();
    }
    // Every error thrown during the walk is printed like a failed expectation and ends the run
    // with status 1.
    try {
        return run(hostProgram);
    } catch (const std::exception& e) {
        std::cout << "  UNEXPECTED: " << e.what() << "\n";
        return 1;
    }
}

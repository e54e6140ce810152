// The host program as the browser sees it: frames in, frames out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "HostProcess.h"

namespace fs = std::filesystem;

namespace {

// The longest text the host sends in one frame; a reply one byte longer arrives as type 17 chunks,
// as LongRepliesAreChunkedAboveTheFrameLimit shows.
constexpr std::size_t kFrameTextLimit = 1048566;
// The largest length the host accepts in a frame header; one more ends the host, and its log then
// names 67108865 bytes.
constexpr uint32_t kMaxIncomingMessage = 64u * 1024 * 1024;

// Compared byte for byte, so the tabs, newlines and spacing of the hello reply are part of what is
// tested.
const char kHelloReply[] = "{\n\t\"retVal\" : true,\n\t\"type\" : 1\n}";

// The announced length may differ from the text, for frames cut short or claiming more than the
// host accepts.
std::string frame(const std::string& text, uint32_t announced) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((announced >> shift) & 0xFF);
    return bytes + text;
}

std::string frame(const std::string& text) { return frame(text, static_cast<uint32_t>(text.size())); }

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvane-host-XXXXXX").string();
        // mkdtemp fills in the X's and creates the folder, so no two runs share one.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override { fs::remove_all(folder_); }

    // Runs in a temporary folder of its own, where the log would be.
    HostProcess::Options options() const {
        HostProcess::Options result;
        // The host takes its log folder from TMP. A log is written only when the file already
        // exists (WithoutALogFileNoneIsMade), so tests that read the log create it first.
        result.environment["TMP"] = folder_.string();
        return result;
    }

    fs::path logPath() const { return folder_ / "KorvanePOSChr.txt"; }

    // Shows that what was sent before got no reply: the host answers in
    // order, so the next frame must be the reply to this probe.
    void expectNothingBefore(HostProcess& host, const std::string& what, uint32_t service = 0) {
        // The counter makes each probe's query_id unique, so a stale reply to an earlier probe
        // cannot pass the check.
        const std::string probe = "probe-" + std::to_string(++probes_);
        host.send(R"({"type":4,"query_id":")" + probe + "\"}");
        const Json::Value reply = host.readMessage();
        EXPECT_EQ(reply["type"], Json::Value(5)) << what;
        EXPECT_EQ(reply["query_id"], Json::Value(probe)) << what << " was answered";
        EXPECT_EQ(reply["cls_id"], Json::Value(static_cast<int>(service))) << what;
    }

    void hello(HostProcess& host) {
        host.send(R"({"type":0})");
        // value_or gives a text that never equals the reply, so a missing frame fails the
        // comparison instead of throwing.
        EXPECT_EQ(host.readFrame().value_or("(none)"), kHelloReply);
    }

    Json::Value describe(HostProcess& host, const std::string& extra = "") {
        // extra is spliced in before the closing brace, so it must start with a comma.
        host.send(R"({"type":4)" + extra + "}");
        return host.readMessage();
    }

    fs::path folder_;
    int probes_ = 0;
};

} // namespace

TEST_F(HostProgram, WithoutArgumentsEndsWithOneWritingNothing) {
    // Without arguments the host exits with code 1, writes no frame and leaves an existing log
    // untouched.
    writeFile(logPath(), "old");
    HostProcess::Options noArguments = options();
    noArguments.arguments.clear();
    HostProcess host(noArguments);
    host.send(R"({"type":0})");
    host.closeInput();
    EXPECT_EQ(host.readToEnd(), "");
    EXPECT_EQ(host.waitExit(), 1);
    EXPECT_EQ(readFile(logPath()), "old");
}

TEST_F(HostProgram, AnyArgumentsStartTheHost) {
    HostProcess::Options several = options();
    // An empty first argument and extra options still start the host normally.
    several.arguments = {"", "--parent-window=0", "chrome-extension://x/"};
    HostProcess host(several);
    hello(host);
    host.send(R"({"type":12})");
    EXPECT_EQ(host.readToEnd(), "");
    EXPECT_EQ(host.waitExit(), 0);
}

TEST_F(HostProgram, HelloIsAnsweredAndMakesAService) {
    HostProcess host(options());
    host.send(R"({"type":0,"version":"8.3.24","userAgent":"Mozilla/5.0 Chrome/120.0 Edg/120.0"})");
    EXPECT_EQ(host.readFrame().value_or("(none)"), kHelloReply);
    EXPECT_EQ(describe(host, R"(,"query_id":"d1")"),
              json(R"({"cls_id":0,"cls_name":"AddInServiceEx",
                  "methods":["createInstance","init","loadAddIn","releaseObject","setLocale"],
                  "properties":{},"writable_properties":[],"query_id":"d1","type":5})"));
    // Type 12 asks the host to quit; it answers nothing and exits with code 0.
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);
}

TEST_F(HostProgram, IdentifiersCountUpAcrossServices) {
    HostProcess host(options());
    // Without a service a describe request has nobody to describe.
    host.send(R"({"type":4,"query_id":1})");
    hello(host);
    // Each hello makes a new service with the next identifier, and that service becomes current.
    EXPECT_EQ(describe(host)["cls_id"], Json::Value(0));
    hello(host);
    EXPECT_EQ(describe(host)["cls_id"], Json::Value(1));
    // Only the exact name creates a service; with a trailing space, another case or a number,
    // describe answers for the current service, still 2.
    EXPECT_EQ(describe(host, R"(,"create":"AddInServiceEx")")["cls_id"], Json::Value(2));
    EXPECT_EQ(describe(host, R"(,"create":"AddInServiceEx ")")["cls_id"], Json::Value(2));
    EXPECT_EQ(describe(host, R"(,"create":"addinserviceex")")["cls_id"], Json::Value(2));
    EXPECT_EQ(describe(host, R"(,"create":5)")["cls_id"], Json::Value(2));
    hello(host);
    // Identifiers go on from 2 to 3 across both ways of making a service.
    EXPECT_EQ(describe(host)["cls_id"], Json::Value(3));

    // "query_id" as sent, when it is not empty.
    EXPECT_EQ(describe(host, R"(,"query_id":{"a":[1]})")["query_id"], json(R"({"a":[1]})"));
    EXPECT_EQ(describe(host, R"(,"query_id":"")")["query_id"], Json::Value(""));
    // A null or empty-object query_id is left out of the reply, while an empty string is echoed.
    EXPECT_FALSE(describe(host, R"(,"query_id":null)").isMember("query_id"));
    EXPECT_FALSE(describe(host, R"(,"query_id":{})").isMember("query_id"));
}

TEST_F(HostProgram, DescribeWithCreateBeforeAnyHello) {
    HostProcess host(options());
    // create works before any hello, and the new service becomes current, so the call without
    // cls_id below reaches 0.
    EXPECT_EQ(describe(host, R"(,"create":"AddInServiceEx","query_id":7)")["cls_id"], Json::Value(0));
    host.send(R"({"type":2,"method":"init","params":[]})");
    EXPECT_EQ(host.readMessage()["cls_id"], Json::Value(0));
}

TEST_F(HostProgram, MalformedAndUnknownMessagesAreDropped) {
    std::string deep = R"({"type":2,"method":"init","params":)";
    // Nested 1100 levels deep, beyond what the host's reader takes; the 900 levels in
    // LenientReadingOfTypesAndText are still read.
    deep += std::string(1100, '[') + std::string(1100, ']') + "}";
    const std::vector<std::string> cases = {
        "",
        "not json",
        "[1,2]",
        "5",
        "{}",
        R"({"type":"2","method":"init","params":[]})",
        R"({"type":true,"method":"init","params":[]})",
        R"({"type":null,"method":"init","params":[]})",
        R"({"type":1,"method":"init","params":[]})",
        R"({"type":3,"method":"init","params":[]})",
        R"({"type":5,"method":"init","params":[]})",
        R"({"type":7,"method":"init","params":[]})",
        R"({"type":9,"method":"init","params":[]})",
        R"({"type":11,"method":"init","params":[]})",
        R"({"type":13,"method":"init","params":[]})",
        R"({"type":17,"method":"init","params":[]})",
        R"({"type":-1,"method":"init","params":[]})",
        R"({"type":-2,"method":"init","params":[]})",
        R"({"type":2147483650,"method":"init","params":[]})",
        R"({"type":1e10,"method":"init","params":[]})",
        R"({"type":2,"cls_id":"0","method":"init","params":[]})",
        R"({"type":2,"cls_id":-1,"method":"init","params":[]})",
        R"({"type":2,"cls_id":4294967296,"method":"init","params":[]})",
        R"({"type":2,"cls_id":[0],"method":"init","params":[]})",
        R"({"type":2,"cls_id":{},"method":"init","params":[]})",
        R"({"type":2,"destroy":-5,"method":"init","params":[]})",
        R"({"type":0,"cls_id":"x"})",
        R"({"type":2,"method":"init","params":[],"query_id":-1})",
        R"({"type":2,"method":"init","params":[],"query_id":4294967296})",
        R"({"type":4,"query_id":-3})",
        deep,
        R"({"type":0,"version":["8.3"]})",
        R"({"type":0,"version":"8.3","userAgent":{"a":1}})",
        R"({"type":4,"create":["AddInServiceEx"]})",
        R"({"type":4,"create":{}})",
        R"({"type":2,"method":"noSuchMethod","params":[]})",
        R"({"type":6,"property":"anything","value":1})",
        R"({"type":8,"property":"anything"})",
        R"({"type":10,"cls_id":77})",
        R"({"type":10})",
        std::string("{\"type\":0\0}", 11),
    };
    HostProcess host(options());
    hello(host);
    // Each case is followed by a probe; any reply to the case would arrive first and fail the
    // probe's checks.
    for (const std::string& text : cases) {
        host.send(text);
        expectNothingBefore(host, text.substr(0, 80));
    }
    host.send(R"({"type":12})");
    // After the last probe nothing may be pending, and quitting adds no frame.
    EXPECT_EQ(host.readToEnd(), "");
    EXPECT_EQ(host.waitExit(), 0);
}

TEST_F(HostProgram, LenientReadingOfTypesAndText) {
    HostProcess host(options());
    hello(host);
    // Message and expected reply type: 1 answers a hello, 3 a call. Fractions drop toward zero
    // (2.9 to 2, -0.5 to 0), comments and trailing text are skipped, a repeated key takes its last
    // value, and text after a NUL is ignored.
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"type":2.9,"method":"init","params":[]})", 3},
        {R"({"type":2.0,"method":"init","params":[]})", 3},
        {R"({"type":-0.5})", 1},
        {R"(/* comment */ {"type":0} // and another)", 1},
        {R"({"type":4,"type":0})", 1},
        {R"({"type":0} trailing text)", 1},
        {std::string("{\"type\":0}\0{\"type\":2", 20), 1},
        {R"({"type":0,"cls_id":null})", 1},
        {R"({"type":2,"cls_id":0.7,"method":"init","params":[]})", 3},
        {std::string(R"({"type":2,"method":"init","params":)") + std::string(900, '[') +
             std::string(900, ']') + "}", 3},
    };
    for (const auto& [text, replyType] : cases) {
        host.send(text);
        EXPECT_EQ(host.readMessage()["type"], Json::Value(replyType)) << text.substr(0, 80);
    }
}

TEST_F(HostProgram, RequestsFindTheirObjectOrTheCurrentService) {
    HostProcess host(options());
    // Two hellos make services 0 and 1, leaving 1 current.
    hello(host);
    hello(host);
    const auto callOn = [&](const std::string& members) {
        host.send(R"({"type":2,"method":"init","params":[])" + members + "}");
        return host.readMessage()["cls_id"];
    };
    EXPECT_EQ(callOn(""), Json::Value(1)) << "the last hello's service is current";
    EXPECT_EQ(callOn(R"(,"cls_id":0)"), Json::Value(0));
    EXPECT_EQ(callOn(R"(,"cls_id":99)"), Json::Value(1)) << "an unknown identifier falls back";
    EXPECT_EQ(callOn(R"(,"cls_id":4294967295)"), Json::Value(1)) << "4294967295 is no identifier";
    EXPECT_EQ(callOn(R"(,"destroy":0)"), Json::Value(0)) << "\"destroy\" names the object too";
    EXPECT_EQ(callOn(R"(,"cls_id":99,"destroy":0)"), Json::Value(1)) << "\"cls_id\" comes first";

    // Disposing of the current service: nothing falls back to it any more.
    host.send(R"({"type":10,"cls_id":1})");
    // Neither request gets a reply, since no service is current; the next frame must be the reply
    // to the call on 0 with query_id 55.
    host.send(R"({"type":2,"method":"init","params":[]})");
    host.send(R"({"type":4})");
    EXPECT_EQ(callOn(R"(,"cls_id":0,"query_id":55)"), Json::Value(0));
    hello(host);
    // Identifiers are not reused: the new service is 2, not 1.
    EXPECT_EQ(describe(host)["cls_id"], Json::Value(2));
    host.send(R"({"type":10,"destroy":0})");
    // Service 0 has been disposed of, so a call naming it falls back to the current service 2.
    EXPECT_EQ(callOn(R"(,"cls_id":0)"), Json::Value(2));
}

TEST_F(HostProgram, ErrorNumbersOfInvalidRequests) {
    HostProcess host(options());
    // Each step on a fresh service, identified by the reply to "create".
    const auto freshService = [&] {
        // The reply to create carries the new service's identifier.
        return describe(host, R"(,"create":"AddInServiceEx")")["cls_id"].asUInt();
    };
    const auto errorFor = [&](uint32_t service, const std::string& members) {
        host.send(R"({"cls_id":)" + std::to_string(service) + "," + members + "}");
        return host.readMessage();
    };

    uint32_t service = freshService();
    // On a fresh service a call without params gets this whole reply: error_num 1 and query_id 0.
    Json::Value expected = json(R"({"type":11,"error_num":1,"error_descr":"Invalid arguments","query_id":0})");
    expected["cls_id"] = static_cast<int>(service);
    EXPECT_EQ(errorFor(service, R"("type":2,"method":"init")"), expected) << "no params";

    service = freshService();
    // On another fresh service, params that are not an array and a method that is not a string
    // each give error_num 2.
    EXPECT_EQ(errorFor(service, R"("type":2,"method":"init","params":{}})")["error_num"], Json::Value(2));
    EXPECT_EQ(errorFor(service, R"("type":2,"method":"init","params":null)")["error_num"], Json::Value(2));
    EXPECT_EQ(errorFor(service, R"("type":2,"method":5,"params":[])")["error_num"], Json::Value(2));

    // After a successful call the object's errorKind is 1 until its next
    // error reply, which also carries the last numeric query_id.
    service = freshService();
    host.send(R"({"type":2,"method":"init","params":[],"query_id":5,"cls_id":)" + std::to_string(service) + "}");
    EXPECT_EQ(host.readMessage()["type"], Json::Value(3));
    // query_id "text" is not numeric, so the reply carries 5 from the successful call before it.
    Json::Value error = errorFor(service, R"("type":2,"method":5,"params":[],"query_id":"text")");
    EXPECT_EQ(error["error_num"], Json::Value(1));
    EXPECT_EQ(error["query_id"], Json::Value(5));
    EXPECT_EQ(errorFor(service, R"("type":2,"method":5,"params":[])")["error_num"], Json::Value(2));

    service = freshService();
    // getProperty without a property gives 8; setProperty without a property, or with one that is
    // not a string, gives 6.
    EXPECT_EQ(errorFor(service, R"("type":8,"query_id":8)")["error_num"], Json::Value(8));
    EXPECT_EQ(errorFor(service, R"("type":6,"value":1)")["error_num"], Json::Value(6));
    EXPECT_EQ(errorFor(service, R"("type":6,"property":7)")["error_num"], Json::Value(6));
    // getProperty of an unknown name gets no reply at all, as the probe on the same service shows.
    host.send(R"({"type":8,"property":"x","cls_id":)" + std::to_string(service) + "}");
    expectNothingBefore(host, "getProperty of an unknown property", service);
}

TEST_F(HostProgram, QuitEndsTheHostWithoutReply) {
    HostProcess host(options());
    hello(host);
    host.send(R"({"type":12})");
    // Sent after quitting; readToEnd() shows it went unanswered.
    host.send(R"({"type":0})");
    EXPECT_EQ(host.readToEnd(), "");
    EXPECT_EQ(host.waitExit(), 0);
}

TEST_F(HostProgram, HostileStreamLeavesTheHostAnswering) {
    writeFile(logPath(), "");
    HostProcess host(options());
    // Six frames in one write: empty, binary garbage, unbalanced braces, a NUL inside the object,
    // a bare string, and a hello followed by a NUL and junk.
    host.writeRaw(frame("") + frame(std::string("\x01\x02\xFF garbage {", 13)) + frame("}{") +
                  frame(std::string("{\"type\":0\0}", 11)) + frame("\"just a string\"") +
                  frame(std::string("{\"type\":0}\0junk", 15)));
    EXPECT_EQ(host.readFrame().value_or("(none)"), kHelloReply) << "only the last frame is a hello";
    hello(host);

    // A length beyond what the host accepts ends it without reading on.
    host.writeRaw(frame("{\"type\":0}", kMaxIncomingMessage + 1));
    EXPECT_EQ(host.waitExit(), 0);
    EXPECT_EQ(host.readToEnd(), "");
    const std::string log = readFile(logPath());
    // On failure, shows up to the last 300 bytes of the log.
    EXPECT_NE(log.find("67108865 bytes"), std::string::npos) << log.substr(log.size() > 300 ? log.size() - 300 : 0);
    // This exit does not come from end of input, so that line is absent.
    EXPECT_EQ(log.find("stdin closed"), std::string::npos);
}

TEST_F(HostProgram, TruncatedInputEndsQuietly) {
    struct Case {
        const char* what;
        std::string tail;
    };
    const Case cases[] = {
        {"a cut length", std::string("\x05\x00", 2)},
        {"a cut text", frame("{\"type\":0}", 10 * 1024 * 1024).substr(0, 9)},
        {"a length at the limit, text missing", frame("", kMaxIncomingMessage)},
    };
    for (const Case& c : cases) {
        writeFile(logPath(), "");
        HostProcess host(options());
        hello(host);
        host.writeRaw(c.tail);
        host.closeInput();
        EXPECT_EQ(host.readToEnd(), "") << c.what;
        EXPECT_EQ(host.waitExit(), 0) << c.what;
        const std::string log = readFile(logPath());
        // "stdin closed\n" is 13 bytes, so this compares the log's last line.
        EXPECT_EQ(log.substr(log.size() - 13), "stdin closed\n") << c.what;
    }
}

TEST_F(HostProgram, LongRepliesAreChunkedAboveTheFrameLimit) {
    HostProcess host(options());
    hello(host);
    const auto initEcho = [&](std::size_t size) {
        Json::Value call = json(R"({"type":2,"method":"init","query_id":42})");
        call["params"].append(std::string(size, 'a'));
        host.sendJson(call);
    };

    // The reply grows byte for byte with the argument; find the size at
    // which it is exactly one frame's limit.
    const std::size_t probe = kFrameTextLimit - 400;
    initEcho(probe);
    const std::optional<std::string> first = host.readFrame();
    ASSERT_TRUE(first);
    // Each argument byte adds one reply byte, so the shortfall is added to the argument; a first
    // reply of limit - 350 bytes gives fits = probe + 350.
    const std::size_t fits = probe + (kFrameTextLimit - first->size());

    initEcho(fits);
    const std::optional<std::string> whole = host.readFrame();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), kFrameTextLimit);
    const Json::Value reply = json(*whole);
    EXPECT_EQ(reply["type"], Json::Value(3));
    EXPECT_EQ(reply["params"][0].asString().size(), fits);

    // One byte over the limit: the reply comes as type 17 chunks numbered 1 to count, each with
    // query_id, whose chunk texts join into the whole reply.
    initEcho(fits + 1);
    std::string text;
    Json::Value chunk = host.readMessage();
    const uint32_t count = chunk["count"].asUInt();
    ASSERT_GE(count, 2u);
    for (uint32_t num = 1;; ++num) {
        EXPECT_EQ(chunk["type"], Json::Value(17));
        EXPECT_EQ(chunk["num"].asUInt(), num);
        EXPECT_EQ(chunk["count"].asUInt(), count);
        EXPECT_EQ(chunk["query_id"], Json::Value(42));
        text += chunk["chunk"].asString();
        if (num == count)
            break;
        chunk = host.readMessage();
    }
    EXPECT_EQ(text.size(), kFrameTextLimit + 1);
    const Json::Value joined = json(text);
    EXPECT_EQ(joined["type"], Json::Value(3));
    EXPECT_EQ(joined["query_id"], Json::Value(42));
    EXPECT_EQ(joined["params"][0].asString(), std::string(fits + 1, 'a'));
    // A hello answered at once shows no chunk was left over.
    hello(host); // nothing else is pending
}

TEST_F(HostProgram, RepliesArePureAsciiWithEscapes) {
    HostProcess host(options());
    hello(host);
    const std::vector<std::string> texts = {
        "Ж", "\xF0\x9F\x98\x80", "\x01", "\x1F", "\x7F", "\t\n\r\b\f", "\"\\/", "é", std::string("\0x", 2)};
    Json::Value call = json(R"({"type":2,"method":"init"})");
    for (const std::string& text : texts)
        call["params"].append(text);
    host.sendJson(call);
    const std::optional<std::string> reply = host.readFrame();
    ASSERT_TRUE(reply);
    for (unsigned char c : *reply)
        ASSERT_LT(c, 0x80) << "a byte outside ASCII in " << *reply;
    for (const char* escaped : {R"("\u0416")", R"("\ud83d\ude00")", R"("\u0001")", R"("\u001f")",
                                "\"\x7F\"", R"("\t\n\r\b\f")", R"("\"\\/")", R"("\u00e9")", R"("\u0000x")"})
        EXPECT_NE(reply->find(escaped), std::string::npos) << escaped << " not in " << *reply;
    // Parsing the reply back must give each text unchanged, the NUL included.
    const Json::Value params = json(*reply)["params"];
    ASSERT_EQ(params.size(), texts.size());
    for (Json::ArrayIndex i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i].asString(), texts[i]);
}

TEST_F(HostProgram, LogStartsEmptyAndRecordsEveryMessageAndFrame) {
    // The old content must be gone: the host empties the log when it starts.
    writeFile(logPath(), "old content\nfrom an earlier run\n");
    HostProcess host(options());
    const std::string hello = R"({ "type": 0, "version": "120" })";
    const std::string describe = R"({"type":4,"query_id":1} /* note */)";
    host.send(hello);
    const std::string helloReply = host.readFrame().value_or("");
    host.send(describe);
    const std::string description = host.readFrame().value_or("");
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);
    // Each message appears as received, spacing and comment included, and each reply as sent, one
    // per line after "Working...".
    EXPECT_EQ(readFile(logPath()), "Working...\n" + hello + "\n" + helloReply + "\n" + describe + "\n" +
                                       description + "\n" + R"({"type":12})" + "\n");
}

TEST_F(HostProgram, EndOfInputIsLogged) {
    writeFile(logPath(), "");
    HostProcess host(options());
    host.closeInput();
    EXPECT_EQ(host.waitExit(), 0);
    // End of input alone writes exactly these two lines.
    EXPECT_EQ(readFile(logPath()), "Working...\nstdin closed\n");
}

TEST_F(HostProgram, HelloTellsTheComponentWhichBrowserItRunsIn) {
    // A copy of the host beside a component that reports what its platform
    // says of itself ("PlatformInfo") and shows notes ("Alert").
    const fs::path program = folder_ / "KorvanePOSChr";
    // The component file goes into the copy's own folder, where loadAddIn finds it by the build's
    // file name.
    fs::copy_file(KORVANE_HOST_PROGRAM, program);
    fs::copy_file(KORVANE_PLATFORM_PROBE, folder_ / KORVANE_ADDIN_FILE_NAME);
    writeFile(logPath(), "");
    HostProcess::Options beside = options();
    beside.program = program.string();
    HostProcess host(beside);

    EXPECT_EQ(describe(host, R"(,"create":"AddInServiceEx")")["cls_id"], Json::Value(0));
    host.send(R"({"type":2,"cls_id":0,"method":"loadAddIn","params":["X","N"]})");
    // loadAddIn produces two frames: first one whose params name the component's object, then the
    // call's own reply.
    EXPECT_EQ(host.readMessage()["params"], json(R"(["X.FakeExt"])"));
    EXPECT_EQ(host.readMessage()["retVal"]["retVal"], Json::Value(true));
    host.send(R"({"type":2,"cls_id":0,"method":"createInstance","params":["X.FakeExt"]})");
    const Json::Value site = host.readMessage()["retVal"]["cls_id"];
    ASSERT_TRUE(site.isUInt());

    const std::string firefox = "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0";
    const std::string yandex = "Mozilla/5.0 AppleWebKit/537.36 Chrome/122.0 YaBrowser/24.4 Safari/537.36";
    const std::string safari = "Mozilla/5.0 (Macintosh) Safari/605.1.15";
    // Expected state at each step: a hello that leaves out version or userAgent keeps the earlier
    // value. The window class follows the user agent, but the Safari string keeps the previous
    // class.
    const struct {
        std::string hello; // none: no hello before the step
        std::string version;
        std::string userAgent;
        std::string owner; // empty: no window class chosen
    } steps[] = {
        {"", "", "", ""},
        {R"({"type":0,"version":"8.3.24.1342","userAgent":")" + firefox + R"("})", "8.3.24.1342", firefox,
         "MozillaWindowClass"},
        {R"({"type":0,"userAgent":")" + yandex + R"("})", "8.3.24.1342", yandex, "YandexBrowser_WidgetWin_1"},
        {R"({"type":0,"version":"8.3.25.1257"})", "8.3.25.1257", yandex, "YandexBrowser_WidgetWin_1"},
        {R"({"type":0,"userAgent":")" + safari + R"("})", "8.3.25.1257", safari, "YandexBrowser_WidgetWin_1"},
    };
    const auto callExt = [&](const std::string& params) {
        Json::Value call = json(R"({"type":2,"method":"callExt"})");
        call["cls_id"] = site;
        call["params"] = json(params);
        host.sendJson(call);
        return host.readMessage();
    };
    std::vector<std::string> alerts;
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        const auto& s = steps[step];
        if (!s.hello.empty()) {
            host.send(s.hello);
            EXPECT_EQ(host.readFrame().value_or("(none)"), kHelloReply);
        }
        Json::Value expected(Json::arrayValue);
        expected.append("PlatformInfo");
        expected.append(s.version);
        expected.append(s.userAgent);
        expected.append(2); // the web client
        EXPECT_EQ(callExt(R"(["PlatformInfo", null, null, null])")["params"], expected) << step;

        const std::string note = "note " + std::to_string(step);
        EXPECT_EQ(callExt(R"(["Alert", ")" + note + R"("])")["type"], Json::Value(3)) << step;
        // What the log must hold for each Alert, naming an owner only once a window class was
        // chosen.
        alerts.push_back(s.owner.empty() ? "Alert (no screen): " + note
                                         : "Alert (no screen, owner " + s.owner + "): " + note);
    }
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);
    const std::string log = readFile(logPath());
    for (const std::string& alert : alerts)
        EXPECT_NE(log.find("\n" + alert + "\n"), std::string::npos) << alert << "\n" << log;
}

TEST_F(HostProgram, ABrowserThatStopsReadingDoesNotEndTheHost) {
    writeFile(logPath(), "");
    HostProcess host(options());
    // Only the read end closes. The child runs with SIGPIPE at its default action, so an exit code
    // of 0 shows its writes to the closed pipe did not end it by a signal.
    host.closeOutput();
    // Both replies go to a pipe nobody reads; the host reads on and ends at
    // the end of its input like any other time.
    host.send(R"({"type":0})");
    host.send(R"({"type":4,"query_id":1})");
    host.closeInput();
    EXPECT_EQ(host.waitExit(), 0) << "ended by a signal, or not at all";
    const std::string log = readFile(logPath());
    EXPECT_EQ(log.substr(0, 11), "Working...\n");
    EXPECT_EQ(log.substr(log.size() - 13), "stdin closed\n") << log;
}

TEST_F(HostProgram, WithoutALogFileNoneIsMade) {
    HostProcess host(options());
    hello(host);
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);
    // A run without an existing log leaves the folder empty.
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(HostProgram, OnlyARegularFileIsTakenAsTheLog) {
    const fs::path target = folder_ / "elsewhere.txt";
    writeFile(target, "precious");
    {
        // A link where the log would be must not be followed: the target keeps its content and the
        // link stays.
        fs::create_symlink(target, logPath());
        HostProcess host(options());
        hello(host);
        host.send(R"({"type":12})");
        EXPECT_EQ(host.waitExit(), 0);
        EXPECT_EQ(readFile(target), "precious") << "the link was followed";
        EXPECT_TRUE(fs::is_symlink(logPath()));
        fs::remove(logPath());
    }
    {
        // A FIFO would block an ordinary open for writing.
        ASSERT_EQ(mkfifo(logPath().c_str(), 0600), 0);
        HostProcess host(options());
        hello(host);
        host.send(R"({"type":12})");
        EXPECT_EQ(host.waitExit(), 0);
        fs::remove(logPath());
    }
    {
        // A directory in the log's place is not written to either, and the host still exits 0.
        fs::create_directory(logPath());
        HostProcess host(options());
        hello(host);
        host.send(R"({"type":12})");
        EXPECT_EQ(host.waitExit(), 0);
    }
}

TEST_F(HostProgram, WithoutTmpTheSystemTemporaryFolderIsUsed) {
    writeFile(logPath(), "");
    HostProcess::Options withoutTmp;
    // nullopt removes TMP from the child's environment, so the host falls back to TMPDIR.
    withoutTmp.environment["TMP"] = std::nullopt;
    withoutTmp.environment["TMPDIR"] = folder_.string();
    HostProcess host(withoutTmp);
    host.closeInput();
    EXPECT_EQ(host.waitExit(), 0);
    EXPECT_EQ(readFile(logPath()), "Working...\nstdin closed\n");
}

TEST_F(HostProgram, PasswordsAreMaskedInTheLog) {
    writeFile(logPath(), "");
    HostProcess host(options());
    hello(host);
    host.send(R"({"type":2,"method":"callExt","params":["SetParameter","Password","hunter2"],"query_id":3})");
    // The Cyrillic name of the same call, and below a name with a NUL inside, must be masked too.
    host.send(R"({"type":2,"method":"callExt","params":["УстановитьПараметр","Password","hunter3"]})");
    host.send(R"({"type":2,"method":"callExt","params":["SetParameter\u0000x","Password","hunter4"]})");
    host.send(R"({"type":2,"method":"callExt","params":["SetParameter","Login","cashier"]})");
    // None of these calls gets a reply, as the probe on service 0 shows.
    expectNothingBefore(host, "callExt on the service");
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);
    const std::string log = readFile(logPath());
    EXPECT_EQ(log.find("hunter"), std::string::npos) << log;
    // Masked values appear as "********" in place of the text.
    EXPECT_NE(log.find("\"********\""), std::string::npos) << log;
    EXPECT_NE(log.find(R"({"type":2,"method":"callExt","params":["SetParameter","Login","cashier"]})"),
              std::string::npos)
        << "other messages are logged as received";
}

TEST_F(HostProgram, APasswordRequestThatCannotBeReadIsLoggedWithoutItsText) {
    const std::string call =
        R"({"type":2,"cls_id":0,"method":"callExt","query_id":4,"params":["SetParameter","Password",)";
    struct Case {
        const char* what;
        std::string text;
        std::string entry;  // what the log shows of it; empty: parsed, so masked
    };
    std::vector<Case> cases = {
        {"nested beyond the reader's limit",
         call + R"("hunter-deep",)" + std::string(1100, '[') + std::string(1100, ']') + "]}", "nested too deeply"},
        {"cut short", call + R"("hunter-cut")", "not JSON at line 1, column "},
        {"a bad escape", call + R"("hunter\q-escape"]})", "not JSON at line 1, column "},
        // The reader's own complaint quotes a number it cannot hold.
        {"a number the reader cannot hold", call + R"(31415926535e99999]})", "not JSON at line 1, column "},
        {"garbage after a whole message", call + R"("hunter-garbage"]} "hunter-garbage")", ""},
    };
    writeFile(logPath(), "");
    HostProcess host(options());
    hello(host);
    for (const Case& c : cases) {
        host.send(c.text);
        expectNothingBefore(host, c.what);
    }
    host.send(R"({"type":12})");
    EXPECT_EQ(host.waitExit(), 0);

    const std::string log = readFile(logPath());
    // Neither the passwords nor the number the reader could not hold may appear anywhere in the
    // log.
    for (const char* secret : {"hunter", "31415926"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log:\n" << log;
    for (const Case& c : cases) {
        // An unreadable message is logged with only its size and the reader's reason, e.g.
        // "Unreadable message of 120 bytes: " for a 120-byte text; one that parses is logged
        // masked.
        const std::string entry =
            c.entry.empty() ? std::string("\"********\"")
                            : "\nUnreadable message of " + std::to_string(c.text.size()) + " bytes: " + c.entry;
        EXPECT_NE(log.find(entry), std::string::npos) << c.what << ": no entry " << entry << " in\n" << log;
    }
}

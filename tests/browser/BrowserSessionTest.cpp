// End to end in a real browser: headless Chromium loads a test extension that
// plays the 1C web client, which starts the built host through native
// messaging and drives the add-in library through a card-payment session
// against the stand-in integration service. The extension reports every
// message to this test, which asserts on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "BrowserProcess.h"
#include "ChunkReassembly.h"
#include "ReportServer.h"
#include "StandInService.h"
#include "TestJson.h"

namespace fs = std::filesystem;

namespace {

// The id Chromium derives from the "key" in extension/manifest.json: the
// first 32 hexadecimal digits of the SHA-256 of the key, written with the
// letters a to p.
constexpr char kExtensionId[] = "ejnchklkadanpmiiikmbhibeobendfdd";
constexpr char kHostName[] = "com.korvane.pos.test";
// Launch to first reply takes seconds, more on a loaded machine; the whole
// run is bounded, never timed.
constexpr std::chrono::seconds kBound(60);

// The web client's platform version, sent in the hello.
constexpr char kClientVersion[] = "8.3.25.1257";

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "korvane-browser-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string styled(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The last lines of a file, for the diagnosis of a failed run, without the
// browser's complaints about the missing desktop bus.
std::string tail(const fs::path& path, std::size_t lines = 40) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> kept;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("dbus/") != std::string::npos)
            continue;
        kept.push_back(line.size() > 400 ? line.substr(0, 400) + "..." : line);
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::ostringstream out;
    for (const std::string& text : kept)
        out << "  | " << text << "\n";
    return out.str();
}

// What the extension reported, cut into exchanges: each message it sent
// with everything it received until it sent the next one. The host handles
// one request after another and writes all that a request causes before it
// reads the next, and the extension waits for each answer, so this is what
// each request caused; only after a request that gets no answer does the
// extension send the next one at once, and anything the first caused would
// then show under the second.
struct Exchange {
    Json::Value request;
    std::vector<Json::Value> chunks;           // messageChunk pieces as received
    std::vector<Json::Value> assembledChunks;  // pieces the extension made up of pieces, in order
    std::vector<Json::Value> messages;         // everything else, long ones reassembled
};

struct Conversation {
    std::vector<Exchange> exchanges;
    std::optional<std::string> disconnect;  // why the port closed
    bool finished = false;
    std::string failure;
    Json::Value reassembled;  // what the extension made of the test's frame sequences

    // The exchange of the nth request (from 0) that matches; fails the test
    // when there is none.
    const Exchange& of(const std::string& what, const std::function<bool(const Json::Value&)>& match,
                       std::size_t nth = 0) const {
        for (const Exchange& exchange : exchanges)
            if (match(exchange.request) && nth-- == 0)
                return exchange;
        ADD_FAILURE() << "the extension never sent " << what;
        static const Exchange none;
        return none;
    }
};

Conversation readConversation(const std::vector<Json::Value>& reports) {
    Conversation conversation;
    for (const Json::Value& report : reports) {
        const std::string event = report["event"].asString();
        const Json::Value& data = report["data"];
        if (event == "sent") {
            conversation.exchanges.push_back(Exchange{data, {}, {}, {}});
        } else if (event == "received" || event == "assembled") {
            const Json::Value& message = event == "received" ? data : data["message"];
            if (conversation.exchanges.empty()) {
                conversation.failure += "a message before any request: " + styled(message) + "\n";
                continue;
            }
            Exchange& current = conversation.exchanges.back();
            if (message["type"] != 17)
                current.messages.push_back(message);
            else if (event == "received")
                current.chunks.push_back(message);
            else
                current.assembledChunks.push_back(message);
        } else if (event == "reassembled") {
            conversation.reassembled = data;
        } else if (event == "disconnected") {
            conversation.disconnect = data.asString();
        } else if (event == "finished") {
            conversation.finished = true;
        } else if (event == "failed" || event == "unreadable report") {
            conversation.failure += data.asString() + "\n";
        }
    }
    return conversation;
}

Json::Value array(std::initializer_list<Json::Value> elements) {
    Json::Value result(Json::arrayValue);
    for (const Json::Value& element : elements)
        result.append(element);
    return result;
}

// Everything one run of the browser needs, in a fresh folder: the profile
// with the host's manifest, the extension with its configuration, and the
// folders that stand in for the user's home and temporary folder.
class BrowserRun {
public:
    // `config` tells the extension where to report and what to play;
    // `longTexts` are the values it writes and reads back, each in long
    // messages.
    BrowserRun(Json::Value config, const std::vector<std::string>& longTexts) {
        const fs::path root = folder_.path();
        profile_ = root / "profile";
        extension_ = root / "extension";
        home_ = root / "home";
        temporary_ = root / "tmp";
        sanitizerReports_ = root / "sanitizer";
        fs::create_directories(home_);
        fs::create_directories(temporary_);
        fs::create_directories(sanitizerReports_);

        // With --user-data-dir the browser looks for host manifests in the
        // profile only.
        Json::Value manifest;
        manifest["name"] = kHostName;
        manifest["description"] = "Korvane POS browser extension host";
        manifest["path"] = fs::absolute(KORVANE_HOST_PROGRAM).string();
        manifest["type"] = "stdio";
        manifest["allowed_origins"] = array({std::string("chrome-extension://") + kExtensionId + "/"});
        writeText(profile_ / "NativeMessagingHosts" / (std::string(kHostName) + ".json"), styled(manifest));

        fs::create_directories(extension_);
        for (const char* file : {"manifest.json", "background.js"})
            fs::copy_file(fs::path(KORVANE_EXTENSION_SOURCE) / file, extension_ / file);
        config["hostName"] = kHostName;
        config["longTexts"] = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < longTexts.size(); ++i) {
            const std::string name = "longtext-" + std::to_string(i + 1) + ".txt";
            writeText(extension_ / name, longTexts[i]);
            config["longTexts"].append(name);
        }
        writeText(extension_ / "config.json", styled(config));

        // The host keeps a log only when its file exists; one for the
        // diagnosis of a failed run.
        writeText(hostLog(), "");
    }

    BrowserLaunch launch(const std::string& program) const {
        BrowserLaunch launch;
        launch.program = program;
        launch.profile = profile_;
        launch.extension = extension_;
        launch.output = folder_.path() / "browser.log";
        launch.environment = {
            {"HOME", home_.string()},
            {"XDG_CONFIG_HOME", (home_ / ".config").string()},
            {"XDG_CACHE_HOME", (home_ / ".cache").string()},
            {"TMPDIR", temporary_.string()},
            {"TMP", temporary_.string()},
        };
#ifdef KORVANE_SANITIZED
        // The host points its standard error at this file in place of
        // /dev/null; the sanitizers write their reports there.
        launch.environment["KORVANE_SANITIZER_LOG"] = (sanitizerReports_ / "host").string();
#endif
        return launch;
    }

    fs::path hostLog() const { return temporary_ / "KorvanePOSChr.txt"; }
    fs::path browserLog() const { return folder_.path() / "browser.log"; }

    std::vector<std::string> sanitizerReports() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(sanitizerReports_)) {
            std::ifstream in(entry.path());
            const std::string report(std::istreambuf_iterator<char>(in), {});
            if (!report.empty())
                found.push_back(entry.path().filename().string() + ":\n" + report);
        }
        return found;
    }

private:
    TemporaryFolder folder_;
    fs::path profile_, extension_, home_, temporary_, sanitizerReports_;
};


// What the extension plays, and so what the test expects back.
constexpr char kLocation[] = "CommonTemplate.KorvanePOSDriver";
constexpr char kAddInName[] = "KorvanePOS";
constexpr char kTerminalHost[] = "192.168.0.10";
constexpr int kTerminalPort = 2000;
constexpr double kAmount = 123.45;    // sent as 12345 hundredths
constexpr int kRefusedAmount = 50;    // an integer amount: 5000 hundredths
constexpr unsigned kRefusalCode = 2005;
constexpr char kRefusalText[] = "Картку відхилено банком";
// The English name of the driver method is spelt "GetCardParametrs".
constexpr char kMissingMethod[] = "GetCardParameters";
constexpr char kLongTextProperty[] = "Response";

// Well over 1 MiB once the host has escaped it: Cyrillic, a currency sign
// and an emoji (a surrogate pair) each become \u escapes, and quotes,
// backslashes, tabs and line feeds two-character ones.
std::string makeLongText() {
    std::string text;
    for (int line = 1; text.size() < 900 * 1024; ++line)
        text += "Рядок " + std::to_string(line) + ": чек \"№ 000123\", сума 100.00 ₴\t\\ ✓ 😀\n";
    return text;
}

// Plain ASCII, then quotes. The host sizes its pieces by the reply's average
// escaping, and the reply's text holds each quote as \" and a chunk message
// as \\\", so a piece that falls among the quotes is too long for a frame
// once escaped and is cut again.
std::string makeDenselyEndingText() {
    std::string text;
    while (text.size() < 1200 * 1000)
        text += "Receipt 000123, amount 100.00, card **** 1234; ";
    return text + std::string(300 * 1000, '"');
}

Json::Value sessionConfig(uint16_t reportPort, uint16_t servicePort) {
    Json::Value config;
    config["reportUrl"] = "http://127.0.0.1:" + std::to_string(reportPort) + "/report";
    config["clientVersion"] = kClientVersion;
    config["location"] = kLocation;
    config["addInName"] = kAddInName;
    config["settings"] = array({
        array({"TerminalHost", kTerminalHost}),
        array({"TerminalPort", kTerminalPort}),
        array({"Server", "127.0.0.1"}),
        array({"Port", servicePort}),
        array({"PrintZReport", true}),
    });
    config["mistypedSetting"] = array({"TerminalPort", "2000"});
    config["missingMethod"] = kMissingMethod;
    config["amount"] = kAmount;
    config["refusedAmount"] = kRefusedAmount;
    config["resultProperty"] = "RRN";
    config["longTextProperty"] = kLongTextProperty;
    return config;
}

// The stand-in's answer to a path, parsed.
Json::Value standInAnswer(const std::string& path) { return json(standin::defaultAnswer(path).body); }

// The service's purchase answer with "Success" false.
standin::Answer refusedPurchase() {
    Json::Value answer = standInAnswer("/api/v2/Purchase");
    answer["Success"] = false;
    answer["ErrorCode"] = kRefusalCode;
    answer["ErrorDescription"] = kRefusalText;
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    return standin::jsonAnswer(Json::writeString(builder, answer));
}

Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value result(Json::objectValue);
    for (const auto& [name, value] : members)
        result[name] = value;
    return result;
}

// The callResult the host answers `request` with: the request's members
// (its "cls_id" names the object that answers), the parameters as the call
// left them and the result.
Json::Value callResult(const Json::Value& request, const Json::Value& params, const Json::Value& retVal) {
    Json::Value reply = request;
    reply["type"] = 3;
    reply["params"] = params;
    reply["retVal"] = retVal;
    reply["properties"] = Json::Value(Json::objectValue);
    reply["writable_properties"] = Json::Value(Json::arrayValue);
    return reply;
}

// Matchers for the requests the extension sent.
auto ofType(int type) {
    return [type](const Json::Value& request) { return request["type"] == type; };
}
auto callOf(const std::string& method) {
    return [method](const Json::Value& request) { return request["type"] == 2 && request["method"] == method; };
}
auto callExtOf(const std::string& driverMethod) {
    return [driverMethod](const Json::Value& request) {
        return request["type"] == 2 && request["method"] == "callExt" && request["params"][0] == driverMethod;
    };
}
auto propertyCall(const std::string& method, const std::string& property) {
    return [method, property](const Json::Value& request) {
        return request["type"] == 2 && request["method"] == method && request["params"][0] == property;
    };
}

// A message's text as the host writes it: jsoncpp's styled form, pure ASCII,
// without line ends after it.
std::string hostText(const Json::Value& message) {
    Json::StreamWriterBuilder builder;
    builder["commentStyle"] = "None";
    std::string text = Json::writeString(builder, message);
    text.erase(text.find_last_not_of("\r\n") + 1);
    return text;
}

// Whether a long reply's chunk messages are cut again.
enum class Nesting { none, some };

// A long reply arrives as messageChunk frames carrying the request's
// query_id, none longer than a native host may send; taken apart, they make
// up the reply, which is what the extension made of them too.
void expectChunkedReply(const Exchange& exchange, Nesting nesting) {
    ASSERT_EQ(exchange.messages.size(), 1u);
    ASSERT_GE(exchange.chunks.size(), 2u) << "a reply over 1 MiB must come in pieces";
    ChunkReassembly levels;
    std::optional<Json::Value> reply;
    for (const Json::Value& chunk : exchange.chunks) {
        EXPECT_EQ(chunk["query_id"], exchange.request["query_id"]);
        // A chunk frame holds one string and integers, which the browser's
        // parse keeps exactly: written again, it is the frame's text.
        EXPECT_LE(hostText(chunk).size(), 1048566u) << "piece " << chunk["num"] << "/" << chunk["count"];
        EXPECT_FALSE(reply) << "a frame after the reply was made up";
        reply = levels.take(chunk);
    }
    ASSERT_EQ(levels.fault(), "");
    ASSERT_TRUE(reply) << "the frames make up no reply";
    EXPECT_FALSE(levels.open());
    EXPECT_GT(levels.lastLength(), 1048576u);
    // Megabytes: compared, not printed.
    EXPECT_TRUE(*reply == exchange.messages[0]) << "the pieces do not make up the reply";
    EXPECT_TRUE(levels.madeChunks() == exchange.assembledChunks)
        << "the extension made up other chunk messages than the frames hold";
    if (nesting == Nesting::none) {
        EXPECT_EQ(levels.deepest(), 1u) << "the frames are not pieces 1 to count of the reply";
        EXPECT_TRUE(levels.madeChunks().empty());
    } else {
        // A level opened inside an open one: what a reassembly that keeps
        // one level per query_id refuses.
        EXPECT_GE(levels.deepest(), 2u) << "no chunk message after the first was cut again";
    }
    std::cout << "[ frames ] " << exchange.chunks.size() << " frames, " << levels.madeChunks().size()
              << " chunk messages cut again, depth " << levels.deepest() << "\n";
}

// Frame sequences for the extension's reassembly alone, made here: a
// message's JSON text cut into `count` chunk messages under `queryId`.
std::vector<Json::Value> cut(const Json::Value& message, int count, int queryId) {
    const std::string text = hostText(message);
    const std::size_t piece = (text.size() + count - 1) / count;
    std::vector<Json::Value> frames;
    for (int num = 1; num <= count; ++num) {
        const std::size_t offset = std::min(text.size(), piece * (num - 1));
        frames.push_back(object({{"chunk", text.substr(offset, piece)},
                                 {"count", count},
                                 {"num", num},
                                 {"query_id", queryId},
                                 {"type", 17}}));
    }
    return frames;
}

// `frames` with the one at `index` replaced by its own pieces, as the host
// sends a chunk message that is too long.
std::vector<Json::Value> cutAgain(std::vector<Json::Value> frames, std::size_t index, int count) {
    const std::vector<Json::Value> pieces = cut(frames[index], count, frames[index]["query_id"].asInt());
    frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(index));
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(index), pieces.begin(), pieces.end());
    return frames;
}

struct FrameSequence {
    const char* what;
    std::vector<Json::Value> frames;
    std::vector<Json::Value> messages;  // what the reassembly delivers
    std::string refusal;                // what stops it; empty when nothing does
};

std::vector<FrameSequence> frameSequences() {
    const int id = 7;
    const Json::Value reply = object({{"type", 3}, {"query_id", id}, {"retVal", "Рядок \"1\"\t\\ ✓"}});
    const std::vector<Json::Value> pieces = cut(reply, 3, id);
    const auto with = [](std::vector<Json::Value> frames, std::size_t index, const char* member, int value) {
        frames[index][member] = value;
        return frames;
    };
    const auto joined = [](std::vector<Json::Value> first, const std::vector<Json::Value>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<Json::Value> first = {pieces[0]};
    // What the host sends when a long reply runs out of memory after some of
    // its pieces went out: those pieces stay incomplete.
    const auto outOfMemory = [](int queryId) {
        return object({{"type", 11}, {"cls_id", 1}, {"error_num", 1}, {"error_descr", "Out of memory"},
                       {"query_id", queryId}});
    };
    const std::vector<Json::Value> nested = cutAgain(pieces, 1, 2);
    const Json::Value statusLine = object(
        {{"type", 15}, {"cls_id", 1}, {"query_id", id}, {"method", "setStatusLine"}, {"params", array({"Paying"})}});
    return {
        {"pieces in order", pieces, {reply}, ""},
        {"the middle piece cut again", cutAgain(pieces, 1, 2), {reply}, ""},
        // The first piece in 2, the last in 3, the second of those in 2.
        {"pieces cut again inside pieces cut again",
         cutAgain(cutAgain(cutAgain(pieces, 2, 3), 3, 2), 0, 2), {reply}, ""},
        {"two long messages one after the other", joined(cutAgain(pieces, 1, 2), pieces), {reply, reply}, ""},
        {"a piece of another count", {pieces[0], with(pieces, 1, "count", 4)[1]}, {}, "stray chunk 2/4 of 7"},
        {"a piece beyond the count", joined(pieces, {with(pieces, 2, "num", 4)[2]}), {reply},
         "stray chunk 4/3 of 7"},
        {"a repeated piece", {pieces[0], pieces[1], pieces[1]}, {}, "stray chunk 2/3 of 7"},
        {"a piece out of order", {pieces[0], pieces[2], pieces[1]}, {}, "stray chunk 3/3 of 7"},
        {"a piece numbered 0", {with(pieces, 0, "num", 0)[0]}, {}, "stray chunk 0/3 of 7"},
        {"an inner level that makes up a whole message", joined(first, cut(reply, 1, id)), {},
         "a nested level of 7 makes up no chunk of it"},
        {"an inner level that makes up a piece of another query_id", joined(first, cut(cut(reply, 3, 8)[1], 1, id)),
         {}, "a nested level of 7 makes up no chunk of it"},
        // A request without a query_id keeps its object's last one, so the
        // next long reply may come under the id of one that was cut off.
        {"a long reply cut off by the error reply, then another under its query_id",
         joined({pieces[0], pieces[1], outOfMemory(id)}, pieces), {outOfMemory(id), reply}, ""},
        {"a long reply cut off inside a piece cut again, then another under its query_id",
         joined({nested[0], nested[1], outOfMemory(id)}, nested), {outOfMemory(id), reply}, ""},
        {"an error reply to another query_id among the pieces", {pieces[0], outOfMemory(8), pieces[1], pieces[2]},
         {outOfMemory(8), reply}, ""},
        {"a callback under the query_id among the pieces", {pieces[0], statusLine, pieces[1], pieces[2]},
         {statusLine, reply}, ""},
    };
}

} // namespace

TEST(BrowserSession, WebClientDrivesTheHostThroughNativeMessaging) {
    // First, while this process has no thread and no socket yet.
    const std::string isolation = enterLoopbackOnlyNetwork();
    if (!isolation.empty())
        std::cout << "[ note ] the browser shares this machine's network (" << isolation
                  << "); only the host resolver rules keep it local\n";

    const std::string chromium = findChromium();
    ASSERT_FALSE(chromium.empty()) << "no Chromium found; tools/setup.sh installs Debian's chromium";

    // The first purchase goes through; every later one is refused.
    standin::StandInService service;
    service.onRequest([&service, refusal = refusedPurchase()](const standin::RecordedRequest& request) {
        if (request.target == "/api/v2/Purchase")
            service.script(request.target, refusal);
    });
    ReportServer reports;
    struct LongValue {
        const char* what;
        std::string text;
        Nesting nesting;
    };
    const std::vector<LongValue> longValues = {
        {"a long value that escapes evenly", makeLongText(), Nesting::none},
        {"a long value whose end escapes densely", makeDenselyEndingText(), Nesting::some},
    };
    const std::vector<FrameSequence> sequences = frameSequences();
    Json::Value config = sessionConfig(reports.port(), service.port());
    config["frameSequences"] = Json::Value(Json::arrayValue);
    for (const FrameSequence& sequence : sequences) {
        Json::Value& frames = config["frameSequences"].append(Json::Value(Json::arrayValue));
        for (const Json::Value& frame : sequence.frames)
            frames.append(frame);
    }
    std::vector<std::string> longTexts;
    for (const LongValue& value : longValues)
        longTexts.push_back(value.text);
    BrowserRun run(config, longTexts);

    const auto deadline = std::chrono::steady_clock::now() + kBound;
    BrowserProcess browser(run.launch(chromium));
    const bool ended = reports.waitForEvent({"finished", "failed"}, deadline);
    // The session ends with quit: the host must end by itself, before the
    // browser is killed.
    const bool hostEnded = browser.waitUntilGone(KORVANE_HOST_PROGRAM, deadline);
    const std::vector<std::string> left = browser.end();
    EXPECT_TRUE(left.empty()) << "processes left behind: " << testing::PrintToString(left);
#ifdef KORVANE_SANITIZED
    EXPECT_EQ(run.sanitizerReports(), std::vector<std::string>()) << "the host's sanitizer reports";
#endif

    const Conversation conversation = readConversation(reports.reports());
    const bool done = ended && conversation.finished && conversation.failure.empty();
    if (!done)
        std::cout << "[ browser output ]\n" << tail(run.browserLog()) << "[ host log ]\n" << tail(run.hostLog());
    ASSERT_TRUE(ended) << "the extension did not finish within " << kBound.count() << " s";
    ASSERT_EQ(conversation.failure, "");
    ASSERT_TRUE(conversation.finished);
    EXPECT_TRUE(hostEnded) << "the host still ran after quit";
    EXPECT_EQ(conversation.disconnect, std::optional<std::string>("Native host has exited."));

    {
        SCOPED_TRACE("the extension's reassembly of frames made here");
        ASSERT_EQ(conversation.reassembled.size(), sequences.size());
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const Json::Value& outcome = conversation.reassembled[static_cast<Json::ArrayIndex>(i)];
            Json::Value messages(Json::arrayValue);
            for (const Json::Value& message : sequences[i].messages)
                messages.append(message);
            EXPECT_EQ(outcome["messages"], messages) << sequences[i].what;
            EXPECT_EQ(outcome["refusal"].asString(), sequences[i].refusal) << sequences[i].what;
        }
    }

    const Json::Value serviceId = 0;  // the service made by the hello is the run's first object
    const Json::Value siteId = 1;     // the site made while the class was registered
    const std::string classKey = std::string(kLocation) + "." + kAddInName;
    std::string device;

    {
        SCOPED_TRACE("hello");
        const Exchange& hello = conversation.of("hello", ofType(0));
        EXPECT_EQ(hello.messages, std::vector<Json::Value>{object({{"type", 1}, {"retVal", true}})});
    }
    {
        SCOPED_TRACE("describeObject of the service made by the hello");
        const Exchange& describe = conversation.of("describeObject", ofType(4));
        const Json::Value expected = object({
            {"type", 5},
            {"cls_id", serviceId},
            {"cls_name", "AddInServiceEx"},
            {"methods", array({"createInstance", "init", "loadAddIn", "releaseObject", "setLocale"})},
            {"properties", Json::Value(Json::objectValue)},
            {"writable_properties", Json::Value(Json::arrayValue)},
            {"query_id", describe.request["query_id"]},
        });
        EXPECT_EQ(describe.messages, std::vector<Json::Value>{expected});
    }
    {
        SCOPED_TRACE("loadAddIn: the class is announced before the result");
        const Exchange& load = conversation.of("loadAddIn", callOf("loadAddIn"));
        const Json::Value announced = object({
            {"type", 15},
            {"cls_id", serviceId},
            {"method", "registerClassName"},
            {"params", array({classKey})},
            {"query_id", load.request["query_id"].asInt() + 1},
        });
        const Json::Value result =
            callResult(load.request, array({kLocation, kAddInName}),
                       object({{"retVal", true}, {"classes_name", array({classKey})}}));
        EXPECT_EQ(load.messages, (std::vector<Json::Value>{announced, result}));
    }
    {
        SCOPED_TRACE("createInstance hands out the site made at registration");
        const Exchange& create = conversation.of("createInstance", callOf("createInstance"));
        ASSERT_EQ(create.messages.size(), 1u);
        const Json::Value& site = create.messages[0]["retVal"];
        EXPECT_EQ(create.messages[0]["type"], 3);
        EXPECT_EQ(site["cls_id"], siteId);
        EXPECT_EQ(site["cls_name"], "AddInSite");
        EXPECT_EQ(site["methods"], array({"callExt", "done", "getPropertyValue", "setPropertyValue"}));
        const Json::Value& info = site["AddnInfo"];
        EXPECT_EQ(info["AutoFill"], true);
        EXPECT_EQ(info["nMethods"], 27);
        EXPECT_EQ(info["nMethodsActual"], 27);
        EXPECT_EQ(info["nProps"], 23);
        EXPECT_EQ(info["nPropsActual"], 23);
        ASSERT_EQ(info["methods"].size(), 27u);
        const Json::Value& pay = info["methods"][11];
        EXPECT_EQ(pay["methodName"], array({"PayByPaymentCard", "ОплатитьПлатежнойКартой"}));
        EXPECT_EQ(pay["nParams"], 8);
        EXPECT_EQ(pay["params"][6]["hasDefVal"], false);
        EXPECT_EQ(pay["params"][7]["hasDefVal"], true);
        EXPECT_EQ(info["properties"][10],
                  object({{"propName", array({"RRN", "RRN"})}, {"redable", true}, {"writable", false}}));
    }
    {
        SCOPED_TRACE("SetParameter");
        const Json::ArrayIndex settings = config["settings"].size();
        for (Json::ArrayIndex i = 0; i < settings; ++i) {
            const Exchange& set = conversation.of("SetParameter", callExtOf("SetParameter"), i);
            ASSERT_EQ(set.messages.size(), 1u) << set.request;
            EXPECT_EQ(set.messages[0], callResult(set.request, set.request["params"], true));
            EXPECT_EQ(set.messages[0]["cls_id"], siteId);
        }
        // A value of the wrong type is reported to the platform, which
        // the host passes on before the result.
        const Exchange& mistyped = conversation.of("SetParameter with a text port", callExtOf("SetParameter"), settings);
        ASSERT_EQ(mistyped.messages.size(), 2u);
        const Json::Value& report = mistyped.messages[0];
        EXPECT_EQ(report["type"], 15);
        EXPECT_EQ(report["cls_id"], siteId);
        EXPECT_EQ(report["method"], "addError");
        EXPECT_EQ(report["params"][0], 121);
        EXPECT_NE(report["params"][2].asString().find("TerminalPort"), std::string::npos) << report;
        EXPECT_EQ(report["params"][3], 1);
        EXPECT_EQ(report["query_id"], mistyped.request["query_id"].asInt() + 1);
        EXPECT_EQ(mistyped.messages[1], callResult(mistyped.request, mistyped.request["params"], false));
    }
    {
        SCOPED_TRACE("a driver method that does not exist");
        const Exchange& missing = conversation.of(kMissingMethod, callExtOf(kMissingMethod));
        const Json::Value expected = object({
            {"type", 11},
            {"cls_id", siteId},
            {"error_num", 1},
            {"error_descr", "Method not found"},
            {"query_id", missing.request["query_id"]},
        });
        EXPECT_EQ(missing.messages, std::vector<Json::Value>{expected});
    }
    {
        SCOPED_TRACE("Open registers the terminal under its profile");
        const Exchange& open = conversation.of("Open", callExtOf("Open"));
        device = standInAnswer("/POSWCF/v1/RequestPOSInfo")["TerminalInfo"]["ProfileId"].asString();
        EXPECT_EQ(open.messages, std::vector<Json::Value>{callResult(open.request, array({"Open", device}), true)});
    }
    const Json::Value transaction = standInAnswer("/api/v2/Purchase")["Transaction"];
    {
        SCOPED_TRACE("PayByPaymentCard fills the output parameters");
        const Exchange& pay = conversation.of("PayByPaymentCard", callExtOf("PayByPaymentCard"));
        const Json::Value params = array({
            "PayByPaymentCard", device,
            transaction["Pan"],                                     // card number
            kAmount,                                                // amount, in only
            std::to_string(transaction["InvoiceNumber"].asInt64()), // receipt number
            transaction["RRN"], transaction["AuthCode"],
            standInAnswer("/api/v2/Purchase")["Receipt"],           // slip
            "",                                                     // not touched
        });
        EXPECT_EQ(pay.messages, std::vector<Json::Value>{callResult(pay.request, params, true)});
    }
    {
        SCOPED_TRACE("a refused payment leaves the parameters as they were");
        const Exchange& refused = conversation.of("the refused payment", callExtOf("PayByPaymentCard"), 1);
        EXPECT_EQ(refused.messages,
                  std::vector<Json::Value>{callResult(refused.request, refused.request["params"], false)});
    }
    {
        SCOPED_TRACE("GetLastError after the refusal");
        const Exchange& error = conversation.of("GetLastError", callExtOf("GetLastError"));
        EXPECT_EQ(error.messages,
                  std::vector<Json::Value>{callResult(
                      error.request, array({"GetLastError", std::string("Error: ") + kRefusalText}),
                      static_cast<int>(kRefusalCode))});
    }
    {
        SCOPED_TRACE("Settlement hands back the Z report");
        const Exchange& settlement = conversation.of("Settlement", callExtOf("Settlement"));
        const Json::Value receipt = standInAnswer("/api/v2/Settlement")["Receipt"];
        EXPECT_EQ(settlement.messages,
                  std::vector<Json::Value>{callResult(settlement.request, array({"Settlement", device, receipt}), true)});
    }
    {
        SCOPED_TRACE("a result property still shows the last successful operation");
        const Exchange& read = conversation.of("getPropertyValue RRN", propertyCall("getPropertyValue", "RRN"));
        EXPECT_EQ(read.messages, std::vector<Json::Value>{callResult(read.request, array({"RRN"}), transaction["RRN"])});
    }
    for (std::size_t i = 0; i < longValues.size(); ++i) {
        const LongValue& value = longValues[i];
        SCOPED_TRACE(std::string(value.what) + ", written and read back");
        const Exchange& write =
            conversation.of("setPropertyValue", propertyCall("setPropertyValue", kLongTextProperty), i);
        expectChunkedReply(write, value.nesting);
        ASSERT_EQ(write.messages.size(), 1u);
        const Json::Value& written = write.messages[0];
        EXPECT_EQ(written["type"], 3);
        EXPECT_EQ(written["retVal"], Json::Value());
        EXPECT_EQ(written["params"].size(), 2u);
        EXPECT_EQ(written["params"][0], kLongTextProperty);
        EXPECT_TRUE(written["params"][1] == value.text) << "the long text came back changed";

        const Exchange& read = conversation.of("getPropertyValue of the long value",
                                               propertyCall("getPropertyValue", kLongTextProperty), i);
        expectChunkedReply(read, value.nesting);
        ASSERT_EQ(read.messages.size(), 1u);
        EXPECT_EQ(read.messages[0]["type"], 3);
        EXPECT_EQ(read.messages[0]["params"], array({kLongTextProperty}));
        EXPECT_TRUE(read.messages[0]["retVal"] == value.text) << "the long text came back changed";
    }
    {
        SCOPED_TRACE("Close, done");
        const Exchange& close = conversation.of("Close", callExtOf("Close"));
        EXPECT_EQ(close.messages, std::vector<Json::Value>{callResult(close.request, array({"Close", device}), true)});
        const Exchange& done = conversation.of("done", callOf("done"));
        EXPECT_EQ(done.messages, std::vector<Json::Value>{callResult(done.request, Json::Value(), Json::Value())});
    }
    {
        SCOPED_TRACE("disposeObject: the site is gone, later requests fall to the service");
        const Exchange& dispose = conversation.of("disposeObject", ofType(10));
        EXPECT_EQ(dispose.request["cls_id"], siteId);
        EXPECT_TRUE(dispose.messages.empty());
        const Exchange& afterwards = conversation.of("callExt after disposeObject", [](const Json::Value& request) {
            return request["type"] == 2 && request["params"] == array({"GetVersion"});
        });
        EXPECT_TRUE(afterwards.messages.empty());
        const Exchange& describe = conversation.of("the describeObject after them", ofType(4), 1);
        ASSERT_EQ(describe.messages.size(), 1u);
        EXPECT_EQ(describe.messages[0]["type"], 5);
        EXPECT_EQ(describe.messages[0]["cls_id"], serviceId);
    }
    {
        SCOPED_TRACE("quit");
        const Exchange& quit = conversation.exchanges.back();
        EXPECT_EQ(quit.request, object({{"type", 12}}));
        EXPECT_TRUE(quit.messages.empty());
    }
    {
        SCOPED_TRACE("what the integration service received");
        const Json::Value connection =
            object({{"DestinationAddress", kTerminalHost}, {"Port", kTerminalPort}});
        const auto purchase = [&](Json::Int64 hundredths) {
            return object({{"Connection", connection},
                           {"Amount", hundredths},
                           {"AddAmount", 0},
                           {"MerchantId", 1},
                           {"SubMerchant", ""}});
        };
        const std::vector<std::pair<std::string, Json::Value>> expected = {
            {"/POSWCF/v1/RequestPOSInfo", object({{"IP", kTerminalHost}, {"Port", kTerminalPort}})},
            {"/api/v2/Purchase", purchase(12345)},
            {"/api/v2/Purchase", purchase(5000)},
            {"/api/v2/Settlement", object({{"Connection", connection}, {"MerchantId", 1}})},
        };
        std::vector<std::pair<std::string, Json::Value>> received;
        for (const standin::RecordedRequest& request : service.requests()) {
            EXPECT_EQ(request.method, "POST");
            received.emplace_back(request.target, json(request.body));
        }
        EXPECT_EQ(received, expected);
    }
}

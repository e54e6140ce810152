// End to end in a real browser: headless Chromium loads a test extension that
// plays the 1C web client, which starts the built host through native
// messaging and drives the add-in library through a card-payment session
// against the stand-in integration service. The extension reports every
// message to this test, which asserts on them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "BrowserProcess.h"
#include "ReportServer.h"
#include "StandInService.h"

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
// reads the next, so this is exactly what each request caused.
struct Exchange {
    Json::Value request;
    std::vector<Json::Value> chunks;    // messageChunk pieces as received
    std::vector<Json::Value> messages;  // everything else, long ones reassembled
};

struct Conversation {
    std::vector<Exchange> exchanges;
    std::optional<std::string> disconnect;  // why the port closed
    bool finished = false;
    std::string failure;

    // The exchange of the request that matches; fails the test when none.
    const Exchange& of(const std::string& what, const std::function<bool(const Json::Value&)>& match) const {
        for (const Exchange& exchange : exchanges)
            if (match(exchange.request))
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
            conversation.exchanges.push_back(Exchange{data, {}, {}});
        } else if (event == "received" || event == "assembled") {
            const Json::Value& message = event == "received" ? data : data["message"];
            if (conversation.exchanges.empty()) {
                conversation.failure += "a message before any request: " + styled(message) + "\n";
                continue;
            }
            Exchange& current = conversation.exchanges.back();
            if (message["type"] == 17)
                current.chunks.push_back(message);
            else
                current.messages.push_back(message);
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

Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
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
    BrowserRun(const standin::StandInService& service, const ReportServer& reports) {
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
        Json::Value config;
        config["reportUrl"] = "http://127.0.0.1:" + std::to_string(reports.port()) + "/report";
        config["hostName"] = kHostName;
        config["clientVersion"] = kClientVersion;
        config["servicePort"] = service.port();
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
        // The host points its standard error at /dev/null; the sanitizers
        // write their reports to files here instead.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* options = std::getenv(name);
            std::string value = options != nullptr ? options : "";
            if (!value.empty())
                value += ":";
            launch.environment[name] = value + "log_path=" + (sanitizerReports_ / "report").string();
        }
#endif
        return launch;
    }

    fs::path hostLog() const { return temporary_ / "KorvanePOSChr.txt"; }
    fs::path browserLog() const { return folder_.path() / "browser.log"; }

    std::vector<std::string> sanitizerReports() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(sanitizerReports_)) {
            std::ifstream in(entry.path());
            found.push_back(entry.path().filename().string() + ":\n" +
                            std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return found;
    }

private:
    TemporaryFolder folder_;
    fs::path profile_, extension_, home_, temporary_, sanitizerReports_;
};

} // namespace

TEST(BrowserSession, WebClientDrivesTheHostThroughNativeMessaging) {
    // First, while this process has no thread and no socket yet.
    const std::string isolation = enterLoopbackOnlyNetwork();
    if (!isolation.empty())
        std::cout << "[ note ] the browser shares this machine's network (" << isolation
                  << "); only the host resolver rules keep it local\n";

    const std::string chromium = findChromium();
    ASSERT_FALSE(chromium.empty()) << "no Chromium found; tools/setup.sh installs Debian's chromium";

    standin::StandInService service;
    ReportServer reports;
    BrowserRun run(service, reports);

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
        SCOPED_TRACE("hello");
        const Exchange& hello = conversation.of("hello", [](const Json::Value& r) { return r["type"] == 0; });
        Json::Value expected;
        expected["type"] = 1;
        expected["retVal"] = true;
        EXPECT_EQ(hello.messages, std::vector<Json::Value>{expected});
    }
    {
        SCOPED_TRACE("describeObject of the service made by the hello");
        const Exchange& describe =
            conversation.of("describeObject", [](const Json::Value& r) { return r["type"] == 4; });
        Json::Value expected;
        expected["type"] = 5;
        expected["cls_id"] = 0;
        expected["cls_name"] = "AddInServiceEx";
        expected["methods"] = array({"createInstance", "init", "loadAddIn", "releaseObject", "setLocale"});
        expected["properties"] = Json::Value(Json::objectValue);
        expected["writable_properties"] = Json::Value(Json::arrayValue);
        expected["query_id"] = describe.request["query_id"];
        EXPECT_EQ(describe.messages, std::vector<Json::Value>{expected});
    }
    {
        SCOPED_TRACE("quit");
        const Exchange& quit = conversation.of("quit", [](const Json::Value& r) { return r["type"] == 12; });
        EXPECT_TRUE(quit.messages.empty());
    }
}

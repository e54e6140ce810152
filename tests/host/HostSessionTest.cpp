// Whole sessions as the browser runs them: the built host, the built add-in
// library beside it and the stand-in integration service, spoken to in
// frames only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "HostProcess.h"
#include "StandInService.h"

namespace fs = std::filesystem;

namespace {

const char kLocation[] = "chrome-extension://korvane/KorvanePOS";
const char kClassKey[] = "chrome-extension://korvane/KorvanePOS.KorvanePOS";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one request brought back: the callbacks, then the reply.
struct Exchange {
    std::vector<Json::Value> callbacks;
    Json::Value reply;
};

class Session {
public:
    explicit Session(const HostProcess::Options& options) : host_(options) {}

    HostProcess& host() { return host_; }

    // A callMethod; everything up to its callResult or errorReply.
    Exchange call(uint32_t object, const std::string& method, const std::string& params) {
        Json::Value request = parseJson(R"({"type":2,"params":)" + params + "}");
        request["cls_id"] = object;
        request["method"] = method;
        request["query_id"] = ++queryId_;
        host_.sendJson(request);
        Exchange exchange;
        for (;;) {
            Json::Value message = host_.readMessage();
            if (message.isNull())
                return exchange;
            if (message["type"] == 15) {
                EXPECT_EQ(message["cls_id"].asUInt(), object) << "a callback of another object";
                exchange.callbacks.push_back(message);
                continue;
            }
            EXPECT_EQ(message["cls_id"].asUInt(), object);
            if (message["type"] == 3) {
                EXPECT_EQ(message["query_id"].asUInt(), queryId_) << "the reply carries the request's members";
            }
            exchange.reply = message;
            return exchange;
        }
    }

    // The callResult's "retVal" of a call that sends no callbacks.
    Json::Value result(uint32_t object, const std::string& method, const std::string& params) {
        const Exchange exchange = call(object, method, params);
        EXPECT_TRUE(exchange.callbacks.empty()) << method << " " << params;
        EXPECT_EQ(exchange.reply["type"], 3) << method << " " << params << "\n" << exchange.reply;
        return exchange.reply["retVal"];
    }

    // A site method "callExt": the reply.
    Json::Value callExt(uint32_t site, const std::string& params) {
        const Exchange exchange = call(site, "callExt", params);
        EXPECT_TRUE(exchange.callbacks.empty()) << params;
        return exchange.reply;
    }

    // Hello, the service's description and the add-in library loaded:
    // answers the service's identifier.
    uint32_t open() {
        host_.send(R"({"type":0,"version":"8.3.24.1342","userAgent":"Mozilla/5.0 Chrome/124.0"})");
        EXPECT_EQ(host_.readMessage(), parseJson(R"({"type":1,"retVal":true})"));
        host_.send(R"({"type":4,"query_id":"describe-1"})");
        const Json::Value service = host_.readMessage();
        EXPECT_EQ(service["type"], 5);
        EXPECT_EQ(service["cls_name"], "AddInServiceEx");
        EXPECT_EQ(service["query_id"], "describe-1");
        return service["cls_id"].asUInt();
    }

private:
    HostProcess host_;
    uint32_t queryId_ = 100;
};

class HostSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvane-session-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The host writes its log only into a file that exists.
        std::ofstream log(logPath());
    }

    void TearDown() override { fs::remove_all(folder_); }

    HostProcess::Options options() const {
        HostProcess::Options result;
        result.environment["TMP"] = folder_.string();
        result.environment["LANG"] = "C.UTF-8";
        return result;
    }

    fs::path logPath() const { return folder_ / "KorvanePOSChr.txt"; }

    fs::path folder_;
};

TEST_F(HostSession, TheDriverThroughTheHost) {
    Session session(options());
    const uint32_t service = session.open();

    // Loading announces the class before the answer.
    const Exchange loaded = session.call(service, "loadAddIn", std::string(R"([")") + kLocation + R"(", "KorvanePOS"])");
    ASSERT_EQ(loaded.callbacks.size(), 1u);
    EXPECT_EQ(loaded.callbacks[0]["method"], "registerClassName");
    EXPECT_EQ(loaded.callbacks[0]["params"][0], kClassKey);
    EXPECT_EQ(loaded.callbacks[0]["query_id"], 102);
    EXPECT_EQ(loaded.reply["retVal"]["retVal"], true);
    EXPECT_EQ(loaded.reply["retVal"]["classes_name"][0], kClassKey);

    const Json::Value site = session.result(service, "createInstance", std::string(R"([")") + kClassKey + R"("])");
    EXPECT_EQ(site["cls_name"], "AddInSite");
    const uint32_t driver = site["cls_id"].asUInt();
    const Json::Value& info = site["AddnInfo"];
    EXPECT_EQ(info["AutoFill"], true);
    EXPECT_EQ(info["nMethods"], 27);
    EXPECT_EQ(info["nMethodsActual"], 27);
    EXPECT_EQ(info["nProps"], info["nPropsActual"]);
    EXPECT_EQ(info["methods"][4], parseJson(R"({"methodName":["SetParameter","УстановитьПараметр"],
        "hasRetVal":true,"nParams":2,"params":[{"num":0,"hasDefVal":false},{"num":1,"hasDefVal":false}]})"));
    bool hasResponse = false;
    for (const Json::Value& property : info["properties"])
        if (property["propName"][0] == "Response")
            hasResponse = property == parseJson(R"({"propName":["Response","Response"],"redable":true,"writable":true})");
    EXPECT_TRUE(hasResponse);

    const Json::Value version = session.callExt(driver, R"(["GetVersion"])");
    EXPECT_EQ(version["retVal"], "6.0.7");
    EXPECT_EQ(session.callExt(driver, R"(["SetParameter", "Port", 5000])")["retVal"], true);
    EXPECT_EQ(session.callExt(driver, R"(["УстановитьПараметр", "Server", "127.0.0.1"])")["retVal"], true);

    // A rejected setting: the driver's report comes first, then the answer.
    const Exchange rejected = session.call(driver, "callExt", R"(["SetParameter", "Port", "five"])");
    ASSERT_EQ(rejected.callbacks.size(), 1u);
    EXPECT_EQ(rejected.callbacks[0]["method"], "addError");
    EXPECT_EQ(rejected.callbacks[0]["params"][0], 121);
    EXPECT_EQ(rejected.callbacks[0]["params"][3], 1);
    EXPECT_EQ(rejected.reply["retVal"], false);

    // A value the frame cannot take at all: its exception report, then the
    // failed call.
    const Exchange broken = session.call(driver, "callExt", R"(["SetParameter", "Port", null])");
    ASSERT_EQ(broken.callbacks.size(), 1u);
    EXPECT_EQ(broken.callbacks[0]["params"], parseJson(R"([1006, "KorvanePOS", "bad cast", 1])"));
    EXPECT_EQ(broken.reply["type"], 11);
    EXPECT_EQ(broken.reply["error_descr"], "Failed calling method");

    const Json::Value lastError = session.callExt(driver, R"(["GetLastError", ""])");
    EXPECT_EQ(lastError["retVal"], 121);
    EXPECT_NE(lastError["params"][1].asString().find("{Port}"), std::string::npos) << lastError;

    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["Response"])"), "");
    EXPECT_EQ(session.result(driver, "setPropertyValue", R"(["Response", "{\"Success\":true}"])"), Json::Value());
    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["Response"])"), "{\"Success\":true}");
    const Json::Value revision = session.callExt(driver, R"(["GetInterfaceRevision"])")["retVal"];
    EXPECT_TRUE(revision.isInt()) << revision;
    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["Ревизия"])"), revision);

    EXPECT_EQ(session.result(driver, "done", "[]"), Json::Value());
    EXPECT_EQ(session.call(driver, "callExt", R"(["GetVersion"])").reply["error_descr"], "Method not found");
    session.host().send(R"({"type":10,"cls_id":)" + std::to_string(driver) + "}");
    session.host().send(R"({"type":12})");
    EXPECT_EQ(session.host().readToEnd(), "");
    EXPECT_EQ(session.host().waitExit(), 0);
}

TEST_F(HostSession, ALibraryThatIsNotThereIsTriedAgainLater) {
    // The host alone in a folder of its own.
    const fs::path program = folder_ / "KorvanePOSChr";
    fs::copy_file(KORVANE_HOST_PROGRAM, program);
    HostProcess::Options alone = options();
    alone.program = program.string();
    Session session(alone);
    const uint32_t service = session.open();

    const Json::Value failed = session.result(service, "loadAddIn", R"(["X", "N"])");
    EXPECT_EQ(failed, false) << "no \"classes_name\" either";
    EXPECT_NE(readFile(logPath()).find("\nFailed load addin\n"), std::string::npos);

    fs::copy_file(KORVANE_ADDIN_LIBRARY, folder_ / fs::path(KORVANE_ADDIN_LIBRARY).filename());
    const Exchange loaded = session.call(service, "loadAddIn", R"(["X", "N"])");
    EXPECT_EQ(loaded.callbacks.size(), 1u);
    EXPECT_EQ(loaded.reply["retVal"]["classes_name"][0], "X.KorvanePOS");
}

} // namespace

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
        Json::Value request = json(R"({"type":2,"params":)" + params + "}");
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
        EXPECT_EQ(host_.readMessage(), json(R"({"type":1,"retVal":true})"));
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

// The stand-in's answer to a purchase the terminal declined.
standin::Answer declinedPurchase() {
    standin::Answer answer = standin::defaultAnswer("/api/v2/Purchase");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = answer.body.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        answer.body.replace(at, from.size(), to);
    };
    replace(R"("ErrorCode":0)", R"("ErrorCode":5)");
    replace(R"("ErrorDescription":"")", R"("ErrorDescription":"Card declined")");
    replace(R"("Success":true)", R"("Success":false)");
    return answer;
}

// A working session of the web client, in frames only: the service, the
// add-in library, one driver instance, its settings, Open, payments in both
// parameter forms, a declined payment and its error, the settlement,
// properties, Close and the end.
void walkSession(const HostProcess::Options& options, const fs::path& log) {
    standin::StandInService service;
    Session session(options);
    const uint32_t serviceId = session.open();

    // Sites made from now on speak Russian to the driver.
    EXPECT_EQ(session.result(serviceId, "setLocale", R"(["ru_RU"])"), Json::Value());

    // Loading announces the class before the answer.
    const Exchange loaded =
        session.call(serviceId, "loadAddIn", std::string(R"([")") + kLocation + R"(", "KorvanePOS"])");
    ASSERT_EQ(loaded.callbacks.size(), 1u);
    EXPECT_EQ(loaded.callbacks[0]["method"], "registerClassName");
    EXPECT_EQ(loaded.callbacks[0]["params"], json(std::string(R"([")") + kClassKey + R"("])"));
    EXPECT_EQ(loaded.reply["retVal"],
              json(std::string(R"({"retVal":true,"classes_name":[")") + kClassKey + R"("]})"));

    const Json::Value site =
        session.result(serviceId, "createInstance", std::string(R"([")") + kClassKey + R"("])");
    EXPECT_EQ(site["cls_name"], "AddInSite");
    EXPECT_EQ(site["methods"], json(R"(["callExt","done","getPropertyValue","setPropertyValue"])"));
    const uint32_t driver = site["cls_id"].asUInt();
    const Json::Value& info = site["AddnInfo"];
    EXPECT_EQ(info["AutoFill"], true);
    EXPECT_EQ(info["nMethods"], 27);
    EXPECT_EQ(info["nMethodsActual"], 27);
    EXPECT_EQ(info["nProps"], info["nPropsActual"]);
    EXPECT_EQ(info["methods"][4], json(R"({"methodName":["SetParameter","УстановитьПараметр"],
        "hasRetVal":true,"nParams":2,"params":[{"num":0,"hasDefVal":false},{"num":1,"hasDefVal":false}]})"));
    bool hasResponse = false;
    for (const Json::Value& property : info["properties"])
        if (property["propName"][0] == "Response")
            hasResponse = property == json(R"({"propName":["Response","Response"],"redable":true,"writable":true})");
    EXPECT_TRUE(hasResponse);

    EXPECT_EQ(session.callExt(driver, R"(["GetVersion"])")["retVal"], "6.0.7");
    const std::string settings[] = {
        R"(["SetParameter", "TerminalHost", "10.0.0.7"])",
        R"(["SetParameter", "TerminalPort", 2001])",
        R"(["SetParameter", "RemoteWorker", "kasa-1"])",
        R"(["УстановитьПараметр", "Server", "127.0.0.1"])",
        R"(["SetParameter", "Port", )" + std::to_string(service.port()) + "]",
        R"(["SetParameter", "Login", "pos"])",
        R"(["SetParameter", "Password", "пароль"])",
        R"(["SetParameter", "PrintZReport", true])",
    };
    for (const std::string& setting : settings) {
        const Json::Value reply = session.callExt(driver, setting);
        EXPECT_EQ(reply["retVal"], true) << setting;
        EXPECT_EQ(reply["params"], json(setting)) << "settings are not changed by the call";
    }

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
    EXPECT_EQ(broken.callbacks[0]["params"], json(R"([1006, "KorvanePOS", "bad cast", 1])"));
    EXPECT_EQ(broken.reply["type"], 11);
    EXPECT_EQ(broken.reply["error_descr"], "Failed calling method");

    const Json::Value opened = session.callExt(driver, R"(["Open", ""])");
    EXPECT_EQ(opened["retVal"], true);
    EXPECT_EQ(opened["params"], json(R"(["Open", "T0000001"])"));
    const std::string device = opened["params"][1].asString();

    // Without a merchant number: the outputs start at the second parameter.
    const Json::Value paid = session.callExt(driver, R"(["PayByPaymentCard", ")" + device + R"(", "", 100.0, "", "", "", ""])");
    EXPECT_EQ(paid["retVal"], true);
    ASSERT_EQ(paid["params"].size(), 8u) << "the name and the seven arguments passed";
    EXPECT_EQ(paid["params"][2], "************1234");
    EXPECT_EQ(paid["params"][3], 100.0);
    EXPECT_EQ(paid["params"][4], "123");
    EXPECT_EQ(paid["params"][5], "412345678901");
    EXPECT_EQ(paid["params"][6], "A1B2C3");
    EXPECT_NE(paid["params"][7].asString().find("ЧЕК N: 000123"), std::string::npos);

    // With merchant number 2 and an integer amount.
    const Json::Value paidByMerchant = session.callExt(
        driver, R"(["ОплатитьПлатежнойКартой", ")" + device + R"(", 2, 15, "", "", "", "", ""])");
    EXPECT_EQ(paidByMerchant["retVal"], true);
    ASSERT_EQ(paidByMerchant["params"].size(), 9u);
    EXPECT_EQ(paidByMerchant["params"][4], "************1234");
    EXPECT_EQ(paidByMerchant["params"][6], "412345678901");
    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["RRN"])"), "412345678901");
    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["InvoiceNumber"])"), "123");

    // Declined: no outputs, and the service's reason in the last error.
    service.script("/api/v2/Purchase", declinedPurchase());
    const std::string declinedCall = R"(["PayByPaymentCard", ")" + device + R"(", "", 7.5, "", "", "", ""])";
    const Json::Value declined = session.callExt(driver, declinedCall);
    EXPECT_EQ(declined["retVal"], false);
    EXPECT_EQ(declined["params"], json(declinedCall));
    const Json::Value lastError = session.callExt(driver, R"(["GetLastError", ""])");
    EXPECT_EQ(lastError["retVal"], 5);
    EXPECT_NE(lastError["params"][1].asString().find("Card declined"), std::string::npos) << lastError;

    // The slip output is there only when the caller passes its place.
    const Json::Value settled = session.callExt(driver, R"(["ИтогиДняПоКартам", ")" + device + R"(", ""])");
    EXPECT_EQ(settled["retVal"], true);
    EXPECT_NE(settled["params"][2].asString().find("СВЕРКА ИТОГОВ"), std::string::npos) << settled;
    const Json::Value settledShort = session.callExt(driver, R"(["Settlement", ")" + device + R"("])");
    EXPECT_EQ(settledShort["retVal"], true);
    EXPECT_EQ(settledShort["params"].size(), 2u);

    // The last answer of a card operation, and the property's own setter.
    const Json::Value response = session.result(driver, "getPropertyValue", R"(["Response"])");
    EXPECT_NE(response.asString().find("412345678901"), std::string::npos) << response;
    EXPECT_EQ(session.result(driver, "setPropertyValue", R"(["Response", "{}"])"), Json::Value());
    EXPECT_EQ(session.result(driver, "getPropertyValue", R"(["Response"])"), "{}");

    const Json::Value closed = session.callExt(driver, R"(["Close", ")" + device + R"("])");
    EXPECT_EQ(closed["retVal"], true);
    EXPECT_EQ(session.callExt(driver, R"(["PayByPaymentCard", ")" + device + R"(", "", 1, "", "", "", ""])")["retVal"], false)
        << "the device is closed";

    EXPECT_EQ(session.result(driver, "done", "[]"), Json::Value());
    EXPECT_EQ(session.call(driver, "callExt", R"(["GetVersion"])").reply["error_descr"], "Method not found");
    session.host().send(R"({"type":10,"cls_id":)" + std::to_string(driver) + "}");
    session.host().send(R"({"type":12})");
    EXPECT_EQ(session.host().readToEnd(), "") << "nothing answers disposeObject and quit";
    EXPECT_EQ(session.host().waitExit(), 0) << "a clean end, nothing left behind";

    // What the service received.
    std::vector<std::string> paths;
    for (const standin::RecordedRequest& request : service.requests()) {
        paths.push_back(request.target);
        bool authorised = false;
        for (const auto& [name, value] : request.fields)
            if (name == "Authorization")
                authorised = value == "Basic cG9zOtC/0LDRgNC+0LvRjA==";
        EXPECT_TRUE(authorised) << request.target;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/POSWCF/v1/RequestPOSInfo", "/api/v2/Purchase", "/api/v2/Purchase",
                                               "/api/v2/Purchase", "/api/v2/Settlement", "/api/v2/Settlement"}));
    const std::vector<standin::RecordedRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), paths.size());
    const std::string terminal = R"({"DestinationAddress":"10.0.0.7","Port":2001,"Worker":"kasa-1"})";
    EXPECT_EQ(requests[0].body, R"({"IP":"10.0.0.7","Port":2001,"Worker":"kasa-1"})");
    EXPECT_EQ(requests[1].body, R"({"Connection":)" + terminal + R"(,"Amount":10000,"AddAmount":0,"MerchantId":1,"SubMerchant":""})");
    EXPECT_EQ(requests[2].body, R"({"Connection":)" + terminal + R"(,"Amount":1500,"AddAmount":0,"MerchantId":2,"SubMerchant":""})");
    EXPECT_EQ(requests[3].body, R"({"Connection":)" + terminal + R"(,"Amount":750,"AddAmount":0,"MerchantId":1,"SubMerchant":""})");

    // The password never reaches the log, neither as sent nor as escaped.
    const std::string logText = readFile(log);
    EXPECT_NE(logText.find("Working..."), std::string::npos);
    EXPECT_EQ(logText.find("пароль"), std::string::npos);
    EXPECT_EQ(logText.find("\\u043f\\u0430\\u0440\\u043e\\u043b\\u044c"), std::string::npos);
}

TEST_F(HostSession, AWorkingDayThroughTheHost) { walkSession(options(), logPath()); }

#if defined(KORVANE_VALGRIND)
// The same session with every block the host and the component pass each
// other watched: any leak or bad access fails the host's exit.
TEST_F(HostSession, AWorkingDayUnderValgrind) {
    HostProcess::Options watched = options();
    watched.launcher = {KORVANE_VALGRIND, "--quiet", "--error-exitcode=99", "--leak-check=full",
                        "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect"};
    walkSession(watched, logPath());
}
#endif

// A date the browser sends whose year or month cannot become a calendar
// record is no value for the component: the driver receives an empty value
// and refuses it as a setting, and the host goes on serving the session.
TEST_F(HostSession, ADateThatDoesNotFitReachesTheDriverAsNoValue) {
    Session session(options());
    const uint32_t service = session.open();
    session.call(service, "loadAddIn", std::string(R"([")") + kLocation + R"(", "KorvanePOS"])");
    const uint32_t driver =
        session.result(service, "createInstance", std::string(R"([")") + kClassKey + R"("])")["cls_id"].asUInt();

    for (const char* date : {R"({"date":{"year":-2147483648}})", R"({"date":{"year":2024,"month":-2147483648}})"}) {
        const Exchange set = session.call(driver, "callExt", std::string(R"(["SetParameter","CheckWidth",)") + date + "]");
        EXPECT_EQ(set.reply["type"], 3) << date;
        EXPECT_EQ(set.reply["retVal"], false) << date;
        EXPECT_EQ(set.reply["params"][2], json("{}")) << date;
    }
    const Json::Value version = session.callExt(driver, R"(["GetVersion"])");
    EXPECT_TRUE(version["retVal"].isString()) << version;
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

// The service object: loading the add-in library from the program's own
// folder (here the test library under the add-in library's name),
// registering its classes, handing out instances, locale and release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "AddInServiceEx.h"
#include "AddInSite.h"
#include "ComponentFixture.h"
#include "ObjectRegistry.h"
#include "Platform.h"

namespace {

// Fixture over one service object made through makeObject. Several tests count on identifiers
// being handed out in order, so that the first object made after the service has the identifier
// service_.id() + 1.
class AddInService : public ComponentTest {
protected:
    AddInService() : service_(makeObject<AddInServiceEx>()) {}

    // Loads the library for a location; the sites it makes are released
    // with the test.
    void load(const std::string& location = "L") {
        // call gives every message the service sent for the request, ending with its reply. A
        // successful load answers with a retVal object whose own retVal is true, as the full reply
        // checked in LoadingRegistersEveryListedClassBeforeAnswering shows.
        const std::vector<Json::Value> messages = call(service_, "loadAddIn", R"([")" + location + R"(", "N"])");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back()["retVal"]["retVal"], true) << messages.back();
    }

    Json::Value instance(const std::string& key) {
        // A type 3 reply is the success answer. Its retVal describes the site handed out, with
        // cls_id, cls_name and AddnInfo among the fields the tests read.
        const Json::Value result = reply(service_, "createInstance", R"([")" + key + R"("])");
        EXPECT_EQ(result["type"], 3) << result;
        return result["retVal"];
    }

    AddInServiceEx& service_;
};

TEST_F(AddInService, TheAddInLibraryHasTheNameTheHostLoads) {
    EXPECT_STREQ(platform::kAddInLibraryName, KORVANE_ADDIN_FILE_NAME);
}

TEST_F(AddInService, LoadingRegistersEveryListedClassBeforeAnswering) {
    // Bars separate the class names, so this lists three: Fake, an empty name and Other. Only Fake
    // yields a component (key Loc.FakeExt); the other two register the bare prefix Loc.
    fake_->classNames = u"Fake||Other";
    const std::vector<Json::Value> messages =
        request(service_, R"({"type":2,"method":"loadAddIn","params":["Loc","Name"],"query_id":5})");
    // Three registerClassName messages (type 15) come first, one per listed class, and then the
    // reply.
    ASSERT_EQ(messages.size(), 4u);
    const Json::Value sid = json(std::to_string(service_.id()));
    const char* const keys[] = {"Loc.FakeExt", "Loc.", "Loc."};
    for (int i = 0; i < 3; ++i) {
        Json::Value expected = json(R"({"type":15,"method":"registerClassName"})");
        expected["cls_id"] = sid;
        // The service numbers its own messages after the request's query_id 5, giving 6, 7 and 8.
        expected["query_id"] = 6 + i;
        expected["params"].append(keys[i]);
        EXPECT_EQ(messages[i], expected) << i;
    }
    Json::Value expected = json(R"({"type":3,"method":"loadAddIn","params":["Loc","Name"],"query_id":5,
        "properties":{},"writable_properties":[],
        "retVal":{"retVal":true,"classes_name":["Loc.FakeExt","Loc.","Loc."]}})");
    expected["cls_id"] = sid;
    EXPECT_EQ(messages[3], expected);

    // One site per listed class, each asked for its information; the empty
    // name and the unknown one make no component.
    const std::vector<std::string> wanted = {"GetClassNames", "GetClassObject Fake", "GetClassObject ",
                                             "GetClassObject Other"};
    std::vector<std::string> made;
    for (const std::string& c : fake_->calls)
        if (c == "GetClassNames" || c.rfind("GetClassObject", 0) == 0)
            made.push_back(c);
    EXPECT_EQ(made, wanted);
    const Json::Value site = instance("Loc.FakeExt");
    // The site made while loading is the one handed out, so it keeps the identifier right after
    // the service.
    EXPECT_EQ(site["cls_id"].asUInt(), service_.id() + 1);
    EXPECT_EQ(site["AddnInfo"]["AutoFill"], true);

    // Once loaded, the location answers true at once.
    const std::size_t calls = fake_->calls.size();
    const Json::Value again = reply(service_, "loadAddIn", R"(["Loc"])");
    EXPECT_EQ(again["retVal"], true);
    EXPECT_FALSE(again.isMember("classes_name"));
    EXPECT_EQ(fake_->calls.size(), calls);
}

TEST_F(AddInService, AnEmptyLocationGivesTheBareName) {
    EXPECT_EQ(reply(service_, "loadAddIn", R"(["Fixed"])")["error_descr"], "Invalid arguments");
    const std::vector<Json::Value> messages = call(service_, "loadAddIn", R"(["", "N"])");
    ASSERT_EQ(messages.size(), 2u);
    // With an empty location the key is the class name alone, with no dot before it.
    EXPECT_EQ(messages[0]["params"], json(R"(["FakeExt"])"));
    EXPECT_EQ(messages[1]["retVal"]["classes_name"], json(R"(["FakeExt"])"));
    EXPECT_EQ(instance("FakeExt")["cls_name"], "AddInSite");
}

TEST_F(AddInService, ArgumentErrors) {
    const struct {
        const char* method;
        const char* params;
    } cases[] = {
        {"loadAddIn", R"([5, "N"])"},
        {"loadAddIn", R"(["L", 5])"},
        {"loadAddIn", R"(["L"])"},
        {"loadAddIn", R"([null, "N"])"},
        {"createInstance", R"([])"},
        {"createInstance", R"(["Never.Registered"])"},
        {"setLocale", R"([])"},
        {"setLocale", R"([7])"},
        {"releaseObject", R"([])"},
        {"releaseObject", R"(["1"])"},
        {"releaseObject", R"([-1])"},
        {"releaseObject", R"([1.5])"},
    };
    // Every case is answered by the same type 11 error with error_num 1.
    for (const auto& c : cases) {
        const Json::Value error = reply(service_, c.method, c.params);
        EXPECT_EQ(error["type"], 11) << c.method << c.params;
        EXPECT_EQ(error["error_descr"], "Invalid arguments") << c.method << c.params;
        EXPECT_EQ(error["error_num"], 1) << c.method << c.params;
    }
    // init answers with a null retVal. An unknown method gets no message at all, not even an
    // error.
    EXPECT_EQ(reply(service_, "init", R"([1, "any"])")["retVal"], Json::Value());
    EXPECT_TRUE(call(service_, "unknownMethod", "[]").empty());
}

TEST_F(AddInService, InstancesByTheComponentsInformation) {
    const struct {
        int32_t info;
        bool single;
    } cases[] = {{1500, true}, {1000, true}, {1999, true}, {999, false}, {2000, false}, {2100, false},
                 {-1, false}};
    int location = 0;
    for (const auto& c : cases) {
        fake_->info = c.info;
        // Each case loads a fresh location (L1, L2, …), because a location already loaded would
        // not be asked for its information again.
        const std::string key = "L" + std::to_string(++location);
        load(key);
        const Json::Value first = instance(key + ".FakeExt");
        const Json::Value second = instance(key + ".FakeExt");
        const Json::Value third = instance(key + ".FakeExt");
        if (c.single) {
            EXPECT_EQ(second["cls_id"], first["cls_id"]) << c.info;
            EXPECT_EQ(third["cls_id"], first["cls_id"]) << c.info;
        } else {
            EXPECT_NE(second["cls_id"], first["cls_id"]) << c.info;
            EXPECT_NE(third["cls_id"], second["cls_id"]) << c.info;
            EXPECT_EQ(second["AddnInfo"]["AutoFill"], true);
        }
    }
    // Later instances are not asked for their information.
    std::size_t infoCalls = 0;
    for (const std::string& call : fake_->calls)
        infoCalls += call == "GetInfo";
    // GetInfo runs once per load, so the count equals the seven cases.
    EXPECT_EQ(infoCalls, std::size(cases));
}

TEST_F(AddInService, ReleasedRegistrationSites) {
    // A single-instance class whose one site is gone has nothing to hand out.
    fake_->info = 1500;
    load("S");
    const uint32_t single = instance("S.FakeExt")["cls_id"].asUInt();
    EXPECT_EQ(reply(service_, "releaseObject", "[" + std::to_string(single) + "]")["retVal"], Json::Value());
    EXPECT_EQ(ObjectRegistry::instance().find(single), nullptr);
    EXPECT_EQ(fake_->calls.back(), "~FakeObject");
    EXPECT_EQ(reply(service_, "createInstance", R"(["S.FakeExt"])")["error_descr"], "Invalid arguments");

    // A multi-instance class's site released before it was handed out is
    // replaced by a new one.
    fake_->info = 2100;
    load("M");
    // Releasing single frees no identifier for reuse. The registration site made by loading M
    // therefore takes the next one.
    const uint32_t registration = single + 1;
    ASSERT_NE(ObjectRegistry::instance().find(registration), nullptr);
    reply(service_, "releaseObject", "[" + std::to_string(registration) + "]");
    const Json::Value fresh = instance("M.FakeExt");
    // The replacement site is made at the request, so it carries a newer identifier than the
    // released one.
    EXPECT_GT(fresh["cls_id"].asUInt(), registration);
    EXPECT_EQ(fresh["AddnInfo"]["AutoFill"], true);
}

TEST_F(AddInService, ReleaseNeverTakesTheServiceItself) {
    const Json::Value error = reply(service_, "releaseObject", "[" + std::to_string(service_.id()) + "]");
    EXPECT_EQ(error["error_descr"], "Invalid arguments");
    EXPECT_NE(ObjectRegistry::instance().find(service_.id()), nullptr);
    // An identifier that names nothing is no error.
    EXPECT_EQ(reply(service_, "releaseObject", "[4000000000]")["type"], 3);
}

TEST_F(AddInService, NewSitesTakeTheLastLocale) {
    // With capability 2 only the locale reaches the component. With 3, the language code is passed
    // as well, taken from the text before the underscore: for example, ru_RU gives ru and _x gives
    // the empty text.
    fake_->capabilities = 2;
    reply(service_, "setLocale", R"(["uk_UA"])");
    load();
    EXPECT_EQ(fake_->locale, u"uk_UA");
    // The registration site goes first; the instances below are new.
    instance("L.FakeExt");

    fake_->capabilities = 3;
    const struct {
        const char* locale;
        const char16_t* language;
    } cases[] = {{"ru_RU", u"ru"}, {"uk", u"uk"}, {"", u""}, {"_x", u""}};
    for (const auto& c : cases) {
        EXPECT_EQ(reply(service_, "setLocale", std::string(R"([")") + c.locale + R"("])")["retVal"], Json::Value());
        const Json::Value site = instance("L.FakeExt");
        EXPECT_EQ(fake_->languageCode, c.language) << c.locale;
    }
}

TEST_F(AddInService, AClassThatFailsToAttachKeepsTheEarlierOnes) {
    fake_->classNames = u"Fake|Fake";
    // The second component refuses its connection.
    int inits = 0;
    // init succeeds only on its first call, so the first Fake attaches and the second fails.
    fake_->init = [&] { return ++inits == 1; };
    const std::vector<Json::Value> failed = call(service_, "loadAddIn", R"(["X", "N"])");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0]["params"], json(R"(["X.FakeExt"])"));
    EXPECT_EQ(failed[1]["type"], 11);
    EXPECT_EQ(failed[1]["error_descr"], "Unknown exception");
    // The class that attached before the failure can still be handed out, under the identifier
    // right after the service.
    EXPECT_EQ(instance("X.FakeExt")["cls_id"].asUInt(), service_.id() + 1);

    // The location is not remembered: the next try loads again.
    fake_->init = nullptr;
    const std::vector<Json::Value> retried = call(service_, "loadAddIn", R"(["X", "N"])");
    // Both classes attach now, so two registerClassName messages precede the successful reply.
    ASSERT_EQ(retried.size(), 3u);
    EXPECT_EQ(retried.back()["retVal"]["retVal"], true);
}

} // namespace

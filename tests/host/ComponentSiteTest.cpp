// Attaching a component to a site, describing it, and the site's methods.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "AddInSite.h"
#include "ComponentFixture.h"
#include "HeapInUse.h"
#include "HostErrors.h"
#include "ObjectRegistry.h"

namespace {

using Calls = std::vector<std::string>;

// Calls logged since `from`.
Calls callsSince(const FakeAddIn& fake, std::size_t from) {
    // `from` is a log size taken earlier, so only the calls made after that point are kept.
    return Calls(fake.calls.begin() + static_cast<std::ptrdiff_t>(from), fake.calls.end());
}

void writeInt(tVariant& value, int32_t number) {
    value.vt = VTYPE_I4;
    value.lVal = number;
}

// Replaces a parameter's value with a text of the component's own, giving
// the host's block back first, as a component writes an output parameter.
void writeText(FakeAddIn& fake, tVariant& value, const std::u16string& text) {
    // Only a text value holds a host block to free; any other kind is overwritten as it is.
    if (value.vt == VTYPE_PWSTR) {
        void* old = value.pwstrVal;
        fake.memory->FreeMemory(&old);
    }
    value.pwstrVal = fake.platformText(text);
    // The length counts UTF-16 units without the terminator.
    value.wstrLen = static_cast<uint32_t>(text.size());
    value.vt = VTYPE_PWSTR;
}

std::u16string textOf(const tVariant& value) {
    // Text is read by its length, not up to a terminator.
    return value.vt == VTYPE_PWSTR ? std::u16string(value.pwstrVal, value.wstrLen) : u"(not text)";
}

// What the component found in a value, while it could still look.
std::string seenAs(const tVariant& value) {
    // Values are recorded inside the method body because they are given back once the call
    // returns.
    switch (value.vt) {
    case VTYPE_EMPTY:
        return "empty";
    case VTYPE_I4:
        return "i4 " + std::to_string(value.lVal);
    case VTYPE_PWSTR: {
        const std::u16string text = textOf(value);
        return "text " + std::string(text.begin(), text.end());
    }
    default:
        return "type " + std::to_string(value.vt);
    }
}

class ComponentSite : public ComponentTest {};

TEST_F(ComponentSite, AttachingCallsTheComponentInItsOrderAndDescribesIt) {
    FakeMethod method = fakeMethod(u"Pay", 2, true);
    // Only parameter 1 gets a default; it is 7. This is why parameter 1 alone reports hasDefVal
    // true, although GetParamDefValue is asked for both parameters.
    method.defaults[1] = [](tVariant& value) { writeInt(value, 7); };
    fake_->methods = {method, fakeMethod(u"Beep", 0, false)};
    FakeProperty property;
    property.names[0] = u"Amount";
    property.names[1] = u"Сумма";
    property.writable = false;
    fake_->properties = {property};

    AddInSite& site = attachedSite(fake_, u"Fake", true, u"xx_XX", u"ru");

    // Capability answer 3 leads to SetUserInterfaceLanguageCode rather than SetLocale, and memory
    // is offered after Init. Each method is then asked for both names, HasRetVal and GetNParams,
    // and a default for each parameter. Each property is asked for both names, readability and
    // writability.
    const Calls expected = {
        "GetClassObject Fake", "SetPlatformCapabilities 3", "Init",
        "SetUserInterfaceLanguageCode ru", "setMemManager", "GetInfo", "RegisterExtensionAs",
        "GetNMethods", "GetNProps",
        "GetMethodName 0 0", "GetMethodName 0 1", "HasRetVal 0", "GetNParams 0",
        "GetParamDefValue 0 0", "GetParamDefValue 0 1",
        "GetMethodName 1 0", "GetMethodName 1 1", "HasRetVal 1", "GetNParams 1",
        "GetPropName 0 0", "GetPropName 0 1", "IsPropReadable 0", "IsPropWritable 0"};
    EXPECT_EQ(fake_->calls, expected);
    EXPECT_EQ(site.componentInfo(), 2100);
    EXPECT_EQ(site.extensionName(), u"FakeExt");

    Json::Value expectedDescription = json(R"({
        "cls_name": "AddInSite",
        "methods": ["callExt", "done", "getPropertyValue", "setPropertyValue"],
        "properties": {}, "writable_properties": [],
        "AddnInfo": {
            "AutoFill": true, "nMethods": 2, "nMethodsActual": 2, "nProps": 1, "nPropsActual": 1,
            "methods": [
                {"methodName": ["Pay", "PayRu"], "hasRetVal": true, "nParams": 2,
                 "params": [{"num": 0, "hasDefVal": false}, {"num": 1, "hasDefVal": true}]},
                {"methodName": ["Beep", "BeepRu"], "hasRetVal": false, "nParams": 0, "params": []}],
            "properties": [{"propName": ["Amount", "Сумма"], "redable": true, "writable": false}]}})");
    // cls_id is the registry identifier, known only once the site exists, so it is filled in from
    // the site.
    expectedDescription["cls_id"] = site.id();
    EXPECT_EQ(site.describe(), expectedDescription);
}

TEST_F(ComponentSite, InformationIsAskedOnlyWhenWanted) {
    AddInSite& site = attachedSite(fake_, u"Fake", false);
    // With askInfo false, componentInfo stays -1 and GetInfo is never called.
    EXPECT_EQ(site.componentInfo(), -1);
    for (const std::string& call : fake_->calls)
        EXPECT_NE(call, "GetInfo");
}

TEST_F(ComponentSite, TheCapabilityAnswerChoosesTheLanguageCall) {
    struct Case {
        int32_t answer;
        Calls calls;
    };
    // Answers 3 and 4 pass the language code; 2, 0 and -2 pass the locale; -1 skips Init and the
    // language entirely, leaving only setMemManager.
    const Case cases[] = {
        {3, {"Init", "SetUserInterfaceLanguageCode ru", "setMemManager"}},
        {4, {"Init", "SetUserInterfaceLanguageCode ru", "setMemManager"}},
        {2, {"Init", "SetLocale xx_XX", "setMemManager"}},
        {0, {"Init", "SetLocale xx_XX", "setMemManager"}},
        {-2, {"Init", "SetLocale xx_XX", "setMemManager"}},
        {-1, {"setMemManager"}},
    };
    for (const Case& c : cases) {
        fake_->reset();
        fake_->capabilities = c.answer;
        attachedSite(fake_, u"Fake", false, u"xx_XX", u"ru");
        // The first two calls are always GetClassObject and SetPlatformCapabilities, so the window
        // starts at index 2, and RegisterExtensionAs must come right after it.
        ASSERT_GE(fake_->calls.size(), 2 + c.calls.size());
        const Calls between(fake_->calls.begin() + 2,
                            fake_->calls.begin() + 2 + static_cast<std::ptrdiff_t>(c.calls.size()));
        EXPECT_EQ(between, c.calls) << "capabilities " << c.answer;
        EXPECT_EQ(fake_->calls[c.calls.size() + 2], "RegisterExtensionAs");
    }

    // A library that does not tell its level gets the locale.
    attachedSite(bare_, u"Fake", false, u"xx_XX", u"ru");
    // bare_ has no SetPlatformCapabilities, so no capability call appears and the locale is
    // passed.
    const Calls expected = {"GetClassObject Fake", "Init", "SetLocale xx_XX", "setMemManager",
                            "RegisterExtensionAs"};
    EXPECT_EQ(Calls(bare_->calls.begin(), bare_->calls.begin() + 5), expected);
}

TEST_F(ComponentSite, WithoutAGivenLocaleTheEnvironmentsOneIsPassed) {
    // Answer 2 makes the site call SetLocale, so the locale it chose can be read back from the
    // fake.
    fake_->capabilities = 2;
    attachedSite(fake_, u"Fake", false, u"", u"");
    WideString expected = defaultLocaleName();
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(fake_->locale, expected);
}

TEST_F(ComponentSite, AComponentRefusingItsConnectionOrMemoryFailsTheAttachment) {
    // Two rounds: in one Init is refused; in the other Init succeeds and setMemManager is refused.
    // Either refusal throws lib_exception with "Unknown exception".
    for (const bool refuseInit : {true, false}) {
        fake_->reset();
        fake_->initAnswer = !refuseInit;
        fake_->memManagerAnswer = refuseInit;
        AddInSite& site = makeObject<AddInSite>(u"xx", u"ru");
        try {
            site.attachComponent(u"Fake", true, fake_.path());
            ADD_FAILURE() << "attached although the component refused";
        } catch (const lib_exception& e) {
            EXPECT_STREQ(e.what(), "Unknown exception");
        }
        // The language reaches the component before the refusal counts;
        // memory is offered only after a successful Init.
        const Calls expected = refuseInit
                                   ? Calls{"Init", "SetUserInterfaceLanguageCode ru"}
                                   : Calls{"Init", "SetUserInterfaceLanguageCode ru", "setMemManager"};
        EXPECT_EQ(Calls(fake_->calls.begin() + 2, fake_->calls.end()), expected);
        // The component made stays with the site until the site goes.
        EXPECT_EQ(fake_->objects.size(), 1u);
        // Erasing the site releases the component, so the fake's object list becomes empty.
        ObjectRegistry::instance().erase(site.id());
        EXPECT_TRUE(fake_->objects.empty());
    }
}

TEST_F(ComponentSite, EntriesWithoutBothNamesAreCountedButNotDescribed) {
    // Method B is given an empty second name, and the third method has no names at all; property P
    // has no second name either.
    fake_->methods = {fakeMethod(u"A", 0, false), fakeMethod(u"B", 1, true), fakeMethod(u"", 0, false)};
    fake_->methods[1].names[1] = u"";
    FakeProperty unnamed;
    unnamed.names[0] = u"P";
    fake_->properties = {unnamed};
    AddInSite& site = attachedSite(fake_);
    const Json::Value info = site.describe()["AddnInfo"];
    // nMethods and nProps count every entry; the Actual counts and the lists hold only entries
    // with both names.
    EXPECT_EQ(info["nMethods"], 3);
    EXPECT_EQ(info["nMethodsActual"], 1);
    EXPECT_EQ(info["methods"].size(), 1u);
    EXPECT_EQ(info["methods"][0]["methodName"][0], "A");
    EXPECT_EQ(info["nProps"], 1);
    EXPECT_EQ(info["nPropsActual"], 0);
    EXPECT_TRUE(info["AutoFill"].asBool());
    // Both names are asked also when the first is already empty, and
    // nothing more is asked about a left-out entry.
    int askedForC = 0;
    for (const std::string& call : fake_->calls) {
        askedForC += call.rfind("GetMethodName 2 ", 0) == 0;
        EXPECT_NE(call, "HasRetVal 1");
        EXPECT_NE(call, "IsPropReadable 0");
    }
    // Index 2 is asked for both of its names, which gives exactly two GetMethodName calls.
    EXPECT_EQ(askedForC, 2);
}

TEST_F(ComponentSite, LargeComponentsAreDescribedUpTo1999Entries) {
    // 1500 methods plus 499 properties make 1999 entries, which are described. With 500 properties
    // the total reaches 2000: AutoFill is false, both lists stay empty, and no entry is asked
    // about.
    for (const int32_t properties : {499, 500}) {
        fake_->reset();
        fake_->methods.assign(1500, fakeMethod(u"M", 0, false));
        fake_->properties.resize(static_cast<std::size_t>(properties));
        for (FakeProperty& property : fake_->properties) {
            property.names[0] = u"P";
            property.names[1] = u"Р";
        }
        AddInSite& site = attachedSite(fake_);
        const Json::Value info = site.describe()["AddnInfo"];
        const bool described = properties == 499;
        EXPECT_EQ(info["AutoFill"].asBool(), described) << properties;
        EXPECT_EQ(info["nMethods"], 1500);
        EXPECT_EQ(info["nProps"], properties);
        EXPECT_EQ(info["nMethodsActual"], described ? 1500 : 0);
        EXPECT_EQ(info["nPropsActual"], described ? properties : 0);
        EXPECT_EQ(info["methods"].size(), described ? 1500u : 0u);
        EXPECT_EQ(info["properties"].size(), described ? 499u : 0u);
        if (!described) {
            // GetNProps is the last call, so no name or flag was asked for.
            EXPECT_EQ(fake_->calls.back(), "GetNProps");
        }
    }
}

TEST_F(ComponentSite, NoComponentMeansNoMethodsAndNoProperties) {
    // noObject_ has no GetClassObject, so the site logs "Failed GetObject" and keeps no component.
    AddInSite& withoutExport = attachedSite(noObject_);
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Failed GetObject"), log.end());

    // A class the library does not make.
    AddInSite& refused = attachedSite(fake_, u"Other");
    // The library refuses class "Other", so GetClassObject is the only call made.
    EXPECT_EQ(fake_->calls, Calls{"GetClassObject Other"});

    for (AddInSite* site : {&withoutExport, &refused}) {
        const Json::Value info = site->describe()["AddnInfo"];
        EXPECT_EQ(info, json(R"({"AutoFill":false,"nMethods":0,"nMethodsActual":0,"methods":[],
                                  "nProps":0,"nPropsActual":0,"properties":[]})"));
        EXPECT_EQ(site->componentInfo(), -1);
        const struct {
            const char* method;
            const char* params;
            const char* error;
        } requests[] = {
            {"getPropertyValue", R"(["Amount"])", "Property not found"},
            {"setPropertyValue", R"(["Amount", 1])", "Property not found"},
            {"callExt", R"(["Pay", 1])", "Method not found"},
            {"callExt", R"([5])", "Invalid arguments"},
        };
        // Without a component, every request answers a type 11 error with error_num 1, chosen by
        // what is missing; "done" still answers null.
        for (const auto& r : requests) {
            const Json::Value error = reply(*site, r.method, r.params);
            EXPECT_EQ(error["type"], 11) << r.method;
            EXPECT_EQ(error["error_descr"], r.error) << r.method;
            EXPECT_EQ(error["error_num"], 1) << r.method;
        }
        EXPECT_EQ(reply(*site, "done", "[0]")["retVal"], Json::Value());
    }
}

TEST_F(ComponentSite, CallExtFillsDefaultsAndGivesBackWhatThePlatformPassed) {
    // Two parameters; the second has a default, the first none.
    std::vector<std::string> seen;
    FakeMethod two = fakeMethod(u"Two", 2, true, [&](tVariant* result, tVariant* params, int32_t count) {
        seen.clear();
        for (int32_t i = 0; i < count; ++i)
            seen.push_back(seenAs(params[i]));
        writeInt(*result, 42);
        return true;
    });
    two.defaults[1] = [](tVariant& value) { writeInt(value, 7); };
    // One in-out parameter, answered with a longer text of the component's.
    FakeMethod one = fakeMethod(u"One", 1, false, [&](tVariant*, tVariant* params, int32_t) {
        writeText(*fake_, params[0], textOf(params[0]) + u" and back");
        return true;
    });
    FakeMethod none = fakeMethod(u"None", 0, true, [&](tVariant* result, tVariant* params, int32_t count) {
        EXPECT_EQ(params, nullptr);
        EXPECT_EQ(count, 0);
        result->vt = VTYPE_BOOL;
        result->bVal = true;
        return true;
    });
    fake_->methods = {two, one, none};
    AddInSite& site = attachedSite(fake_);

    // Called with no arguments, parameter 0 arrives empty and parameter 1 gets its default 7. The
    // echoed params hold only what was sent.
    Json::Value result = reply(site, "callExt", R"(["Two"])");
    EXPECT_EQ(result["type"], 3);
    EXPECT_EQ(result["params"], json(R"(["Two"])"));
    EXPECT_EQ(result["retVal"], 42);
    EXPECT_EQ(seen, (std::vector<std::string>{"empty", "i4 7"}));

    // Given arguments are converted, not defaulted; the Russian name works.
    const std::size_t before = fake_->calls.size();
    result = reply(site, "callExt", R"(["TwoRu", "x", 3])");
    EXPECT_EQ(result["params"], json(R"(["TwoRu", "x", 3])"));
    EXPECT_EQ(seen, (std::vector<std::string>{"text x", "i4 3"}));
    // A call by name runs FindMethod, HasRetVal and GetNParams, then CallAsFunc with a count of 2.
    const Calls expected = {"FindMethod TwoRu", "HasRetVal 0", "GetNParams 0", "CallAsFunc 0 2"};
    EXPECT_EQ(callsSince(*fake_, before), expected);

    // More arguments than parameters: the extra ones come back as null.
    result = reply(site, "callExt", R"(["One", "in", 2, 3])");
    EXPECT_EQ(result["params"], json(R"(["One", "in and back", null, null])"));
    EXPECT_EQ(result["retVal"], Json::Value());
    EXPECT_EQ(fake_->calls.back(), "CallAsProc 1 1");

    // A method without parameters leaves the arguments alone.
    result = reply(site, "callExt", R"(["None", "untouched"])");
    EXPECT_EQ(result["params"], json(R"(["None", "untouched"])"));
    EXPECT_EQ(result["retVal"], true);
}

TEST_F(ComponentSite, CallExtErrors) {
    FakeMethod refusing = fakeMethod(u"Refuse", 1, true, [&](tVariant* result, tVariant* params, int32_t) {
        writeText(*fake_, params[0], u"changed");
        writeInt(*result, 1);
        return false;
    });
    fake_->methods = {refusing};
    AddInSite& site = attachedSite(fake_);

    const struct {
        const char* params;
        const char* error;
    } cases[] = {
        {R"(["Refuse", "text"])", "Failed calling method"},
        {R"(["Missing"])", "Method not found"},
        {R"(["refuse"])", "Method not found"},
        {R"([])", "Invalid arguments"},
        {R"([null, 1])", "Invalid arguments"},
        {R"([{"name":"Refuse"}])", "Invalid arguments"},
        {R"(["Refuse", 4294967296])", "Unknown error"},
    };
    for (const auto& c : cases) {
        const std::vector<Json::Value> messages = call(site, "callExt", c.params);
        ASSERT_EQ(messages.size(), 1u) << c.params;
        EXPECT_EQ(messages[0]["type"], 11) << c.params;
        EXPECT_EQ(messages[0]["error_descr"], c.error) << c.params;
    }
}

// A component may answer with references (type 12) into the call's own
// values: the return value to a parameter, a parameter to another or to the
// return value, even round in a cycle. The host gives every block back once,
// while everything a reference may reach is still there, and a reference
// itself goes back to the browser as null.
TEST_F(ComponentSite, CallExtReleasesValuesThatReferToEachOther) {
    // Makes `from` refer to `to`, giving back the host's block first as a
    // component does when it replaces a parameter.
    const auto refer = [&](tVariant& from, tVariant& to) {
        // The host's text block is freed before the value is overwritten, as writeText does.
        if (from.vt == VTYPE_PWSTR) {
            void* old = from.pwstrVal;
            fake_->memory->FreeMemory(&old);
        }
        // VTYPE_VARIANT with pvarVal points this value at another value of the same call.
        from.vt = VTYPE_VARIANT;
        from.pvarVal = &to;
    };
    const struct {
        const char* name;
        std::function<void(tVariant& result, tVariant* params)> answer;
        bool firstBack;  // the reply carries parameter 0 as it was sent
        bool secondBack; // and parameter 1
        Json::Value retVal;
    } cases[] = {
        {"the result refers to parameter 0",
         [&](tVariant& result, tVariant* params) { refer(result, params[0]); }, true, true, Json::Value()},
        {"parameter 1 refers to parameter 0",
         [&](tVariant& result, tVariant* params) {
             refer(params[1], params[0]);
             writeInt(result, 1);
         },
         true, false, Json::Value(1)},
        {"parameter 0 refers to the result",
         [&](tVariant& result, tVariant* params) {
             writeText(*fake_, result, u"mine");
             refer(params[0], result);
         },
         false, true, Json::Value("mine")},
        {"the result, parameter 0 and parameter 1 refer round in a cycle",
         [&](tVariant& result, tVariant* params) {
             refer(result, params[0]);
             refer(params[0], params[1]);
             refer(params[1], result);
         },
         false, false, Json::Value()},
    };
    // One registered method serves every case; `answer` is pointed at the case's behaviour before
    // each request.
    const std::function<void(tVariant&, tVariant*)>* answer = nullptr;
    fake_->methods = {fakeMethod(u"Refer", 2, true, [&](tVariant* result, tVariant* params, int32_t) {
        (*answer)(*result, params);
        return true;
    })};
    AddInSite& site = attachedSite(fake_);
    // Large enough to show in the heap, small enough for one message.
    const std::string big(1 << 18, 'x');

    for (const auto& c : cases) {
        answer = &c.answer;
        // The reply is scoped, so it is destroyed before the heap is measured again. A leaked copy
        // of the big text, 262144 bytes, would exceed the 131072-byte margin.
        const std::size_t before = heapInUse();
        {
            const Json::Value result = reply(site, "callExt", R"(["Refer", ")" + big + R"(", "small"])");
            EXPECT_EQ(result["type"], 3) << c.name;
            Json::Value params(Json::arrayValue);
            params.append("Refer");
            // A parameter the component turned into a reference comes back null; one it left alone
            // comes back as sent.
            params.append(c.firstBack ? Json::Value(big) : Json::Value());
            params.append(c.secondBack ? Json::Value("small") : Json::Value());
            EXPECT_TRUE(result["params"] == params) << c.name;
            EXPECT_EQ(result["retVal"], c.retVal) << c.name;
        }
        EXPECT_LT(heapInUse(), before + big.size() / 2) << "a block was left over: " << c.name;
    }
}

TEST_F(ComponentSite, PropertiesAreReadAndWrittenByName) {
    tVariant stored{};
    writeInt(stored, 5);
    std::vector<tVariant> written;
    FakeProperty amount;
    amount.names[0] = u"Amount";
    amount.names[1] = u"Сумма";
    amount.get = [&](tVariant& value) {
        // The getter copies the stored 4-byte integer 5 into the value.
        value = stored;
        return true;
    };
    amount.set = [&](tVariant& value) {
        written.push_back(value);
        if (value.vt == VTYPE_PWSTR) {
            // A text handed to the setter must have a zero right after its wstrLen units, even for
            // an empty text.
            EXPECT_EQ(value.pwstrVal[value.wstrLen], 0);
        }
        return true;
    };
    FakeProperty hidden = amount;
    hidden.names[0] = u"Hidden";
    hidden.readable = false;
    hidden.writable = false;
    FakeProperty broken = amount;
    broken.names[0] = u"Broken";
    broken.get = [](tVariant&) { return false; };
    broken.set = [](tVariant&) { return false; };
    fake_->properties = {amount, hidden, broken};
    AddInSite& site = attachedSite(fake_);

    EXPECT_EQ(reply(site, "getPropertyValue", R"(["Сумма"])")["retVal"], 5);
    std::size_t before = fake_->calls.size();
    // A non-readable property answers an empty object. Only FindProp and IsPropReadable are
    // called; the getter is not.
    EXPECT_EQ(reply(site, "getPropertyValue", R"(["Hidden"])")["retVal"], json("{}"));
    EXPECT_EQ(callsSince(*fake_, before), (Calls{"FindProp Hidden", "IsPropReadable 1"}));

    // An empty JSON string arrives as text of length 0.
    EXPECT_EQ(reply(site, "setPropertyValue", R"(["Amount", ""])")["retVal"], Json::Value());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].vt, VTYPE_PWSTR);
    EXPECT_EQ(written[0].wstrLen, 0u);
    // An object with a "date" member becomes VTYPE_TM; 2024-02-29 arrives with tm_mday 29.
    EXPECT_EQ(reply(site, "setPropertyValue", R"(["Amount", {"date":{"year":2024,"month":2,"day":29}}])")["type"], 3);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].vt, VTYPE_TM);
    EXPECT_EQ(written[1].tmVal.tm_mday, 29);

    before = fake_->calls.size();
    // A non-writable property answers null, and the setter is never called.
    EXPECT_EQ(reply(site, "setPropertyValue", R"(["Hidden", 1])")["retVal"], Json::Value());
    EXPECT_EQ(callsSince(*fake_, before), (Calls{"FindProp Hidden", "IsPropWritable 1"}));

    const struct {
        const char* method;
        const char* params;
        const char* error;
    } errors[] = {
        {"getPropertyValue", R"(["Broken"])", "Property error"},
        {"setPropertyValue", R"(["Broken", 1])", "Property error"},
        {"getPropertyValue", R"(["Nothing"])", "Property not found"},
        {"setPropertyValue", R"(["Nothing", 1])", "Property not found"},
        {"getPropertyValue", R"([1])", "Invalid arguments"},
        {"setPropertyValue", R"(["Amount", null])", "Invalid arguments"},
        {"setPropertyValue", R"(["Amount", {}])", "Invalid arguments"},
        {"setPropertyValue", R"(["Amount", []])", "Invalid arguments"},
        {"setPropertyValue", R"(["Amount"])", "Invalid arguments"},
        {"setPropertyValue", R"([null, 1])", "Invalid arguments"},
    };
    for (const auto& e : errors) {
        const Json::Value error = reply(site, e.method, e.params);
        EXPECT_EQ(error["type"], 11) << e.method << e.params;
        EXPECT_EQ(error["error_descr"], e.error) << e.method << e.params;
    }
    // None of the failing requests added a written value.
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(ComponentSite, DoneEndsTheComponentOnce) {
    AddInSite& site = attachedSite(fake_);
    std::size_t before = fake_->calls.size();
    EXPECT_EQ(reply(site, "done", "[]")["retVal"], Json::Value());
    // done calls Done, then DestroyObject, which runs the object's destructor.
    EXPECT_EQ(callsSince(*fake_, before), (Calls{"Done", "DestroyObject", "~FakeObject"}));
    // A second done answers type 3 and calls nothing. callExt afterwards finds no method, and
    // erasing the site adds no call.
    EXPECT_EQ(reply(site, "done", "[]")["type"], 3);
    EXPECT_EQ(reply(site, "callExt", R"(["Pay"])")["error_descr"], "Method not found");
    before = fake_->calls.size();
    ObjectRegistry::instance().erase(site.id());
    EXPECT_EQ(fake_->calls.size(), before) << "the library was already let go";

    // Released without "done": the same ending.
    AddInSite& other = attachedSite(fake_);
    before = fake_->calls.size();
    // Erasing a site that never got done ends its component the same way.
    ObjectRegistry::instance().erase(other.id());
    EXPECT_EQ(callsSince(*fake_, before), (Calls{"Done", "DestroyObject", "~FakeObject"}));
}

TEST_F(ComponentSite, WithoutDestroyObjectTheComponentIsOnlyForgotten) {
    AddInSite& site = attachedSite(bare_);
    std::size_t before = bare_->calls.size();
    reply(site, "done", "[]");
    reply(site, "done", "[]");
    ObjectRegistry::instance().erase(site.id());
    // bare_ has no DestroyObject, so Done is the only call. The object stays in the fake's list
    // even after the site is erased.
    EXPECT_EQ(callsSince(*bare_, before), Calls{"Done"});
    EXPECT_EQ(bare_->objects.size(), 1u);
}

} // namespace

/*
 * Tests ScriptableClass, the base through which a host object answers browser requests. TestObject
 * supplies one method for each way a call can end, plus the properties color and broken. The
 * fixture sends each request the way the host loop does, turning a lib_exception from
 * handleRequest into sendError, and reads back what FrameCapture caught. Later tests cover
 * splitting long messages into type 17 chunks, and a password that reaches the browser but is
 * masked in the log.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/json.h>

#include "TestJson.h"
#include "FrameCapture.h"
#include "HostErrors.h"
#include "JsonText.h"
#include "LogRedaction.h"
#include "MsgWriter.h"
#include "ObjectRegistry.h"
#include "ScriptableClass.h"

namespace {


// An object with a method for every way a call can end, and one property.
class TestObject final : public ScriptableClass<TestObject> {
public:
    // In RegisterMethods mode only methodNames is filled, so the name and both values go unused
    // and one throwaway Json::Value serves for both references.
    TestObject() {
        Json::Value unused;
        methodTable(RegisterMethods, std::string(), unused, unused);
        className = "TestObject";
        // color can be read and written. broken is declared but throws on read, so descriptions
        // and call replies show it as null.
        declaredProperties = {"color", "broken"};
    }

    using ScriptableClassBase::sendMessage;
    // Public so that tests can check writes made through setProperty and through a call's
    // "properties".
    std::string color = "red";

protected:
    bool methodTable(MethodTableMode mode, const std::string& name, Json::Value& arguments,
                     Json::Value& result) override {
        // Every name here is registered, and the description reply lists them sorted by name.
        static const char* const kNames[] = {"echo", "fail", "failBare", "noMemory", "jsonNoMemory",
                                             "jsonError", "jsonTooDeep", "foreign", "notify", "announce",
                                             "callExt"};
        if (mode == RegisterMethods) {
            for (const char* method : kNames)
                methodNames.insert(method);
            return false;
        }
        // TestMethod only asks whether a name is known. The call itself dispatches on
        // currentMethod, not on name.
        if (mode == TestMethod)
            return methodNames.count(name) != 0;
        if (currentMethod == "echo") {
            // The arguments are returned as they came in and then changed, so the reply's params,
            // read after the call, differ from its retVal.
            result = arguments;
            if (arguments.isArray())
                arguments.append("touched");
        } else if (currentMethod == "fail") {
            throw lib_exception("Device busy", 7);
        } else if (currentMethod == "failBare") {
            throw lib_exception();
        } else if (currentMethod == "noMemory") {
            throw std::bad_alloc();
        } else if (currentMethod == "jsonNoMemory") {
            // What jsoncpp throws when malloc gives no block for a string.
            Json::throwRuntimeError("in Json::Value::duplicateStringValue(): "
                                    "Failed to allocate string value buffer");
        } else if (currentMethod == "jsonError") {
            // asInt on a non-numeric string makes jsoncpp throw, and that exception is reported as
            // Unknown error.
            result = Json::Value("text").asInt();
        } else if (currentMethod == "jsonTooDeep") {
            // Raised through the same jsoncpp call as jsonNoMemory but with another text, so only
            // the allocation text is turned into Out of memory.
            Json::throwRuntimeError("Exceeded stackLimit in readValue().");
        } else if (currentMethod == "foreign") {
            throw 42;
        } else if (currentMethod == "notify") {
            // Each type 15 buildReply sends a callback straight away, ahead of the call's own
            // result.
            buildReply("externalEvent", json(R"(["src","msg","data"])"), Json::Value(), 15);
            buildReply("setStatusLine", json(R"(["busy"])"), Json::Value(), 15);
            result = true;
        } else if (currentMethod == "announce") {
            // Names set during a call wrap retVal into an object that carries a classes_name
            // member.
            registeredClassNames = {"X.KorvanePOS", "Y.Other"};
            result = true;
        } else if (currentMethod == "callExt") {
            result = true;
        } else {
            // A name with no branch returns false, and handleRequest then sends nothing.
            return false;
        }
        return true;
    }

    bool propertyTable(PropertyTableMode mode, const std::string& name, Json::Value& value) override {
        // broken answers yes to TestProperty and throws on read; writing it returns false.
        if (name == "broken") {
            if (mode == ReadProperty)
                throw std::runtime_error("unreadable");
            return mode == TestProperty;
        }
        // Any other name is unknown, so type 6 and type 8 requests for it get no reply.
        if (name != "color")
            return false;
        if (mode == ReadProperty)
            value = color;
        else if (mode == WriteProperty)
            color = value.asString();
        return true;
    }
};

class ScriptableObjects : public ::testing::Test {
protected:
    // Drops frames left over from earlier tests, so each test sees only its own frames.
    void SetUp() override { FrameCapture::instance().take(); }

    // What the host's loop does with a request of types 2, 6 and 8.
    void request(ScriptableClassBase& object, const std::string& text) {
        const Json::Value message = json(text);
        try {
            object.handleRequest(message);
        } catch (const lib_exception& e) {
            // The request's type is handed to sendError; with no errorKind set, it comes back as
            // error_num 6 or 8.
            object.sendError(message["type"].asInt(), e.what());
        }
    }

    std::vector<Json::Value> messages() {
        std::vector<Json::Value> result;
        for (const std::string& frame : FrameCapture::instance().take())
            result.push_back(json(frame));
        return result;
    }

    // Expects exactly one frame. On none it returns null, so the caller's comparison fails instead
    // of indexing an empty vector.
    Json::Value onlyMessage() {
        std::vector<Json::Value> all = messages();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Json::Value() : all.front();
    }

    // Each test gets a fresh object under a new identifier.
    TestObject& object = makeObject<TestObject>();
};

} // namespace

TEST_F(ScriptableObjects, IdentifiersAreHandedOutInOrder) {
    TestObject& next = makeObject<TestObject>();
    TestObject& third = makeObject<TestObject>();
    EXPECT_EQ(next.id(), object.id() + 1);
    EXPECT_EQ(third.id(), object.id() + 2);
    const uint32_t nextId = next.id();
    EXPECT_EQ(ObjectRegistry::instance().find(nextId), &next);
    ObjectRegistry::instance().erase(nextId);
    EXPECT_EQ(ObjectRegistry::instance().find(nextId), nullptr);
    ObjectRegistry::instance().erase(nextId); // nothing left to erase
    // Three objects were made after object, one of them since erased, so the next identifier is
    // object.id() + 3.
    EXPECT_EQ(makeObject<TestObject>().id(), object.id() + 3) << "identifiers are never reused";
}

TEST_F(ScriptableObjects, Description) {
    request(object, R"({"type":4,"query_id":"q-1"})");
    // broken shows as null because reading it throws, and writable_properties stays empty.
    Json::Value expected = json(R"({"cls_name":"TestObject",
        "methods":["announce","callExt","echo","fail","failBare","foreign","jsonError","jsonNoMemory",
                   "jsonTooDeep","noMemory","notify"],
        "properties":{"broken":null,"color":"red"},"writable_properties":[],"query_id":"q-1","type":5})");
    expected["cls_id"] = static_cast<int>(object.id());
    EXPECT_EQ(onlyMessage(), expected);

    // A text "query_id" is echoed but does not become the object's; a number
    // does.
    request(object, R"({"type":2,"method":"fail","params":[1]})");
    // The earlier query_id was text, so the object's own stays at 0.
    EXPECT_EQ(onlyMessage()["query_id"], Json::Value(0));
    request(object, R"({"type":4,"query_id":33})");
    EXPECT_EQ(onlyMessage()["query_id"], Json::Value(33));
    request(object, R"({"type":4,"query_id":[]})");
    EXPECT_FALSE(onlyMessage().isMember("query_id")) << "an empty query_id is not echoed";
    // The array query_id did not replace the 33 stored from the earlier numeric one.
    request(object, R"({"type":2,"method":"fail","params":[1]})");
    EXPECT_EQ(onlyMessage()["query_id"], Json::Value(33));
}

TEST_F(ScriptableObjects, CallResultCarriesTheRequestAndTheArgumentsAfterTheCall) {
    // Unknown members such as extra are copied into the reply, and params shows the array after
    // echo has appended to it.
    request(object, R"({"type":2,"method":"echo","params":[1,"a"],"query_id":9,"extra":{"k":true}})");
    Json::Value expected = json(R"({"type":3,"method":"echo","params":[1,"a","touched"],"query_id":9,
        "extra":{"k":true},"retVal":[1,"a"],"properties":{"broken":null,"color":"red"},
        "writable_properties":[]})");
    expected["cls_id"] = static_cast<int>(object.id());
    EXPECT_EQ(onlyMessage(), expected);

    request(object, R"({"type":2,"method":"echo","params":[]})");
    const Json::Value reply = onlyMessage();
    EXPECT_TRUE(reply.isMember("params") && reply["params"].isNull()) << "an empty array comes back as null";
    EXPECT_TRUE(reply.isMember("retVal") && reply["retVal"].isNull());
}

TEST_F(ScriptableObjects, FailuresInsideMethodsBecomeErrorReplies) {
    struct Case {
        const char* method;
        const char* text;
    };
    // A lib_exception with a text keeps that text, while a bare one gives Unknown exception.
    // bad_alloc and jsoncpp's allocation error give Out of memory, and the other jsoncpp errors
    // and a thrown int give Unknown error.
    const Case cases[] = {
        {"fail", "Device busy"},          {"failBare", "Unknown exception"},
        {"noMemory", "Out of memory"},    {"jsonNoMemory", "Out of memory"},
        {"jsonError", "Unknown error"},   {"jsonTooDeep", "Unknown error"},
        {"foreign", "Unknown error"},
    };
    for (const Case& c : cases) {
        request(object, std::string(R"({"type":2,"params":[],"query_id":4,"method":")") + c.method + "\"}");
        // Each case gets error_num 1 and has its query_id echoed.
        Json::Value expected = json(R"({"type":11,"error_num":1,"query_id":4})");
        expected["cls_id"] = static_cast<int>(object.id());
        expected["error_descr"] = c.text;
        EXPECT_EQ(onlyMessage(), expected) << c.method;
    }
    // A method the object does not have: no reply at all.
    request(object, R"({"type":2,"method":"missing","params":[]})");
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScriptableObjects, ErrorNumberIsTheErrorKindWhileOneIsSet) {
    struct Step {
        const char* request;
        int errorNum; // 0: no reply
    };
    // The steps share one object, so an errorKind set by one step carries into the next until an
    // error reply clears it. For type 6 and 8 requests with no property member, error_num is the
    // request type itself.
    const Step steps[] = {
        {R"({"type":2,"method":"echo","params":{}})", 2},     // type check before errorKind
        {R"({"type":2,"method":"echo","params":null})", 2},
        {R"({"type":2,"method":5,"params":[]})", 2},
        {R"({"type":2,"method":"echo"})", 1},                 // errorKind is set, then arguments missing
        {R"({"type":2,"method":"echo","params":[]})", 0},     // success leaves errorKind at 1
        {R"({"type":2,"method":5,"params":[]})", 1},
        {R"({"type":2,"method":5,"params":[]})", 2},          // the error reply reset it
        {R"({"type":8})", 8},
        {R"({"type":6,"value":1})", 6},
        {R"({"type":6,"property":"color"})", 2},              // the property exists: errorKind 2
        {R"({"type":8,"property":"size"})", 0},               // a property the object lacks
        {R"({"type":6,"property":"size","value":1})", 0},
    };
    for (const Step& step : steps) {
        request(object, step.request);
        const std::vector<Json::Value> sent = messages();
        // A step with no error reply may still send a result, so only type 11 is ruled out.
        if (step.errorNum == 0) {
            for (const Json::Value& message : sent)
                EXPECT_NE(message["type"].asInt(), 11) << step.request;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << step.request;
        // Every error reply in the table has the same text; only error_num differs.
        EXPECT_EQ(sent[0]["type"], Json::Value(11)) << step.request;
        EXPECT_EQ(sent[0]["error_num"], Json::Value(step.errorNum)) << step.request;
        EXPECT_EQ(sent[0]["error_descr"], Json::Value("Invalid arguments")) << step.request;
    }
}

TEST_F(ScriptableObjects, PropertiesOfAClassThatDeclaresThem) {
    // note is echoed like any other unknown member, and value holds the property read.
    request(object, R"({"type":8,"property":"color","query_id":3,"note":"n"})");
    Json::Value expected = json(R"({"type":9,"property":"color","query_id":3,"note":"n","value":"red"})");
    expected["cls_id"] = static_cast<int>(object.id());
    EXPECT_EQ(onlyMessage(), expected);

    request(object, R"({"type":6,"property":"color","value":"green"})");
    EXPECT_TRUE(messages().empty()) << "setProperty is never answered on success";
    EXPECT_EQ(object.color, "green");

    // "properties" of a call: the first member of each object, in key order.
    request(object, R"({"type":2,"method":"echo","params":[],
        "properties":[5, {}, {"zzz":1,"color":"blue"}, {"size":2}]})");
    // From [5, {}, {"zzz":1,"color":"blue"}, {"size":2}], the number and the empty object are
    // skipped. The third object's first key in key order is color, so color becomes blue, and
    // size, which the object lacks, is ignored.
    EXPECT_EQ(object.color, "blue");
    EXPECT_EQ(onlyMessage()["properties"]["color"], Json::Value("blue"));
}

TEST_F(ScriptableObjects, CallbackIdentifiersFollowTheLastQueryId) {
    // notify sends two callbacks during the call, and then comes the call result.
    request(object, R"({"type":2,"method":"notify","params":[],"query_id":100})");
    std::vector<Json::Value> sent = messages();
    ASSERT_EQ(sent.size(), 3u);
    Json::Value expected = json(R"({"type":15,"query_id":101,"method":"externalEvent","params":["src","msg","data"]})");
    expected["cls_id"] = static_cast<int>(object.id());
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(sent[1]["query_id"], Json::Value(102));
    EXPECT_EQ(sent[1]["method"], Json::Value("setStatusLine"));
    EXPECT_EQ(sent[2]["type"], Json::Value(3)) << "callbacks go out before the call's result";
    EXPECT_EQ(sent[2]["query_id"], Json::Value(100));

    request(object, R"({"type":2,"method":"notify","params":[],"query_id":200})");
    sent = messages();
    ASSERT_EQ(sent.size(), 3u);
    // The first call used offsets 1 and 2 on query_id 100. The offset keeps counting, so query_id
    // 200 gives 203 and 204.
    EXPECT_EQ(sent[0]["query_id"], Json::Value(203));
    EXPECT_EQ(sent[1]["query_id"], Json::Value(204));
}

TEST_F(ScriptableObjects, RegisteredClassNamesWrapTheResult) {
    request(object, R"({"type":2,"method":"announce","params":["loc"]})");
    // The true result moves inside an object next to classes_name.
    EXPECT_EQ(onlyMessage()["retVal"], json(R"({"retVal":true,"classes_name":["X.KorvanePOS","Y.Other"]})"));
    request(object, R"({"type":2,"method":"echo","params":["x"]})");
    EXPECT_EQ(onlyMessage()["retVal"], json(R"(["x"])")) << "the names are emptied at the next call";
}

TEST(JsonText, TrimAndEscapedLength) {
    for (const auto& [text, trimmed] : std::vector<std::pair<std::string, std::string>>{
             {"{}\n\r\n\r\r", "{}"}, {"a\nb", "a\nb"}, {"\r\n", ""}, {"", ""}, {"x \n", "x "}}) {
        std::string copy = text;
        trimLineEnds(copy);
        EXPECT_EQ(copy, trimmed);
    }
    EXPECT_EQ(escapedLength("abc"), 3u);
    EXPECT_EQ(escapedLength("a\nb\"c\\"), 9u);
    EXPECT_EQ(escapedLength("\x01"), 6u);
    EXPECT_EQ(escapedLength("Ж"), 6u);
    EXPECT_EQ(escapedLength("\xF0\x9F\x98\x80"), 12u);
    EXPECT_EQ(serializeJson(json(R"({"b":[],"a":{"x":"\u0416\t"}})")),
              "{\n\t\"a\" : \n\t{\n\t\t\"x\" : \"\\u0416\\t\"\n\t},\n\t\"b\" : []\n}");
}

// Tests sendMessage, which splits text longer than kFrameTextLimit into type 17 chunk frames
// tagged with the object's queryId.
class LongMessages : public ScriptableObjects {
protected:
    // Gives the object a queryId, as a request with "query_id" would.
    void setQueryId(uint32_t id) {
        // A description request stores a numeric query_id as the object's queryId; its reply is
        // discarded.
        request(object, R"({"type":4,"query_id":)" + std::to_string(id) + "}");
        messages();
    }

    // The text the chunks carry, checking their members on the way.
    std::string reassemble(const std::vector<std::string>& frames, uint32_t queryId) {
        std::string text;
        uint32_t expectedNum = 1;
        uint32_t count = 0;
        for (const std::string& frame : frames) {
            const Json::Value chunk = json(frame);
            EXPECT_EQ(chunk["type"], Json::Value(17));
            EXPECT_EQ(chunk["query_id"].asUInt(), queryId);
            // num counts from 1, and each chunk's count must equal the number of frames.
            EXPECT_EQ(chunk["num"].asUInt(), expectedNum++);
            count = chunk["count"].asUInt();
            text += chunk["chunk"].asString();
        }
        EXPECT_EQ(count, frames.size());
        return text;
    }
};

TEST_F(LongMessages, AtTheLimitOneFrameAboveItChunks) {
    setQueryId(7);
    // Text of exactly kFrameTextLimit bytes goes out unchanged as one frame, and sendMessage
    // returns its length.
    const std::string atLimit(kFrameTextLimit, 'a');
    EXPECT_EQ(object.sendMessage(atLimit), kFrameTextLimit);
    std::vector<std::string> frames = FrameCapture::instance().take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], atLimit);

    const std::string above(kFrameTextLimit + 1, 'a');
    const uint32_t handedOn = object.sendMessage(above);
    frames = FrameCapture::instance().take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LE(frames[0].size(), kFrameTextLimit);
    EXPECT_EQ(reassemble(frames, 7), above);
    // The return value is the number of bytes written over all frames, not the length of the text
    // that was given.
    EXPECT_EQ(handedOn, frames[0].size() + frames[1].size());
}

TEST_F(LongMessages, WorkedExampleNeedsAThirdChunk) {
    // 2076600 bytes, 30 of them line feeds: budget 1038320.9997, count 2,
    // template 75, piece 1038245; two pieces fall 110 bytes short.
    setQueryId(12);
    // Thirty line feeds are placed 69000 bytes apart starting at offset 5. Each escapes to two
    // bytes, so the escaped text is longer than the raw length.
    std::string text(2076600, 'a');
    for (int i = 0; i < 30; ++i)
        text[static_cast<std::size_t>(i) * 69000 + 5] = '\n';
    object.sendMessage(text);
    const std::vector<std::string> frames = FrameCapture::instance().take();
    ASSERT_EQ(frames.size(), 3u);
    std::vector<std::size_t> pieces;
    for (const std::string& frame : frames)
        pieces.push_back(json(frame)["chunk"].asString().size());
    // Two pieces of 1038245 cover 2076490 bytes, which leaves 110 for a third chunk. That third
    // chunk is why count is 3 rather than the estimated 2.
    EXPECT_EQ(pieces, (std::vector<std::size_t>{1038245, 1038245, 110}));
    for (const std::string& frame : frames)
        EXPECT_LE(frame.size(), kFrameTextLimit);
    EXPECT_EQ(json(frames[0])["count"], Json::Value(3));
    EXPECT_EQ(reassemble(frames, 12), text);
}

TEST_F(LongMessages, AChunkThatIsStillTooLongIsSplitAgain) {
    // Escaping doubles the first half and not the second, so the first
    // chunks, cut by the average, are too long for one frame themselves.
    setQueryId(5);
    // A million quotes escape to two bytes each and a million b's to one, so 2000000 raw bytes
    // become 3000000 escaped.
    const std::string text = std::string(1000000, '"') + std::string(1000000, 'b');
    const uint32_t handedOn = object.sendMessage(text);
    const std::vector<std::string> frames = FrameCapture::instance().take();
    uint32_t total = 0;
    for (const std::string& frame : frames) {
        EXPECT_LE(frame.size(), kFrameTextLimit);
        total += static_cast<uint32_t>(frame.size());
    }
    // The return value is the total across every frame, including frames from a split done again.
    EXPECT_EQ(handedOn, total);

    // The text has no brace, so a chunk whose piece opens with one carries a
    // chunk message of the outer split.
    std::vector<std::string> outer;
    for (std::size_t i = 0; i < frames.size();) {
        const Json::Value message = json(frames[i]);
        // rfind from position 0 only matches at the start, so this tests whether the piece opens
        // with a brace.
        if (message["chunk"].asString().rfind('{', 0) == 0) {
            const std::size_t count = message["count"].asUInt();
            ASSERT_LE(i + count, frames.size());
            // The next count frames are the inner chunks of one outer chunk. Joined, they give
            // that outer chunk's frame text.
            outer.push_back(reassemble({frames.begin() + i, frames.begin() + i + count}, 5));
            i += count;
        } else {
            outer.push_back(frames[i]);
            ++i;
        }
    }
    EXPECT_GT(frames.size(), outer.size()) << "no chunk was split again";
    // Once split-again chunks are rebuilt, the outer frames read as an ordinary chunk series of
    // the whole text.
    EXPECT_EQ(reassemble(outer, 5), text);
}

TEST(LogRedaction, RecognisesThePasswordSetting) {
    struct Case {
        const char* message;
        bool secret;
    };
    // A message counts if its method is callExt and it has at least three params. The first param,
    // read up to its first zero unit, must be SetParameter or the Cyrillic name, and the second
    // must be Password in exactly that case, read the same way. The message type does not matter.
    const Case cases[] = {
        {R"({"type":2,"method":"callExt","params":["SetParameter","Password","s"]})", true},
        {R"({"type":3,"method":"callExt","params":["УстановитьПараметр","Password","s"]})", true},
        // The component reads a name up to its first zero unit.
        {R"({"type":2,"method":"callExt","params":["SetParameter\u0000x","Password","s"]})", true},
        {R"({"type":2,"method":"callExt","params":["УстановитьПараметр\u0000","Password","s"]})", true},
        {R"({"type":2,"method":"callExt","params":["SetParameter","Password\u0000x","s"]})", true},
        {R"({"type":2,"method":"callExt","params":["SetParam\u0000eter","Password","s"]})", false},
        {R"({"type":2,"method":"callExt","params":["\u0000SetParameter","Password","s"]})", false},
        {R"({"type":2,"method":"callExt","params":["SetParameterX","Password","s"]})", false},
        {R"({"type":2,"method":"callExt","params":["SetParameter","Login","s"]})", false},
        {R"({"type":2,"method":"callExt","params":["SetParameter","password","s"]})", false},
        {R"({"type":2,"method":"callExt","params":["SetParameter","Password"]})", false},
        {R"({"type":2,"method":"init","params":["SetParameter","Password","s"]})", false},
        {R"({"type":2,"method":"callExt","params":{"0":"SetParameter"}})", false},
        {R"([1])", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(carriesPassword(json(c.message)), c.secret) << c.message;
    // The trailing 4 shows that only the third element is masked.
    Json::Value message = json(R"({"method":"callExt","params":["SetParameter","Password","hunter2",4]})");
    const Json::Value received = message;
    // maskedLogEntry takes the message by non-const reference, yet the message must equal received
    // afterwards.
    const std::string masked = maskedLogEntry(message);
    EXPECT_EQ(json(masked), json(R"({"method":"callExt","params":["SetParameter","Password","********",4]})"));
    EXPECT_EQ(message, received) << "the password is back in its place";
}

TEST_F(ScriptableObjects, ThePasswordReachesTheBrowserButNotTheLog) {
    // A temporary log file that receives the entries for the requests below.
    const std::string logPath = makeTempFile("korvane-log");
    MsgWriter::instance()->openLog(logPath);

    request(object, R"({"type":2,"method":"callExt","params":["SetParameter","Password","hunter2"]})");
    request(object, R"({"type":2,"method":"callExt","params":["УстановитьПараметр","Password","hunter3"]})");
    request(object, R"({"type":2,"method":"callExt","params":["SetParameter","Login","cashier"]})");
    request(object, R"({"type":2,"method":"callExt","params":["SetParameter\u0000x","Password","hunter5"]})");
    // One reply frame per request, each carrying the value unmasked; frames[2] is the Login call,
    // which is checked only in the log.
    std::vector<std::string> frames = FrameCapture::instance().take();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(json(frames[0])["params"][2], Json::Value("hunter2"));
    EXPECT_EQ(json(frames[1])["params"][2], Json::Value("hunter3"));
    EXPECT_EQ(json(frames[3])["params"][2], Json::Value("hunter5"));

    // Long enough to travel in chunks.
    for (const char* name : {"SetParameter", R"(УстановитьПараметр\u0000\u0000)"}) {
        // More than a million bytes, so the reply travels in chunks, and the marker text opens the
        // value so that it lands in the first chunk.
        const std::string longSecret = "hunter4" + std::string(1100000, 'x');
        Json::Value call = json(R"({"type":2,"method":"callExt","params":[")" + std::string(name) +
                                R"(","Password"]})");
        call["params"].append(longSecret);
        // Called directly, since no lib_exception is expected for these requests.
        object.handleRequest(call);
        frames = FrameCapture::instance().take();
        ASSERT_GE(frames.size(), 2u) << name;
        EXPECT_NE(frames[0].find("hunter4"), std::string::npos) << name;
    }

    MsgWriter::instance()->openLog("/nonexistent/korvane.txt"); // closes the log
    const std::string log = readFile(logPath);
    std::remove(logPath.c_str());
    // Every secret, including the one spread over several chunk frames, must be absent from the
    // log.
    for (const char* secret : {"hunter2", "hunter3", "hunter4", "hunter5"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log";
    EXPECT_NE(log.find("cashier"), std::string::npos) << "other settings are logged as they are";
    EXPECT_NE(log.find("********"), std::string::npos);
    EXPECT_NE(log.find("\"type\" : 17"), std::string::npos) << "each chunk frame has its entry";
}

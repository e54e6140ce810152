// The platform as a component sees it: the callbacks that reach the browser,
// the memory manager, message boxes, platform information.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <json/json.h>

#include "AddInSite.h"
#include "ComponentFixture.h"
#include "HostState.h"

namespace {

// Hands out the mutable buffer of storage as the non-const text pointer that the platform
// callbacks take. Each string used this way is a local of the body, so it outlives the call.
WCHAR_T* text(std::u16string& storage) { return storage.data(); }

// Puts each test's checks inside a component method, so they use the very platform and memory
// manager the host handed that component.
class PlatformServices : public ComponentTest {
protected:
    // A site whose component runs `body` inside its method "Run" with the
    // platform it was given.
    AddInSite& siteRunning(std::function<void(IAddInDefBaseEx&, IMemoryManager&)> body) {
        // The lambda captures body by value, so the callable given to siteRunning stays usable
        // after siteRunning returns. The method's result, argument and count parameters are
        // ignored.
        fake_->methods = {fakeMethod(u"Run", 0, false, [this, body](tVariant*, tVariant*, int32_t) {
            // The component's connection is used through IAddInDefBaseEx, the interface that the
            // callbacks under test belong to.
            body(*static_cast<IAddInDefBaseEx*>(fake_->connection), *fake_->memory);
            return true;
        })};
        return attachedSite(fake_);
    }

    // Runs the method; answers the callbacks, checking that the callResult
    // came last.
    std::vector<Json::Value> run(AddInSite& site, const std::string& queryId = "10") {
        // queryId is spliced into the JSON text unquoted, so it must be valid JSON. The callbacks
        // that the method makes number their own query_id from it.
        std::vector<Json::Value> messages =
            request(site, R"({"type":2,"method":"callExt","params":["Run"],"query_id":)" + queryId + "}");
        EXPECT_FALSE(messages.empty());
        if (!messages.empty()) {
            // Only the callbacks stay in the returned vector once the final callResult (type 3) is
            // checked and removed.
            EXPECT_EQ(messages.back()["type"], 3) << "the callResult comes last";
            messages.pop_back();
        }
        return messages;
    }
};

TEST_F(PlatformServices, CallbacksReachTheBrowserBeforeTheReply) {
    // Each boolean the platform returned, in call order.
    std::vector<bool> answers;
    AddInSite& site = siteRunning([&](IAddInDefBaseEx& platform, IMemoryManager&) {
        std::u16string source = u"Источник", description = u"Failed", name = u"Key", data = u"data",
                       status = u"Working", profile = u"Profile";
        answers.push_back(platform.AddError(1006, text(source), text(description), 1));
        // A null source travels as an empty string, and the negative code is passed through
        // unchanged, as the second expected message shows.
        answers.push_back(platform.AddError(3, nullptr, text(description), -5));
        answers.push_back(platform.ExternalEvent(text(source), text(name), text(data)));
        answers.push_back(platform.SetStatusLine(text(status)));
        platform.ResetStatusLine();
        answers.push_back(platform.RegisterProfileAs(text(profile)));

        // The VTYPE_I4 9 and the 77 are there to prove that Read overwrites both outputs, with
        // VTYPE_NULL and 0.
        tVariant value{};
        value.vt = VTYPE_I4;
        value.lVal = 9;
        int32_t error = 77;
        answers.push_back(platform.Read(text(name), &value, &error, nullptr));
        EXPECT_EQ(value.vt, VTYPE_NULL);
        EXPECT_EQ(error, 0);

        // tm_year counts from 1900 and tm_mon from zero, so 124 and 1 travel as year 2024 and
        // month 2.
        tVariant date{};
        date.vt = VTYPE_TM;
        date.tmVal.tm_year = 124;
        date.tmVal.tm_mon = 1;
        date.tmVal.tm_mday = 29;
        answers.push_back(platform.Write(text(name), &date));
        // A VTYPE_VARIANT that points at the date is written as null, not as the date it refers
        // to.
        tVariant reference{};
        reference.vt = VTYPE_VARIANT;
        reference.pvarVal = &date;
        answers.push_back(platform.Write(text(name), &reference));
        // CleanEventBuffer sends no message, and ResetStatusLine sends one but returns nothing.
        // That is why there are nine callbacks but only eight answers.
        platform.CleanEventBuffer();
    });

    const std::vector<Json::Value> callbacks = run(site);
    EXPECT_EQ(answers, std::vector<bool>(8, true));
    // Callback query_id values run from 11, one past the request's 10, in the order the calls were
    // made.
    const Json::Value expected = json(R"([
        {"type":15,"method":"addError","params":[1006,"Источник","Failed",1],"query_id":11},
        {"type":15,"method":"addError","params":[3,"","Failed",-5],"query_id":12},
        {"type":15,"method":"externalEvent","params":["Источник","Key","data"],"query_id":13},
        {"type":15,"method":"setStatusLine","params":["Working"],"query_id":14},
        {"type":15,"method":"resetStatusLine","params":[],"query_id":15},
        {"type":15,"method":"registerProfileAs","params":["Profile"],"query_id":16},
        {"type":15,"method":"readValue","params":["Key",null],"query_id":17},
        {"type":15,"method":"writeValue","params":["Key",{"date":{"year":2024,"month":2,"day":29,
            "hour":0,"minute":0,"second":0}}],"query_id":18},
        {"type":15,"method":"writeValue","params":["Key",null],"query_id":19}])");
    ASSERT_EQ(callbacks.size(), expected.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        Json::Value want = expected[i];
        // cls_id is known only at run time; json() parses the decimal text, so it is compared as a
        // number.
        want["cls_id"] = json(std::to_string(site.id()));
        EXPECT_EQ(callbacks[i], want) << i;
    }

    // The numbering goes on from the next request's "query_id".
    const std::vector<Json::Value> later = run(site, "100");
    ASSERT_FALSE(later.empty());
    // The nine callbacks above used offsets 1 to 9 on query_id 10. The offset keeps counting, so
    // the first callback for query_id 100 takes offset 10 and gets 110.
    EXPECT_EQ(later.front()["query_id"], 110);
}

TEST_F(PlatformServices, CallbacksWithTextsThatAreNotUtf16FailQuietly) {
    // Starts true, so the final check shows that SetStatusLine ran and returned false.
    bool answer = true;
    AddInSite& site = siteRunning([&](IAddInDefBaseEx& platform, IMemoryManager&) {
        std::u16string broken = u"x";
        // A lone high surrogate with no low surrogate after it makes the text invalid UTF-16.
        broken += static_cast<char16_t>(0xD800);
        answer = platform.SetStatusLine(text(broken));
    });
    // No message reaches the browser, not even an error, yet the call still ends in its
    // callResult, which run() checks.
    EXPECT_TRUE(run(site).empty());
    EXPECT_FALSE(answer);
}

TEST_F(PlatformServices, EventBufferDepthBelongsToEachInstance) {
    // The depth read before and after setting 5, for each of the two sites in turn.
    std::vector<int32_t> depths;
    const auto body = [&](IAddInDefBaseEx& platform, IMemoryManager&) {
        depths.push_back(platform.GetEventBufferDepth());
        EXPECT_TRUE(platform.SetEventBufferDepth(5));
        depths.push_back(platform.GetEventBufferDepth());
    };
    AddInSite& first = siteRunning(body);
    EXPECT_TRUE(run(first).empty()) << "depth changes send nothing";
    AddInSite& second = siteRunning(body);
    run(second);
    // The second site reads the default 1 even though the first site had already set 5, and the
    // first site still reports 5 afterwards.
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 5, 1, 5}));
    EXPECT_EQ(first.eventBufferDepth(), 5);
}

TEST_F(PlatformServices, MemoryBlocksHaveTwoSpareZeroBytes) {
    AddInSite& site = siteRunning([&](IAddInDefBaseEx&, IMemoryManager& memory) {
        for (const uint32_t size : {0u, 10u}) {
            // block starts at address 1, not null, so the ASSERT_NE shows that AllocMemory wrote a
            // fresh pointer, even for size 0.
            void* block = reinterpret_cast<void*>(1);
            ASSERT_TRUE(memory.AllocMemory(&block, size));
            ASSERT_NE(block, nullptr);
            const auto* bytes = static_cast<const unsigned char*>(block);
            // Reading size + 2 bytes checks two zero bytes past the requested size: 2 bytes are
            // checked for size 0 and 12 for size 10.
            for (uint32_t i = 0; i < size + 2; ++i)
                EXPECT_EQ(bytes[i], 0) << size << " at " << i;
            memory.FreeMemory(&block);
            EXPECT_NE(block, nullptr) << "the caller's pointer is left alone";
        }
        // Without a place to store the pointer, the allocation is refused.
        EXPECT_FALSE(memory.AllocMemory(nullptr, 4));
        void* tooLarge = reinterpret_cast<void*>(1);
        // The request fails, and tooLarge, which started at 1, is set to null.
        EXPECT_FALSE(memory.AllocMemory(&tooLarge, std::numeric_limits<uint32_t>::max() - 1));
        EXPECT_EQ(tooLarge, nullptr);
        void* none = nullptr;
        // Freeing a null pointer must return without failing.
        memory.FreeMemory(&none);
    });
    EXPECT_TRUE(run(site).empty());
}

TEST_F(PlatformServices, InterfacesByKind) {
    // These are the values the platform information reports. They are cleared at the end so that
    // later tests see empty fields.
    hostState().browserVersion = "8.3.25";
    hostState().browserUserAgent = "Mozilla/5.0 Кириллица";
    AddInSite& site = siteRunning([&](IAddInDefBaseEx& platform, IMemoryManager&) {
        // Kinds that are not known interface values give null.
        EXPECT_EQ(platform.GetInterface(3), nullptr);
        EXPECT_EQ(platform.GetInterface(-1), nullptr);

        auto* info = static_cast<IPlatformInfoN*>(platform.GetInterface(eIPlatformInfo));
        ASSERT_NE(info, nullptr);
        const PlatformDescription* description = info->GetPlatformInfo();
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(std::u16string(description->AppVersion), u"8.3.25");
        EXPECT_EQ(std::u16string(description->UserAgentInformation), u"Mozilla/5.0 Кириллица");
        EXPECT_EQ(description->Application, 2);

        auto* attached = static_cast<IAttachedInfoN*>(platform.GetInterface(eIAttachedInfo));
        ASSERT_NE(attached, nullptr);
        EXPECT_EQ(attached->GetAttachMode(), 0);

        auto* boxes = static_cast<IMsgBoxN*>(platform.GetInterface(eIMsgBox));
        ASSERT_NE(boxes, nullptr);
        std::u16string question = u"Print the slip?";
        tVariant answer{};
        // Confirm itself reports success and fills a VTYPE_BOOL answer; only the answer is No.
        EXPECT_TRUE(boxes->Confirm(question.c_str(), &answer));
        EXPECT_EQ(answer.vt, VTYPE_BOOL);
        EXPECT_FALSE(answer.bVal) << "no one can say Yes without a screen";
        std::u16string note = u"Card declined";
        EXPECT_TRUE(boxes->Alert(note.c_str()));
    });
    EXPECT_TRUE(run(site).empty()) << "message boxes and information send nothing";
    // The message boxes show nothing and send nothing, so the log is the only trace they leave.
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Confirm (no screen, answered No): Print the slip?"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Alert (no screen): Card declined"), log.end());
    hostState().browserVersion.clear();
    hostState().browserUserAgent.clear();
}

} // namespace

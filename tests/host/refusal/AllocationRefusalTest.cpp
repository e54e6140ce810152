// Requests when memory runs out part-way. One request is made again and
// again, each time in a host of its own that refuses a different one of the
// blocks the request takes (RefuseLargeAllocation.c, preloaded), from the
// first to the last: the large blocks of a call whose reply goes out in
// chunks, or every block a request takes after it was parsed. Whatever
// fails, the browser must get only whole frames, exactly one answer to the
// request, and an answer to the request after it.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "ChunkReassembly.h"
#include "HostProcess.h"
#include "MemorySession.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFrameTextLimit = 1048566;
constexpr uint32_t kCallQueryId = 7;

// How a host runs: which block it refuses (none for 0), and which it counts.
struct RunSetup {
    std::string frame;          // the request under test
    bool logging = false;
    bool anySize = false;       // count blocks of any size, not only large ones
};

// One host, refusing the block numbered `refuseAt`.
struct HostRun {
    std::vector<std::string> frames;  // what the request caused, in order
    bool nextAnswered = false;
    unsigned long counted = 0;        // blocks the host took
    unsigned long refused = 0;
    unsigned long frameMark = 0;      // the block the request under test was read into
    unsigned long nextMark = 0;       // the block the next request was read into
    int exitCode = -1;
    std::string log;                  // empty when the log was off
};

class AllocationRefusal : public MemorySessionTest {
protected:
    // Every host walks the same requests up to the frame under test, so its
    // blocks are numbered alike; after the frame, the next request.
    HostRun run(unsigned long refuseAt, const RunSetup& setup) {
        const fs::path tmp = hostFolder("run-" + std::to_string(runs_++), setup.logging);
        const fs::path countFile = tmp / "count";
        HostProcess::Options options;
        options.environment["TMP"] = tmp.string();
        options.environment["LD_PRELOAD"] = KORVANE_REFUSAL_LIBRARY;
        options.environment["KORVANE_REFUSE_LARGE"] = std::to_string(refuseAt);
        options.environment["KORVANE_LARGE_COUNT_FILE"] = countFile.string();
        if (setup.anySize)
            options.environment["KORVANE_LARGE_BYTES"] = "0";
        options.environment["KORVANE_MARK_BYTES"] =
            std::to_string(setup.frame.size() + 1) + "," + std::to_string(kNextFrame.size() + 1);
        HostRun result;
        {
            HostProcess host(options);
            openSite(host);

            host.send(setup.frame);
            result.nextAnswered = framesBeforeNext(host, result.frames);
            host.closeInput();
            result.exitCode = host.waitExit();
        }
        std::ifstream(countFile) >> result.counted >> result.refused >> result.frameMark >> result.nextMark;
        if (setup.logging)
            result.log = readFile(logPath(tmp));
        return result;
    }

    // Refuses each block from `first` to `last` in turn, each in a host of
    // its own, until a failure; `check` looks at each run and may be
    // called from several threads.
    void refuseInTurn(unsigned long first, unsigned long last, const RunSetup& setup,
                      const std::function<void(const HostRun&)>& check) {
        spread(first, last, [&](unsigned long at) {
            if (HasFailure())
                return;
            SCOPED_TRACE("refusing block " + std::to_string(at) + " of " + std::to_string(first) + " to " +
                         std::to_string(last));
            check(run(at, setup));
        });
    }

    std::atomic<int> runs_{0};
};

// A call whose callResult carries the value.
std::string callFrame(const std::string& value) {
    Json::Value request(Json::objectValue);
    request["type"] = 2;
    request["cls_id"] = 1;
    request["method"] = "callExt";
    request["query_id"] = kCallQueryId;
    request["params"].append("SetParameter");
    request["params"].append("Login");
    request["params"].append(value);
    return compactJson(request);
}

// The same frame with another type. The host reads and parses a frame with
// a type it ignores as it does the original, and does nothing more: the
// blocks the original takes beyond it are those of its handling.
std::string withType(std::string frame, char type) {
    frame[frame.find(R"("type":)") + 7] = type;
    return frame;
}

// Checks the frames one request caused: whole JSON frames that a browser
// takes, pieces that join, and exactly one answer, from one of
// `answerers`, with nothing after it. The answer; null when none came.
Json::Value answerOf(const HostRun& run, const std::set<Json::UInt>& answerers) {
    ChunkReassembly reassembly;
    std::optional<Json::Value> answer;
    for (const std::string& frame : run.frames) {
        EXPECT_LE(frame.size(), kFrameTextLimit) << "a frame the browser refuses";
        const std::optional<Json::Value> message = ChunkReassembly::parse(frame);
        if (!message) {
            ADD_FAILURE() << "a frame that is not JSON, " << frame.size() << " bytes: " << frame.substr(0, 120);
            continue;
        }
        EXPECT_FALSE(answer) << "a frame after the answer: " << frame.substr(0, 200);
        const std::optional<Json::Value> whole = reassembly.take(*message);
        if (whole && (*whole)["type"] != 15)
            answer = whole;
    }
    EXPECT_EQ(reassembly.fault(), "");
    if (!answer) {
        ADD_FAILURE() << "the request got no answer";
        return Json::Value();
    }
    const Json::Value& reply = *answer;
    EXPECT_EQ(answerers.count(reply["cls_id"].asUInt()), 1u) << "answered by object " << reply["cls_id"];
    EXPECT_EQ(reply["query_id"].asUInt(), kCallQueryId);
    if (reply["type"] == 11) {
        EXPECT_NE(reply["error_descr"], "Unknown error");
    } else {
        EXPECT_FALSE(reassembly.open()) << "chunks left over after a whole reply";
    }
    return reply;
}

// A short word for an answer: its error text, or its type.
std::string wordFor(const Json::Value& answer) {
    if (answer.isNull())
        return "none";
    if (answer["type"] == 11)
        return answer["error_descr"].asString();
    return "type " + std::to_string(answer["type"].asInt());
}

std::string summary(const std::map<std::string, int>& outcomes) {
    std::ostringstream text;
    for (const auto& [answer, times] : outcomes)
        text << " " << answer << ": " << times << ";";
    return text.str();
}

TEST_F(AllocationRefusal, EveryLargeBlockOfAChunkedCallRefusedInTurnLeavesWholeFramesAndOneAnswer) {
    // Text with quotes, which the reply escapes: under a megabyte here, a
    // callResult of two chunks.
    std::string value;
    while (value.size() < 960000)
        value += "Korvane \"POS\" ";
    const RunSetup setup{callFrame(value)};

    const HostRun ignored = run(0, RunSetup{withType(setup.frame, '3')});
    const HostRun called = run(0, setup);
    const Json::Value answer = answerOf(called, {1});
    EXPECT_EQ(wordFor(answer), "type 3");
    EXPECT_EQ(answer["params"][2].asString(), value) << "the reply carries the value whole";
    ASSERT_GE(called.frames.size(), 2u) << "the reply goes out in chunks";
    ASSERT_GT(called.counted, ignored.counted + 4) << "the call takes large blocks of its own";

    std::mutex lock;
    std::map<std::string, int> outcomes;
    refuseInTurn(ignored.counted + 1, called.counted, setup, [&](const HostRun& refused) {
        EXPECT_EQ(refused.refused, 1u) << "the refusal point was reached";
        const Json::Value reply = answerOf(refused, {1});
        if (reply["type"] == 3) {
            EXPECT_EQ(reply["params"][2].asString(), value) << "the reply carries the value whole";
        }
        EXPECT_TRUE(refused.nextAnswered) << "the host served the next request";
        EXPECT_EQ(refused.exitCode, 0);
        const std::lock_guard<std::mutex> hold(lock);
        ++outcomes[wordFor(reply)];
    });
    std::cout << "answers over " << called.counted - ignored.counted << " refusal points:" << summary(outcomes)
              << "\n";
}

// A frame of a length no other block of a host has (a prime number of
// bytes, far from any size that doubling gives), so that its block marks
// where the host began to read it.
std::string padded(const std::string& frame) {
    std::string text = frame.substr(0, frame.size() - 1) + R"(,"pad":")";
    text += std::string(7919 - text.size() - 2, 'x');
    return text + "\"}";
}

TEST_F(AllocationRefusal, EveryBlockARequestTakesAfterItsParseRefusedInTurnLeavesOneAnswer) {
    const char password[] = "hunter2-refused";
    struct Case {
        const char* what;
        std::string frame;
        bool logging;
        std::set<Json::UInt> answerers;  // the site 1, the first service 0, a service made now 2
        std::string answer;             // when nothing is refused
    };
    const std::vector<Case> cases = {
        {"a callExt without params", R"({"type":2,"cls_id":1,"method":"callExt","query_id":7})", false, {1},
         "Invalid arguments"},
        {"a describe that makes a service", R"({"type":4,"create":"AddInServiceEx","query_id":7})", false, {0, 2},
         "type 5"},
        {"a password set with the log on",
         std::string(R"({"type":2,"cls_id":1,"method":"callExt","query_id":7,"params":["SetParameter","Password",")") +
             password + "\"]}",
         true, {1}, "type 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunSetup setup{padded(c.frame), c.logging, true};
        // The same frame with a type the host ignores, and the log off, is
        // read and parsed alike and causes nothing more: its blocks up to
        // the next request's are those of reading and parsing it.
        const HostRun ignored = run(0, RunSetup{withType(setup.frame, '3'), false, true});
        const HostRun whole = run(0, setup);
        ASSERT_TRUE(ignored.frames.empty()) << "an ignored type was answered";
        ASSERT_NE(ignored.frameMark, 0u);
        ASSERT_GT(ignored.nextMark, ignored.frameMark);
        ASSERT_NE(whole.frameMark, 0u);
        ASSERT_GT(whole.nextMark, whole.frameMark);
        EXPECT_EQ(wordFor(answerOf(whole, c.answerers)), c.answer);
        const unsigned long first = whole.frameMark + (ignored.nextMark - ignored.frameMark);
        const unsigned long last = whole.nextMark - 1;
        ASSERT_LT(first, last) << "the request takes blocks of its own";

        std::mutex lock;
        std::map<std::string, int> outcomes;
        std::map<std::string, int> unlogged;
        refuseInTurn(first, last, setup, [&](const HostRun& refused) {
            EXPECT_EQ(refused.refused, 1u) << "the refusal point was reached";
            const std::string answer = wordFor(answerOf(refused, c.answerers));
            EXPECT_TRUE(refused.nextAnswered) << "the host served the next request";
            EXPECT_EQ(refused.exitCode, 0);
            const std::lock_guard<std::mutex> hold(lock);
            if (c.logging) {
                EXPECT_EQ(refused.log.find(password), std::string::npos) << "the password is in the log";
                EXPECT_NE(refused.log.find("stdin closed\n"), std::string::npos);
                for (const std::string line : {"A received message with a password, not logged",
                                               "A sent message with a password, not logged"})
                    if (refused.log.find("\n" + line + "\n") != std::string::npos)
                        ++unlogged[line];
            }
            ++outcomes[answer];
        });
        std::cout << c.what << ": answers over " << last - first + 1 << " refusal points:" << summary(outcomes)
                  << "\n";
        if (c.logging) {
            // Entries that could not be masked, for the request and for its
            // reply, were each met at some point, and the host went on.
            EXPECT_EQ(unlogged.size(), 2u) << "entries in place of a masked one:" << summary(unlogged);
            std::cout << "  entries in place of a masked one:" << summary(unlogged) << "\n";
        }
    }
}

} // namespace

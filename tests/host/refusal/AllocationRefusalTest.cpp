// A long reply when memory runs out part-way. One callMethod whose reply
// goes out in chunks is made again and again, each time in a host of its
// own that refuses a different one of the large blocks the call takes
// (RefuseLargeAllocation.c, preloaded), from the first to the last. Whatever
// fails, the browser must get only whole frames, exactly one answer to the
// call, and an answer to the request after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "ChunkReassembly.h"
#include "HostProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFrameTextLimit = 1048566;
constexpr uint32_t kCallQueryId = 7;
const char kLocation[] = "chrome-extension://korvane/KorvanePOS";
const char kClassKey[] = "chrome-extension://korvane/KorvanePOS.KorvanePOS";

// One host, refusing the large block numbered `refuseAt` (none for 0).
struct HostRun {
    std::vector<std::string> frames;  // what the call caused, in order
    bool nextAnswered = false;
    unsigned long counted = 0;        // large blocks the host took
    unsigned long refused = 0;
    int exitCode = -1;
};

class AllocationRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvane-refusal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override { fs::remove_all(folder_); }

    // Every host walks the same requests up to the call's frame, so its
    // large blocks are numbered alike; after the frame, a describe whose
    // answer shows the host served on.
    HostRun run(unsigned long refuseAt, const std::string& callFrame) {
        const fs::path countFile = folder_ / ("count-" + std::to_string(refuseAt));
        HostProcess::Options options;
        // No log: its folder holds none.
        options.environment["TMP"] = folder_.string();
        options.environment["LD_PRELOAD"] = KORVANE_REFUSAL_LIBRARY;
        options.environment["KORVANE_REFUSE_LARGE"] = std::to_string(refuseAt);
        options.environment["KORVANE_LARGE_COUNT_FILE"] = countFile.string();
        HostRun result;
        {
            HostProcess host(options);
            host.send(R"({"type":0})");
            EXPECT_EQ(host.readMessage()["type"], 1);
            host.send(std::string(R"({"type":2,"cls_id":0,"method":"loadAddIn","query_id":1,"params":[")") +
                      kLocation + R"(","KorvanePOS"]})");
            EXPECT_EQ(host.readMessage()["method"], "registerClassName");
            EXPECT_EQ(host.readMessage()["type"], 3);
            host.send(std::string(R"({"type":2,"cls_id":0,"method":"createInstance","query_id":2,"params":[")") +
                      kClassKey + R"("]})");
            const Json::Value site = host.readMessage();
            EXPECT_EQ(site["retVal"]["cls_id"], 1) << site;

            host.send(callFrame);
            host.send(R"({"type":4,"query_id":"next"})");
            while (const std::optional<std::string> frame = host.readFrame()) {
                const std::optional<Json::Value> message = ChunkReassembly::parse(*frame);
                if (message && (*message)["type"] == 5 && (*message)["query_id"] == "next") {
                    result.nextAnswered = true;
                    break;
                }
                result.frames.push_back(*frame);
            }
            host.closeInput();
            result.exitCode = host.waitExit();
        }
        std::ifstream(countFile) >> result.counted >> result.refused;
        return result;
    }

    fs::path folder_;
};

// The call's frame, or the same frame with a type the host ignores: the
// host reads and parses both alike, so the large blocks the call itself
// takes are those the first makes beyond the second.
std::string callFrame(const std::string& value, int type) {
    Json::Value request(Json::objectValue);
    request["type"] = type;
    request["cls_id"] = 1;
    request["method"] = "callExt";
    request["query_id"] = kCallQueryId;
    request["params"].append("SetParameter");
    request["params"].append("Login");
    request["params"].append(value);
    return compactJson(request);
}

// Checks what one call caused; a short word for the answer it got.
std::string answerOf(const HostRun& run, const std::string& value) {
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
        ADD_FAILURE() << "the call got no answer";
        return "none";
    }
    const Json::Value& reply = *answer;
    EXPECT_EQ(reply["cls_id"].asUInt(), 1u);
    EXPECT_EQ(reply["query_id"].asUInt(), kCallQueryId);
    if (reply["type"] == 11) {
        EXPECT_NE(reply["error_descr"], "Unknown error");
        return reply["error_descr"].asString();
    }
    EXPECT_EQ(reply["type"], 3) << reply.toStyledString().substr(0, 300);
    EXPECT_FALSE(reassembly.open()) << "chunks left over after a whole reply";
    EXPECT_EQ(reply["params"][2].asString(), value) << "the reply carries the value whole";
    return "whole reply";
}

TEST_F(AllocationRefusal, EveryLargeBlockOfAChunkedCallRefusedInTurnLeavesWholeFramesAndOneAnswer) {
    // Text with quotes, which the reply escapes: under a megabyte here, a
    // callResult of two chunks.
    std::string value;
    while (value.size() < 960000)
        value += "Korvane \"POS\" ";

    const HostRun ignored = run(0, callFrame(value, 3));
    const HostRun called = run(0, callFrame(value, 2));
    EXPECT_EQ(answerOf(called, value), "whole reply");
    ASSERT_GE(called.frames.size(), 2u) << "the reply goes out in chunks";
    ASSERT_GT(called.counted, ignored.counted + 4) << "the call takes large blocks of its own";

    // Each point in a host of its own, a few hosts at a time.
    std::atomic<unsigned long> next{ignored.counted + 1};
    std::mutex lock;
    std::map<std::string, int> outcomes;
    const auto work = [&] {
        for (unsigned long at = next++; at <= called.counted && !HasFailure(); at = next++) {
            SCOPED_TRACE("refusing large block " + std::to_string(at) + " of " + std::to_string(called.counted));
            const HostRun refused = run(at, callFrame(value, 2));
            EXPECT_EQ(refused.refused, 1u) << "the refusal point was reached";
            const std::string answer = answerOf(refused, value);
            EXPECT_TRUE(refused.nextAnswered) << "the host served the next request";
            EXPECT_EQ(refused.exitCode, 0);
            const std::lock_guard<std::mutex> hold(lock);
            ++outcomes[answer];
        }
    };
    std::vector<std::thread> workers;
    const unsigned hosts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < hosts; ++i)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();

    std::ostringstream summary;
    for (const auto& [answer, times] : outcomes)
        summary << " " << answer << ": " << times << ";";
    std::cout << "answers over " << called.counted - ignored.counted << " refusal points:" << summary.str() << "\n";
}

} // namespace

// A request too large for the memory the host may have, with the log on and
// off. The limit is the system's own, set in the host's process before the
// program starts, so every allocation meets it wherever it is made. At each
// limit the answer must not depend on the log, the log must never show the
// password, and the host must serve on and end cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "ChunkReassembly.h"
#include "HostProcess.h"
#include "MemorySession.h"

namespace fs = std::filesystem;

namespace {

const char kSecret[] = "hunter2-among-two-million";

// SetParameter Password with two million more elements among its
// parameters: about 4 MB of text, but some 200 MB once parsed, and more
// again while the call copies its parameters.
std::string passwordRequest() {
    std::string text = R"({"type":2,"cls_id":1,"method":"callExt","query_id":7,"params":["SetParameter","Password",")";
    text += kSecret;
    text += R"(",[0)";
    for (int i = 1; i < 2000000; ++i)
        text += ",0";
    text += "]]}";
    return text;
}

struct LimitRun {
    std::string answer;       // what the request got
    bool nextAnswered = false;
    int exitCode = -1;
    std::string log;          // empty when the log was off
};

class AddressSpaceLimit : public MemorySessionTest {
protected:
    LimitRun run(unsigned long long megabytes, bool logging, const std::string& request) {
        const fs::path tmp = hostFolder(std::to_string(megabytes) + (logging ? "-log" : ""), logging);
        HostProcess::Options options;
        options.environment["TMP"] = tmp.string();
        options.addressSpaceLimit = megabytes << 20;
        LimitRun result;
        {
            HostProcess host(options);
            openSite(host);

            host.send(request);
            std::vector<std::string> frames;
            result.nextAnswered = framesBeforeNext(host, frames);
            ChunkReassembly reassembly;
            for (const std::string& frame : frames) {
                const std::optional<Json::Value> message = ChunkReassembly::parse(frame);
                if (!message) {
                    ADD_FAILURE() << "a frame that is not JSON, " << frame.size() << " bytes";
                    continue;
                }
                const std::optional<Json::Value> whole = reassembly.take(*message);
                if (!whole)
                    continue;
                EXPECT_EQ((*whole)["query_id"], 7) << "an answer to something else";
                if (!result.answer.empty())
                    result.answer += ", then ";
                result.answer += (*whole)["type"] == 11 ? "error " + (*whole)["error_descr"].asString()
                                                        : "type " + std::to_string((*whole)["type"].asInt());
            }
            EXPECT_EQ(reassembly.fault(), "");
            host.closeInput();
            result.exitCode = host.waitExit();
        }
        if (logging)
            result.log = readFile(logPath(tmp));
        return result;
    }
};

TEST_F(AddressSpaceLimit, TheAnswerToALargePasswordRequestDoesNotDependOnTheLog) {
    struct Case {
        unsigned long long megabytes;
        std::string answer;
    };
    // The parse needs about 195 MB, the call about 745 MB; the limits keep
    // clear of both edges.
    const std::vector<Case> cases = {
        {128, ""},  // the message cannot be read: dropped
        {320, "error Out of memory"},
        {560, "error Out of memory"},
        {1024, "type 3"},
    };
    const std::string request = passwordRequest();

    std::vector<LimitRun> runs(cases.size() * 2);
    spread(0, runs.size() - 1, [&](unsigned long i) { runs[i] = run(cases[i / 2].megabytes, i % 2 == 1, request); });

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].megabytes) + " MB");
        const LimitRun& quiet = runs[i * 2];
        const LimitRun& logged = runs[i * 2 + 1];
        EXPECT_EQ(quiet.answer, cases[i].answer) << "without the log";
        EXPECT_EQ(logged.answer, quiet.answer) << "the log changed the answer";
        for (const LimitRun* r : {&quiet, &logged}) {
            EXPECT_TRUE(r->nextAnswered) << "the host served on";
            EXPECT_EQ(r->exitCode, 0);
        }
        EXPECT_EQ(logged.log.rfind("Working...\n", 0), 0u) << logged.log.substr(0, 200);
        EXPECT_EQ(logged.log.find(kSecret), std::string::npos) << "the password is in the log";
        EXPECT_NE(logged.log.find("stdin closed\n"), std::string::npos);
        if (cases[i].answer.empty()) {
            EXPECT_NE(logged.log.find("Unreadable message of " + std::to_string(request.size()) + " bytes"),
                      std::string::npos)
                << "the log tells what became of the message";
        }
    }
}

} // namespace

// What the tests of a host short of memory share: a temporary folder for
// each host's TMP (where its log is, when it has one), the requests every
// host walks before the one under test and the one after it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChunkReassembly.h"
#include "HostProcess.h"

class MemorySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-memory-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A folder of its own for one host, holding an empty log when it is to log.
    std::filesystem::path hostFolder(const std::string& name, bool logging) const {
        const std::filesystem::path folder = folder_ / name;
        std::filesystem::create_directory(folder);
        if (logging)
            std::ofstream(logPath(folder), std::ios::binary) << "";
        return folder;
    }

    static std::filesystem::path logPath(const std::filesystem::path& folder) {
        return folder / "KorvanePOSChr.txt";
    }

    // A hello, the add-in library loaded and one driver instance, the site
    // with identifier 1. Every host walks these alike.
    static void openSite(HostProcess& host) {
        host.send(R"({"type":0})");
        EXPECT_EQ(host.readMessage()["type"], 1);
        host.send(R"({"type":2,"cls_id":0,"method":"loadAddIn","query_id":1,"params":[")" + std::string(kLocation) +
                  R"(","KorvanePOS"]})");
        EXPECT_EQ(host.readMessage()["method"], "registerClassName");
        EXPECT_EQ(host.readMessage()["type"], 3);
        host.send(R"({"type":2,"cls_id":0,"method":"createInstance","query_id":2,"params":[")" +
                  std::string(kLocation) + R"(.KorvanePOS"]})");
        const Json::Value site = host.readMessage();
        EXPECT_EQ(site["retVal"]["cls_id"], 1) << site;
    }

    // Sends the request after the one under test, a describe whose answer
    // shows that the host served on, and collects the frames that came
    // before that answer. Its length is one no other block of a host has, so
    // the block the host reads it into marks where the request under test
    // ended (RefuseLargeAllocation.c). Answers whether the describe was
    // answered.
    static bool framesBeforeNext(HostProcess& host, std::vector<std::string>& frames) {
        host.send(kNextFrame);
        while (const std::optional<std::string> frame = host.readFrame()) {
            const std::optional<Json::Value> message = ChunkReassembly::parse(*frame);
            if (message && (*message)["type"] == 5 && (*message)["query_id"] == "next")
                return true;
            frames.push_back(*frame);
        }
        return false;
    }

    static inline const std::string kNextFrame = [] {
        std::string text = R"({"type":4,"query_id":"next","pad":")";
        text += std::string(9973 - text.size() - 2, 'x');
        return text + "\"}";
    }();

    // work(i) for every i from first to last, each i once, a few at a time:
    // each host runs alone on a thread of its own.
    static void spread(unsigned long first, unsigned long last, const std::function<void(unsigned long)>& work) {
        std::atomic<unsigned long> next{first};
        const auto worker = [&] {
            for (unsigned long i = next++; i <= last; i = next++)
                work(i);
        };
        std::vector<std::thread> threads;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back(worker);
        for (std::thread& thread : threads)
            thread.join();
    }

    static constexpr char kLocation[] = "chrome-extension://korvane/KorvanePOS";

    std::filesystem::path folder_;
};

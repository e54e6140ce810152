// Runs headless Chromium as a child in a process group of its own and makes
// sure that nothing it started outlives the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Moves the calling process into a network namespace of its own in which
// only loopback is up, so that nothing the browser tries can leave the
// machine. Must run before the process starts a thread or opens a socket.
// Answers the empty text when done, otherwise why no namespace could be
// made; throws when one was made but its loopback cannot be brought up.
std::string enterLoopbackOnlyNetwork();

// The Chromium program: $KORVANE_CHROMIUM, else Debian's binary behind its
// launcher script, else "chromium" found on PATH; empty when there is none.
std::string findChromium();

struct BrowserLaunch {
    std::string program;
    std::filesystem::path profile;    // a fresh --user-data-dir
    std::filesystem::path extension;  // the unpacked extension to load
    std::filesystem::path output;     // receives the browser's stdout and stderr
    std::map<std::string, std::string> environment;  // set on top of ours
};

class BrowserProcess {
public:
    explicit BrowserProcess(const BrowserLaunch& launch);
    // Ends everything, as end() does.
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Live (not yet ended) processes of the browser's group whose program is
    // `executable`.
    std::vector<pid_t> running(const std::filesystem::path& executable) const;

    // Waits until no live process of the group runs `executable`; false
    // when one still runs at the deadline.
    bool waitUntilGone(const std::filesystem::path& executable,
                       std::chrono::steady_clock::time_point deadline) const;

    // Kills the browser's process group and every process that was left to
    // this one as their subreaper (helpers that left the group), and reaps
    // them. Answers a description of each process that still lives after
    // that; empty when none.
    std::vector<std::string> end();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Runs the host program as a child with pipes on its standard input and
// output and talks to it in frames. The child starts with SIGPIPE at its
// default action. Every wait is bounded. In a sanitizer build the host's
// reports go to a file of its own, and the test fails when one was written.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "TestJson.h"

class HostProcess {
public:
    struct Options {
        // The program; by default the built host.
        std::string program = KORVANE_HOST_PROGRAM;
        // A command the program runs under (valgrind and its options, say).
        std::vector<std::string> launcher;
        std::vector<std::string> arguments{"chrome-extension://korvane/"};
        // Variables to set; a value of nullopt removes the variable.
        std::map<std::string, std::optional<std::string>> environment;
        // The most address space the program may take, in bytes, as the
        // system limits it (set in the child before the program starts).
        std::optional<unsigned long long> addressSpaceLimit;
    };

    explicit HostProcess(const Options& options);
    HostProcess() : HostProcess(Options()) {}
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Bytes as they are, and one frame around a text.
    void writeRaw(const std::string& bytes);
    void send(const std::string& text);
    void sendJson(const Json::Value& message);
    void closeInput();
    // Stops reading the program's output, as a browser that went away.
    void closeOutput();

    // The next frame's text; none when the output ended first. A frame that
    // does not arrive in time fails the test.
    std::optional<std::string> readFrame();
    // The next frame parsed; null when none came.
    Json::Value readMessage();
    // Everything up to the end of the output.
    std::string readToEnd();

    // Waits for the program to end; its exit code, or -1 after a timeout or
    // a signal.
    int waitExit();

private:
    bool fill(std::chrono::steady_clock::time_point deadline);
    void pump(std::chrono::steady_clock::time_point deadline, const std::string* pending,
              std::size_t* written);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool outputEnded_ = false;
    std::string buffer_;
    std::optional<int> exitCode_;
    // Sanitizer builds: where the host writes its sanitizer reports.
    std::string reportFile_;
};

// Compact JSON text of a value.
std::string compactJson(const Json::Value& value);

// The whole content of a file (the host's log, say); empty when none.
std::string readFile(const std::string& path);

// The host program: start-up, the read loop over framed requests from the
// browser, and their dispatch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace Json {
class CharReader;
}

// Messages announced longer than this end the loop as a failed allocation
// does, without an attempt to allocate them.
constexpr uint32_t kMaxIncomingMessage = 64u * 1024 * 1024;

// Runs the host; `argc` is the program's argument count. Answers the exit
// code: 1 without an argument, else 0 once the loop ends.
int runHost(int argc);

// The read loop over framed requests, one frame at a time. runHost runs it
// over the standard input; a program that hosts the loop itself (the fuzz
// targets) gives it a stream of its own and may look between the frames.
// The writer must exist before the first frame.
class RequestLoop {
public:
    explicit RequestLoop(std::FILE* input);
    ~RequestLoop();
    RequestLoop(const RequestLoop&) = delete;
    RequestLoop& operator=(const RequestLoop&) = delete;

    // Reads one frame and handles it, with everything it causes sent.
    // False when the loop is over: at the end of the input (logged as
    // "stdin closed"), after a quit, or when a message's buffer cannot be
    // had.
    bool handleNextFrame();
    // Handles frames until the loop is over.
    void run();

private:
    std::FILE* input_;
    std::unique_ptr<Json::CharReader> reader_;
};

// Back to the state of a host that has just started: every object is
// ended, the host-wide values are forgotten and identifiers start again at
// 0. The writer and its log stay as they are.
void restartHost();

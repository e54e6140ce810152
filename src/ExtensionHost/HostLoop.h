// The host program: start-up, the read loop over framed requests from the
// browser, and their dispatch.
#pragma once

#include <cstdint>

// Messages announced longer than this end the loop as a failed allocation
// does, without an attempt to allocate them.
constexpr uint32_t kMaxIncomingMessage = 64u * 1024 * 1024;

// Runs the host; `argc` is the program's argument count. Answers the exit
// code: 1 without an argument, else 0 once the loop ends.
int runHost(int argc);

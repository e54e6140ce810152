// The entry libFuzzer calls, handing each input to the fuzz target that
// KORVANE_FUZZ_ENTRY names. Built only by tools/fuzz.sh (clang).
#include <cstddef>
#include <cstdint>

#include "FuzzTargets.h"

#ifndef KORVANE_FUZZ_ENTRY
#error "KORVANE_FUZZ_ENTRY must name the fuzz target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return KORVANE_FUZZ_ENTRY(data, size);
}

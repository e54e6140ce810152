#include "HostHeap.h"

#include <cstdlib>

void* allocateBlock(std::size_t size) {
    // A block of no bytes is still a distinct block.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void releaseBlock(void* block) { std::free(block); }

// The heap that serves every block handed across the component boundary:
// the texts and blobs the host converts for the component and the blocks
// the component asks for with AllocMemory. Either side may release what the
// other took, so both go through these two functions.
#pragma once

#include <cstddef>

// A zero-filled block of at least `size` bytes, or null when the heap is
// exhausted.
void* allocateBlock(std::size_t size);
// Gives a block back; null is allowed.
void releaseBlock(void* block);

// The platform's memory manager, as the component calls it.
#pragma once

#include "types.h"

class IMemoryManager {
public:
    KORVANE_FIRST_SLOT_DESTRUCTOR(IMemoryManager)
    // slot 1: a block of `size` bytes, its address written through `block`.
    virtual bool AllocMemory(void** block, uint32_t size) = 0;
    // slot 2: gives back the block `*block` points to.
    virtual void FreeMemory(void** block) = 0;
    KORVANE_LAST_SLOT_DESTRUCTOR(IMemoryManager)
};

/*
 * Replaces the program's global operator new and delete with malloc and free. Every throwing and
 * nothrow form goes through one helper, which first calls watchAllocation so a test can count
 * allocations or refuse one by throwing std::bad_alloc.
 */
#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

namespace {

// watchAllocation runs before malloc, so a refused request allocates nothing. A size of zero
// becomes one byte, so each new still returns a distinct non-null block.
void* allocate(std::size_t size) {
    watchAllocation(size);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms turn a refusal or a failed malloc into a null return.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

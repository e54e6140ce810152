// Sizes that go into 32-bit fields and arguments: a frame's length prefix,
// the length of a tVariant text or blob, the counts the converters take,
// and the lengths jsoncpp keeps for its strings. A size cut to its low bits
// would send a wrong length prefix or hand over a short block, so one that
// does not fit is refused the way a block the heap cannot give is refused:
// std::bad_alloc, which reaches the browser as "Out of memory".
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

template <class Field>
Field checkedSize(std::uint64_t size,
                  std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Field>::max())) {
    static_assert(std::is_integral_v<Field>, "a size goes into an integer field");
    if (size > limit || size > static_cast<std::uint64_t>(std::numeric_limits<Field>::max()))
        throw std::bad_alloc();
    return static_cast<Field>(size);
}

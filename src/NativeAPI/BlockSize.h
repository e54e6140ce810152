// Sizes the platform takes in 32-bit fields: the size AllocMemory is asked
// for and the length a tVariant carries. A size cut to its low 32 bits
// would give a short block and a copy running past its end, so a size that
// does not fit is one more block that cannot be had.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

// The bytes of a block of `count` items of `itemSize` bytes each, or none
// when they do not fit in 32 bits.
inline std::optional<uint32_t> blockBytes(uint64_t count, uint32_t itemSize) {
    if (itemSize != 0 && count > std::numeric_limits<uint32_t>::max() / itemSize)
        return std::nullopt;
    return static_cast<uint32_t>(count * itemSize);
}

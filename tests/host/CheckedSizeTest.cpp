// Every size the host puts into a 32-bit field (a frame's length prefix, a
// tVariant's length, the converters' counts, jsoncpp's string lengths) goes
// through checkedSize: a size that does not fit must be refused as a block
// the heap cannot give, never cut to its low bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>

#include "CheckedSize.h"

namespace {

template <class Field>
std::optional<uint64_t> narrowed(uint64_t size, uint64_t limit = std::numeric_limits<Field>::max()) {
    try {
        return static_cast<uint64_t>(checkedSize<Field>(size, limit));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

TEST(CheckedSize, SizesThatDoNotFitAreRefusedNotCut) {
    const struct {
        const char* what;
        std::optional<uint64_t> got;
        std::optional<uint64_t> expected;
    } cases[] = {
        {"the longest frame", narrowed<uint32_t>(0xFFFFFFFFu), 0xFFFFFFFFu},
        {"a frame one byte longer (prefix 0)", narrowed<uint32_t>(0x100000000u), std::nullopt},
        {"a frame whose prefix would say 7", narrowed<uint32_t>(0x100000007u), std::nullopt},
        {"the longest count", narrowed<int32_t>(0x7FFFFFFFu), 0x7FFFFFFFu},
        {"a count that would turn negative", narrowed<int32_t>(0x80000000u), std::nullopt},
        {"a count that would wrap to 1", narrowed<int>(0x100000001u), std::nullopt},
        {"at a limit of the field's own", narrowed<unsigned>(2147483642u, 2147483642u), 2147483642u},
        {"past that limit", narrowed<unsigned>(2147483643u, 2147483642u), std::nullopt},
        {"nothing", narrowed<uint32_t>(0), 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

} // namespace

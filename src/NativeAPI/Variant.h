// The component's own value type and the conversions to and from the
// platform's tVariant.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "sdk/types.h"

class Component;

// The order of the alternatives is part of the type: handlers and the
// driver's type checks test for an alternative by its position.
using variant_t = std::variant<std::monostate,      // 0 empty
                               int32_t,             // 1 integer
                               double,              // 2 number
                               bool,                // 3 Boolean
                               std::string,         // 4 UTF-8 text
                               CalendarRecord,      // 5 date and time
                               std::vector<char>>;  // 6 blob

// Reads one platform value. Throws std::bad_cast for a type code the
// component does not take, std::range_error("bad conversion") for text the
// UTF-16 decoding rejects.
variant_t fromTVariant(const tVariant& value);

// Reads `count` platform values in order; the first failure ends it.
std::vector<variant_t> fromTVariants(const tVariant* values, int32_t count);

// Writes one value, taking any block from the component's memory manager.
// Does not give back what the target held. Throws std::bad_alloc when no
// block can be had; the target is then left as it was.
void assignTVariant(const variant_t& value, tVariant& target,
                    Component& component);

// Gives back the text or blob the target holds, then assignTVariant.
void storeTVariant(Component& component, const variant_t& value,
                   tVariant& target);

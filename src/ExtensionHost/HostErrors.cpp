#include "HostErrors.h"

#include <cstring>
#include <new>

#include <json/value.h>

namespace {

// The words every failed string allocation of jsoncpp's values carries.
constexpr char kJsonAllocationFailure[] = "Failed to allocate";

} // namespace

bool isOutOfMemory(const std::exception& error) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return true;
    return dynamic_cast<const Json::RuntimeError*>(&error) != nullptr &&
           std::strstr(error.what(), kJsonAllocationFailure) != nullptr;
}

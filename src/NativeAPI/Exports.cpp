// The library's five entry points, looked up by name by the platform.
#include <cstdint>
#include <new>

#include "Balvenor.h"
#include "sdk/ComponentBase.h"

#if defined(_WIN32)
#define KORVANE_EXPORT extern "C" __declspec(dllexport)
#else
#define KORVANE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
const WCHAR_T kClassNames[] = {'K', 'o', 'r', 'v', 'a', 'n', 'e', 'P', 'O', 'S', 0};
constexpr int32_t kCapabilities = 3;

bool isOurClass(const WCHAR_T* name) noexcept {
    for (size_t i = 0; kClassNames[i] != 0; ++i)
        if (name[i] != kClassNames[i]) return false;
    return name[sizeof(kClassNames) / sizeof(kClassNames[0]) - 1] == 0;
}
}  // namespace

KORVANE_EXPORT int32_t DestroyObject(IComponentBase** component) noexcept {
    if (component == nullptr || *component == nullptr) return -1;
    delete *component;
    *component = nullptr;
    return 0;
}

KORVANE_EXPORT int32_t GetAttachType() noexcept { return kCapabilities; }

KORVANE_EXPORT const WCHAR_T* GetClassNames() noexcept { return kClassNames; }

KORVANE_EXPORT int32_t GetClassObject(const WCHAR_T* name, IComponentBase** component) noexcept {
    if (component == nullptr || *component != nullptr || name == nullptr) return 0;
    if (!isOurClass(name)) return 0;
    IComponentBase* created = nullptr;
    try {
        created = new Balvenor();
    } catch (...) {
        return 0;
    }
    *component = created;
    // The platform only tests the answer for zero; an object whose address
    // has zero low bits must still count as created.
    const auto low = static_cast<int32_t>(reinterpret_cast<uintptr_t>(created) & 0xFFFFFFFFu);
    return low != 0 ? low : 1;
}

KORVANE_EXPORT int32_t SetPlatformCapabilities(int32_t /*level*/) noexcept { return kCapabilities; }

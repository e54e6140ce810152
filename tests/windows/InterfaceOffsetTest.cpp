// Where the empty IInterface base lies inside the interfaces that
// GetInterface hands out: after the table pointer, as the platform's
// compiler lays them out, so that converting back to the interface moves the
// pointer by the same amount on both sides of the boundary.
#include <gtest/gtest.h>

#include <cstddef>

#include "sdk/AddInDefBase.h"

namespace {

class Services : public IMsgBoxN, public IPlatformInfoN, public IAttachedInfoN {
public:
    bool Confirm(const WCHAR_T*, tVariant*) override { return true; }
    bool Alert(const WCHAR_T*) override { return true; }
    const PlatformDescription* GetPlatformInfo() override { return nullptr; }
    int32_t GetAttachMode() override { return 0; }
};

template <class Interface>
std::ptrdiff_t baseOffset(Interface* face) {
    return reinterpret_cast<char*>(static_cast<IInterface*>(face)) - reinterpret_cast<char*>(face);
}

TEST(InterfaceLayout, EmptyBaseFollowsTheTablePointer) {
    Services services;
    EXPECT_EQ(baseOffset(static_cast<IMsgBoxN*>(&services)), std::ptrdiff_t(sizeof(void*)));
    EXPECT_EQ(baseOffset(static_cast<IPlatformInfoN*>(&services)), std::ptrdiff_t(sizeof(void*)));
    EXPECT_EQ(baseOffset(static_cast<IAttachedInfoN*>(&services)), std::ptrdiff_t(sizeof(void*)));
}

TEST(InterfaceLayout, ConversionBackFindsTheInterface) {
    Services services;
    IInterface* handed = static_cast<IPlatformInfoN*>(&services);
    EXPECT_EQ(static_cast<IPlatformInfoN*>(handed), static_cast<IPlatformInfoN*>(&services));
    EXPECT_EQ(static_cast<IPlatformInfoN*>(handed)->GetPlatformInfo(), nullptr);
}

}  // namespace

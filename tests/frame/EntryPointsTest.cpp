// The library as a platform meets it: loaded by path, five entry points,
// the life cycle of one component object.
#include <gtest/gtest.h>

#include "PlatformHarness.h"

using namespace harness;

namespace {

// The pointer aims into s's own buffer, so it is valid only while s lives; each call below uses it
// within the same full expression, before the temporary string ends.
const WCHAR_T* w(const std::u16string& s) { return reinterpret_cast<const WCHAR_T*>(s.c_str()); }

class EntryPoints : public ::testing::Test {
protected:
    Library lib;
};

TEST_F(EntryPoints, ClassNamesListTheOneClass) {
    EXPECT_EQ(wideOf(lib.getClassNames()), u"KorvanePOS");
}

TEST_F(EntryPoints, CapabilitiesAndAttachTypeAreAlwaysThree) {
    // Every offered value, negative and out-of-range ones included, is expected to be answered
    // with 3, and the offered value is streamed so that a failure names it.
    for (int32_t offered : {-1, 0, 1, 2, 3, 4}) EXPECT_EQ(lib.setPlatformCapabilities(offered), 3) << offered;
    EXPECT_EQ(lib.getAttachType(), 3);
}

TEST_F(EntryPoints, OnlyTheExactClassNameCreatesAnObject) {
    // Each name differs from the class name by case, by a leading or trailing space, or by one
    // letter fewer or more, or is empty; each must return 0 and leave the out pointer null.
    for (const std::u16string name : {u"korvanepos", u"KorvanePOS ", u" KorvanePOS", u"", u"KorvanePO", u"KorvanePOSS"}) {
        IComponentBase* component = nullptr;
        EXPECT_EQ(lib.getClassObject(w(name), &component), 0) << toUtf8(name);
        EXPECT_EQ(component, nullptr);
    }
    IComponentBase* component = nullptr;
    EXPECT_NE(lib.getClassObject(w(u"KorvanePOS"), &component), 0);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(lib.destroyObject(&component), 0);
}

TEST_F(EntryPoints, SecondCreationThroughASetPointerCreatesNothing) {
    IComponentBase* component = nullptr;
    ASSERT_NE(lib.getClassObject(w(u"KorvanePOS"), &component), 0);
    IComponentBase* const first = component;
    // The out pointer is already set, so the call is expected to return 0 and leave it aimed at
    // the first object, which means only that one object needs destroying.
    EXPECT_EQ(lib.getClassObject(w(u"KorvanePOS"), &component), 0);
    EXPECT_EQ(component, first);
    EXPECT_EQ(lib.destroyObject(&component), 0);
}

TEST_F(EntryPoints, DestroyTwiceAnswersZeroThenMinusOne) {
    IComponentBase* component = nullptr;
    ASSERT_NE(lib.getClassObject(w(u"KorvanePOS"), &component), 0);
    EXPECT_EQ(lib.destroyObject(&component), 0);
    EXPECT_EQ(component, nullptr);
    // The first destroy nulls the pointer, so the second reaches destroyObject with null and is
    // expected to answer -1.
    EXPECT_EQ(lib.destroyObject(&component), -1);
}

TEST_F(EntryPoints, LifeCycleOfOneObject) {
    IComponentBase* component = nullptr;
    ASSERT_NE(lib.getClassObject(w(u"KorvanePOS"), &component), 0);
    RecordingMemory memory;
    RecordingConnection connection;

    EXPECT_EQ(component->GetInfo(), 2100);
    WCHAR_T* name = nullptr;
    // The name is handed out in a block from the platform's memory manager, so before
    // setMemManager the call fails.
    EXPECT_FALSE(component->RegisterExtensionAs(&name)) << "no memory manager yet";
    EXPECT_FALSE(component->Init(nullptr));
    EXPECT_TRUE(component->Init(&connection));
    EXPECT_FALSE(component->setMemManager(nullptr));
    EXPECT_TRUE(component->setMemManager(&memory));
    EXPECT_EQ(component->GetInfo(), 2100);

    ASSERT_TRUE(component->RegisterExtensionAs(&name));
    EXPECT_TRUE(memory.owns(name));
    EXPECT_EQ(wideOf(name), u"KorvanePOS");
    void* block = name;
    // The test gives the name's block back itself, which is why memory.live() can be 0 after the
    // object is destroyed.
    memory.FreeMemory(&block);

    component->Done();
    EXPECT_EQ(component->GetInfo(), 2100) << "Done keeps the object working";
    EXPECT_EQ(lib.destroyObject(&component), 0);
    EXPECT_EQ(memory.live(), 0u);
    EXPECT_TRUE(memory.badFrees.empty());
    EXPECT_TRUE(connection.errors.empty());
}

TEST_F(EntryPoints, RegisterExtensionFailsWhenThePlatformRefusesMemory) {
    Session session(lib);
    session.memory.refuse = true;
    WCHAR_T* name = nullptr;
    EXPECT_FALSE(session.component->RegisterExtensionAs(&name));
    EXPECT_TRUE(session.connection.errors.empty()) << "no error is reported for it";
}

TEST_F(EntryPoints, TwoObjectsAreIndependent) {
    Session a(lib), b(lib);
    EXPECT_NE(a.component, b.component);
}

}  // namespace

// The library's slots when the process runs out of memory part way through
// a call. This program replaces the global operator new, which the add-in
// library loaded into it shares, so that from a chosen allocation on every
// allocation fails; each slot is tried with the failure at every allocation
// it makes. Nothing may be thrown across the interface, and a slot that
// cannot do its work leaves the component as it was.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "PlatformHarness.h"
#include "ReplacedNew.h"

namespace {

// Allocations still granted before they start failing; below zero: no limit.
long granted = -1;
// Whether an allocation has failed since the limit was set.
bool struck = false;
// The platform's own allocations (its memory manager, its error list) come
// from its own heap, not the component's: they never fail here.
int platformDepth = 0;

}  // namespace

void watchAllocation(std::size_t) {
    if (platformDepth == 0 && granted >= 0) {
        if (granted == 0) {
            struck = true;
            throw std::bad_alloc();
        }
        --granted;
    }
}

using namespace harness;

namespace {

struct PlatformSide {
    PlatformSide() { ++platformDepth; }
    ~PlatformSide() { --platformDepth; }
};

class PlatformMemory : public RecordingMemory {
public:
    bool AllocMemory(void** block, uint32_t size) override {
        PlatformSide side;
        return RecordingMemory::AllocMemory(block, size);
    }
    void FreeMemory(void** block) override {
        PlatformSide side;
        RecordingMemory::FreeMemory(block);
    }
};

class PlatformConnection : public RecordingConnection {
public:
    bool AddError(unsigned short code, const WCHAR_T* source, const WCHAR_T* description,
                  int32_t status) override {
        PlatformSide side;
        return RecordingConnection::AddError(code, source, description, status);
    }
};

// Every allocation from the `after`th on fails while it lives.
class Exhaustion {
public:
    explicit Exhaustion(long after) {
        struck = false;
        granted = after;
    }
    ~Exhaustion() { granted = -1; }
    Exhaustion(const Exhaustion&) = delete;
    Exhaustion& operator=(const Exhaustion&) = delete;
};

// No string is made on the way: the test's own code allocates nothing
// while allocations fail.
const WCHAR_T* w(const char16_t* s) { return reinterpret_cast<const WCHAR_T*>(s); }

// A component past Init and setMemManager, driven
// with the platform's objects above.
struct Object {
    explicit Object(Library& lib) : lib(lib) {
        if (lib.getClassObject(w(u"KorvanePOS"), &component) == 0) throw std::runtime_error("not created");
        component->Init(&connection);
        component->setMemManager(&memory);
    }
    ~Object() {
        releaseValue(memory, result);
        if (component != nullptr) lib.destroyObject(&component);
    }
    bool call(const char16_t* method, Values& params) {
        releaseValue(memory, result);
        return component->CallAsFunc(component->FindMethod(w(method)), &result, params.data(),
                                     static_cast<int32_t>(params.size()));
    }
    // The text of a fresh last error, in the component's language.
    std::string errorText() {
        Values close(memory);
        close.i4(5);
        call(u"Close", close);
        Values text(memory);
        text.empty();
        call(u"GetLastError", text);
        return textOf(text[0]);
    }

    Library& lib;
    PlatformMemory memory;
    PlatformConnection connection;
    IComponentBase* component = nullptr;
    tVariant result{};
};

// Runs `act` on a fresh object with the failure at its first, second, ...
// allocation, until it runs without meeting one; `check` sees each outcome.
void atEveryAllocation(Library& lib, const std::function<void(Object&)>& before,
                       const std::function<void(Object&)>& act,
                       const std::function<void(Object&, bool failed)>& check) {
    for (long after = 0;; ++after) {
        ASSERT_LT(after, 10000) << "the slot never completed";
        SCOPED_TRACE("allocation " + std::to_string(after) + " fails");
        Object object(lib);
        before(object);
        {
            Exhaustion exhaustion(after);
            act(object);
        }
        check(object, struck);
        if (!struck) {
            EXPECT_GT(after, 0) << "no allocation of the slot failed: nothing was tried";
            return;
        }
    }
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        Object object(lib);
        object.component->SetUserInterfaceLanguageCode(w(u"ru"));
        russian = object.errorText();
        object.component->SetUserInterfaceLanguageCode(w(u"en"));
        english = object.errorText();
        ASSERT_NE(russian, english);
    }

    Library lib;
    std::string russian;
    std::string english;
};

TEST_F(AllocationFailure, LanguageCodeThatCannotBeCopiedLeavesThePreviousOne) {
    atEveryAllocation(
        lib, [](Object& o) { o.component->SetUserInterfaceLanguageCode(w(u"ru")); },
        // Long enough to need a block of its own; unknown, so it means English.
        [](Object& o) { o.component->SetUserInterfaceLanguageCode(w(u"en-GB-oxendict-x-till")); },
        [&](Object& o, bool failed) { EXPECT_EQ(o.errorText(), failed ? russian : english); });
}

TEST_F(AllocationFailure, LocaleThatCannotBeTakenLeavesTheLanguageAndTheProcessLocale) {
    // A name the runtime accepts and reports back in full: long enough that
    // every copy of it needs memory.
    const std::u16string composite =
        u"LC_CTYPE=C.UTF-8;LC_NUMERIC=C;LC_TIME=C;LC_COLLATE=C;LC_MONETARY=C;LC_MESSAGES=C;"
        u"LC_PAPER=C;LC_NAME=C;LC_ADDRESS=C;LC_TELEPHONE=C;LC_MEASUREMENT=C;LC_IDENTIFICATION=C";
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    atEveryAllocation(
        lib, [](Object& o) { o.component->SetUserInterfaceLanguageCode(w(u"ru")); },
        [&](Object& o) { o.component->SetLocale(w(composite.c_str())); },
        [&](Object& o, bool failed) {
            EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), processLocale);
            EXPECT_EQ(o.errorText(), failed ? russian : english);
        });
}

TEST_F(AllocationFailure, ExtensionNameIsRefusedWithoutMemory) {
    WCHAR_T* name = nullptr;
    bool answered = false;
    atEveryAllocation(
        lib, [&](Object&) { name = nullptr; },
        [&](Object& o) { answered = o.component->RegisterExtensionAs(&name); },
        [&](Object& o, bool failed) {
            EXPECT_EQ(answered, !failed);
            if (answered) EXPECT_EQ(takeText(o.memory, name), u"KorvanePOS");
        });
}

TEST_F(AllocationFailure, MethodCallAnswersFalse) {
    bool answered = false;
    std::optional<Values> params;
    atEveryAllocation(
        lib,
        [&](Object& o) {
            params.reset();
            params.emplace(o.memory);
            params->empty();
        },
        [&](Object& o) { answered = o.call(u"GetLastError", *params); },
        [&](Object&, bool failed) {
            EXPECT_EQ(answered, !failed);
            params.reset();
        });
}

TEST_F(AllocationFailure, ObjectThatCannotBeBuiltIsNotHandedOut) {
    for (long after = 0;; ++after) {
        ASSERT_LT(after, 100000) << "the object was never built";
        IComponentBase* component = nullptr;
        int32_t created = 0;
        {
            Exhaustion exhaustion(after);
            created = lib.getClassObject(w(u"KorvanePOS"), &component);
        }
        if (struck) {
            ASSERT_EQ(created, 0) << after;
            ASSERT_EQ(component, nullptr) << after;
            continue;
        }
        EXPECT_GT(after, 0) << "no allocation failed: nothing was tried";
        EXPECT_NE(created, 0);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(lib.destroyObject(&component), 0);
        return;
    }
}

}  // namespace

// A component library for tests: every object it makes follows the script
// the test writes into the library's FakeAddIn record and logs each call the
// platform makes into it. The test reaches the record through the export
// FakeAddInControl of the same loaded library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "NativeAPI/sdk/ComponentBase.h"

struct FakeMethod {
    std::u16string names[2];
    int32_t paramCount = 0;
    bool hasReturn = false;
    // Defaults by parameter index: each writes its value.
    std::map<int32_t, std::function<void(tVariant&)>> defaults;
    // The call; the default answers true and leaves the values alone.
    std::function<bool(tVariant* result, tVariant* params, int32_t count)> body;
};

struct FakeProperty {
    std::u16string names[2];
    bool readable = true;
    bool writable = true;
    std::function<bool(tVariant& value)> get;
    std::function<bool(tVariant& value)> set;
};

struct FakeAddIn {
    // What GetClassNames answers (the FAKE_BARE form has no GetClassNames).
    std::u16string classNames = u"Fake";
    // GetClassObject makes an object only for this name.
    std::u16string acceptedClass = u"Fake";
    int32_t capabilities = 3;
    bool initAnswer = true;
    // When set, answers Init in place of initAnswer.
    std::function<bool()> init;
    bool memManagerAnswer = true;
    int32_t info = 2100;
    std::u16string extensionName = u"FakeExt";
    bool registerAnswer = true;
    std::vector<FakeMethod> methods;
    std::vector<FakeProperty> properties;

    // Every call into the library and its objects, in order, as text.
    std::vector<std::string> calls;
    // What the last object was given.
    IAddInDefBase* connection = nullptr;
    IMemoryManager* memory = nullptr;
    std::u16string locale;
    std::u16string languageCode;
    // Objects not destroyed yet.
    std::vector<IComponentBase*> objects;

    // Back to the defaults; objects still alive stay listed.
    void reset() {
        std::vector<IComponentBase*> alive = std::move(objects);
        *this = FakeAddIn();
        objects = std::move(alive);
    }
    // Ends the objects a platform left behind.
    void destroyLeftovers() {
        while (!objects.empty())
            delete objects.back();
    }
    // Hands a text to the platform as a component does: in a block from
    // its memory manager. Null without one.
    WCHAR_T* platformText(const std::u16string& text) {
        void* block = nullptr;
        if (memory == nullptr || !memory->AllocMemory(&block, static_cast<uint32_t>((text.size() + 1) * 2)))
            return nullptr;
        auto* out = static_cast<WCHAR_T*>(block);
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<WCHAR_T>(text[i]);
        out[text.size()] = 0;
        return out;
    }
};

extern "C" FakeAddIn* FakeAddInControl();

// In-process tests of component sites, their adapters and the service that
// makes them, against the scriptable test component library. The complete
// test library lies beside the test program under the add-in library's file
// name, so the service loads it as the host loads the real one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "TestJson.h"
#include "TextConversion.h"
#include "fake/FakeAddIn.h"

class ScriptableClassBase;
class AddInSite;

// One form of the test library, kept loaded by the test so its script and
// call log live across the host's own loads and unloads.
class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& fileName);
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    FakeAddIn& operator*() const { return *control_; }
    FakeAddIn* operator->() const { return control_; }
    const WideString& path() const { return path_; }

private:
    WideString path_;
    void* handle_ = nullptr;
    FakeAddIn* control_ = nullptr;
};

class ComponentTest : public ::testing::Test {
protected:
    ComponentTest();
    ~ComponentTest() override;

    // A site made and attached as the service makes one.
    AddInSite& attachedSite(const FakeLibrary& library, const std::u16string& className = u"Fake",
                            bool askInfo = true, const std::u16string& locale = u"xx_XX",
                            const std::u16string& language = u"ru");
    // Hands the object a request (JSON text) and answers every message
    // that came out of it, in order.
    std::vector<Json::Value> request(ScriptableClassBase& object, const std::string& text);
    // A callMethod request; `params` is the JSON text of the array.
    std::vector<Json::Value> call(ScriptableClassBase& object, const std::string& method,
                                  const std::string& params);
    // The one reply of a call that sent nothing else.
    Json::Value reply(ScriptableClassBase& object, const std::string& method,
                      const std::string& params);

    // Log lines written during the test.
    std::vector<std::string> logLines();

    // The complete library, under the add-in library's name; one without
    // SetPlatformCapabilities, DestroyObject and GetClassNames; one without
    // GetClassObject. Declared before anything that may hold their objects.
    FakeLibrary fake_;
    FakeLibrary bare_;
    FakeLibrary noObject_;

private:
    // Every object made during the test is released after it.
    uint32_t firstId_ = 0;
    std::string logPath_;
};

// A one-method script: `paramCount` parameters, with or without a return
// value, the body given.
FakeMethod fakeMethod(const std::u16string& name, int32_t paramCount, bool hasReturn,
                      std::function<bool(tVariant*, tVariant*, int32_t)> body = nullptr);

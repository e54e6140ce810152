// The service loading an add-in library that does not export GetClassNames.
// This program's folder holds the test library built without that export
// under the add-in library's file name, so the service loads it as the host
// loads the real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "AddInServiceEx.h"
#include "AddInSite.h"
#include "ComponentFixture.h"
#include "FrameCapture.h"
#include "ObjectRegistry.h"
#include "Platform.h"

namespace {

class BareAddIn : public ::testing::Test {
protected:
    BareAddIn() : library_(platform::kAddInLibraryName), service_(makeObject<AddInServiceEx>()) {
        FrameCapture::instance().take();
        utf16ToUtf8(library_.path(), path_);
    }

    // The service and every site it made go before the library does.
    ~BareAddIn() override {
        const uint32_t end = makeObject<AddInSite>(WideString(), WideString()).id() + 1;
        for (uint32_t id = service_.id(); id != end; ++id)
            ObjectRegistry::instance().erase(id);
        FrameCapture::instance().take();
    }

    std::vector<Json::Value> loadAddIn(const std::string& location) {
        service_.handleRequest(json(R"({"type":2,"method":"loadAddIn","params":[")" + location + R"(","N"]})"));
        std::vector<Json::Value> messages;
        for (const std::string& frame : FrameCapture::instance().take())
            messages.push_back(json(frame));
        return messages;
    }

    std::vector<std::string> classObjectCalls() const {
        std::vector<std::string> found;
        for (const std::string& call : library_->calls)
            if (call.rfind("GetClassObject", 0) == 0)
                found.push_back(call);
        return found;
    }

    FakeLibrary library_;
    AddInServiceEx& service_;
    std::string path_;
};

TEST_F(BareAddIn, ItsPathIsTheOneClassName) {
    // The library makes an object for its own path and for nothing else.
    library_->acceptedClass = std::u16string(library_.path().begin(), library_.path().end());

    const std::vector<Json::Value> messages = loadAddIn("L");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["method"], "registerClassName");
    EXPECT_EQ(messages[0]["params"], json(R"(["L.FakeExt"])"));
    EXPECT_EQ(messages[1]["retVal"], json(R"({"retVal":true,"classes_name":["L.FakeExt"]})"));
    EXPECT_EQ(classObjectCalls(), std::vector<std::string>{"GetClassObject " + path_});

    // Instances after the first are made for the same class: the path.
    for (int instance = 0; instance < 2; ++instance) {
        service_.handleRequest(json(R"({"type":2,"method":"createInstance","params":["L.FakeExt"]})"));
        const std::vector<std::string> frames = FrameCapture::instance().take();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(json(frames[0])["retVal"]["AddnInfo"]["AutoFill"], true) << instance;
    }
    EXPECT_EQ(classObjectCalls(), std::vector<std::string>(2, "GetClassObject " + path_));
}

} // namespace

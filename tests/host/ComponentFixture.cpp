/*
 * Builds the fixture shared by the component tests. FakeLibrary loads one form of the test library
 * from the test program's folder, fetches its FakeAddInControl object, resets it, and unloads it
 * when destroyed. ComponentTest loads three such forms, notes the identifier the test's first
 * object will take, and opens a temporary site log. On teardown it erases every registry object
 * made since then and removes the log. The request helpers clear FrameCapture, hand JSON to an
 * object, and parse each frame it sent.
 */
#include "ComponentFixture.h"

#include <dlfcn.h>

#include <memory>
#include <sstream>

#include <json/json.h>

#include "AddInSite.h"
#include "FrameCapture.h"
#include "MsgWriter.h"
#include "ObjectRegistry.h"
#include "Platform.h"

namespace {

// The identifier the next object will take: one made and let go at once.
uint32_t nextObjectId() {
    // The identifier is learned by making a throwaway site and erasing it at once; the next object
    // is taken to get this identifier plus one.
    const uint32_t id = makeObject<AddInSite>(WideString(), WideString()).id();
    ObjectRegistry::instance().erase(id);
    return id + 1;
}

} // namespace

FakeLibrary::FakeLibrary(const std::string& fileName) {
    const std::optional<WideString> folder = platform::hostFolder();
    if (!folder)
        throw std::runtime_error("no folder of the test program");
    path_ = *folder;
    cStringToUtf16(fileName.c_str(), path_, true);
    std::string narrow;
    utf16ToUtf8(path_, narrow);
    // RTLD_NOW resolves every symbol while loading, so a missing one fails here. RTLD_LOCAL keeps
    // this form's symbols away from the other two forms loaded next to it.
    handle_ = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load " + narrow + ": " + dlerror());
    const auto control = reinterpret_cast<FakeAddIn* (*)()>(dlsym(handle_, "FakeAddInControl"));
    if (control == nullptr)
        throw std::runtime_error("no FakeAddInControl in " + narrow);
    control_ = control();
    // The test starts from an empty script and call log.
    control_->reset();
}

FakeLibrary::~FakeLibrary() {
    // Objects the host did not destroy are destroyed first, while the library's code is still
    // loaded.
    control_->destroyLeftovers();
    control_->reset();
    dlclose(handle_);
}

ComponentTest::ComponentTest()
    : fake_(platform::kAddInLibraryName), bare_("fake-bare.so"), noObject_("fake-noobject.so") {
    // Frames left by earlier work are thrown away, so only this test's frames are seen.
    FrameCapture::instance().take();
    firstId_ = nextObjectId();
    logPath_ = makeTempFile("korvane-site-log");
    MsgWriter::instance()->openLog(logPath_);
}

ComponentTest::~ComponentTest() {
    // Erases identifiers in creation order up to the next free one. The libraries are members, so
    // they are destroyed after this body, once their components are gone.
    const uint32_t end = nextObjectId();
    for (uint32_t id = firstId_; id != end; ++id)
        ObjectRegistry::instance().erase(id);
    FrameCapture::instance().take();
    // Logging stops: the log file goes.
    MsgWriter::instance()->openLog("/nonexistent/korvane-site-log");
    std::remove(logPath_.c_str());
}

AddInSite& ComponentTest::attachedSite(const FakeLibrary& library, const std::u16string& className,
                                       bool askInfo, const std::u16string& locale,
                                       const std::u16string& language) {
    AddInSite& site = makeObject<AddInSite>(WideString(locale.begin(), locale.end()),
                                            WideString(language.begin(), language.end()));
    site.attachComponent(WideString(className.begin(), className.end()), askInfo, library.path());
    return site;
}

std::vector<Json::Value> ComponentTest::request(ScriptableClassBase& object, const std::string& text) {
    // Clears the capture first, so the answer holds only this request's frames.
    FrameCapture::instance().take();
    object.handleRequest(json(text));
    std::vector<Json::Value> messages;
    for (const std::string& frame : FrameCapture::instance().take())
        messages.push_back(json(frame));
    return messages;
}

std::vector<Json::Value> ComponentTest::call(ScriptableClassBase& object, const std::string& method,
                                             const std::string& params) {
    return request(object, R"({"type":2,"method":")" + method + R"(","params":)" + params + "}");
}

Json::Value ComponentTest::reply(ScriptableClassBase& object, const std::string& method,
                                 const std::string& params) {
    const std::vector<Json::Value> messages = call(object, method, params);
    EXPECT_EQ(messages.size(), 1u) << method << " " << params;
    // On a count other than one the failure is recorded. With no message at all a null value is
    // answered, so callers can still index it.
    return messages.empty() ? Json::Value() : messages.back();
}

std::vector<std::string> ComponentTest::logLines() {
    std::vector<std::string> lines;
    std::istringstream text(readFile(logPath_));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

FakeMethod fakeMethod(const std::u16string& name, int32_t paramCount, bool hasReturn,
                      std::function<bool(tVariant*, tVariant*, int32_t)> body) {
    FakeMethod method;
    // The second name is the first plus "Ru", so "Pay" also answers to "PayRu".
    method.names[0] = name;
    method.names[1] = name + u"Ru";
    method.paramCount = paramCount;
    method.hasReturn = hasReturn;
    method.body = std::move(body);
    return method;
}

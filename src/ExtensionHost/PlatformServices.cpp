// The services the host offers a component as its platform: callbacks that
// go on to the browser as platformCallback messages of the component's site,
// the memory manager, message boxes and what the host knows of the browser.
#include <limits>

#include "AdapterNative.h"
#include "AddInSite.h"
#include "HostHeap.h"
#include "HostState.h"
#include "ValueConversion.h"

namespace {

// The web client, in the platform's list of application kinds.
constexpr int32_t kWebClient = 2;

WideString textOf(const WCHAR_T* text) { return text != nullptr ? WideString(text) : WideString(); }

// Runs a callback's work. Nothing may be thrown back into the component: a
// text it cannot convert (not UTF-16) or a failed allocation gives the
// callback's failure answer instead.
template <class Result, class Work>
Result answered(Result failure, Work&& work) {
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

} // namespace

bool AdapterNative::AddError(unsigned short code, const WCHAR_T* source,
                             const WCHAR_T* description, int32_t status) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        return site_->addError(code, textOf(source), textOf(description), status);
    });
}

bool AdapterNative::Read(WCHAR_T* name, tVariant* value, int32_t* errorCode, WCHAR_T**) {
    if (errorCode != nullptr)
        *errorCode = 0;
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        site_->readValue(textOf(name));
        // The browser's answer is never waited for: the value reads as null.
        if (value != nullptr)
            jsonToValue(Json::Value(), *value);
        return true;
    });
}

bool AdapterNative::Write(WCHAR_T* name, tVariant* value) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        Json::Value json;
        if (value != nullptr)
            valueToJson(*value, json);
        return site_->writeValue(textOf(name), json);
    });
}

bool AdapterNative::RegisterProfileAs(WCHAR_T* profileName) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] { return site_->registerProfileAs(textOf(profileName)); });
}

bool AdapterNative::SetEventBufferDepth(int32_t depth) {
    if (site_ == nullptr)
        return false;
    site_->setEventBufferDepth(depth);
    return true;
}

int32_t AdapterNative::GetEventBufferDepth() {
    return site_ != nullptr ? site_->eventBufferDepth() : 0;
}

bool AdapterNative::ExternalEvent(WCHAR_T* source, WCHAR_T* message, WCHAR_T* data) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        return site_->externalEvent(textOf(source), textOf(message), textOf(data));
    });
}

// The host keeps no event buffer: events leave at once.
void AdapterNative::CleanEventBuffer() {}

bool AdapterNative::SetStatusLine(WCHAR_T* text) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] { return site_->setStatusLine(textOf(text)); });
}

void AdapterNative::ResetStatusLine() {
    if (site_ == nullptr)
        return;
    answered(false, [&] {
        site_->resetStatusLine();
        return true;
    });
}

IInterface* AdapterNative::GetInterface(int32_t kind) {
    switch (kind) {
    case eIMsgBox:
        return static_cast<IMsgBoxN*>(this);
    case eIPlatformInfo:
        return static_cast<IPlatformInfoN*>(this);
    case eIAttachedInfo:
        return static_cast<IAttachedInfoN*>(this);
    default:
        return nullptr;
    }
}

bool AdapterNative::AllocMemory(void** block, uint32_t size) {
    if (block == nullptr)
        return false;
    // Two zero bytes beyond what was asked for end any text the component
    // writes into the block.
    if (size > std::numeric_limits<uint32_t>::max() - 2) {
        *block = nullptr;
        return false;
    }
    *block = allocateBlock(static_cast<std::size_t>(size) + 2);
    return *block != nullptr;
}

void AdapterNative::FreeMemory(void** block) {
    if (block != nullptr)
        releaseBlock(*block);
}

const PlatformDescription* AdapterNative::GetPlatformInfo() {
    if (site_ == nullptr)
        return nullptr;
    return answered<const PlatformDescription*>(nullptr, [&] {
        const HostState& state = hostState();
        WideString version;
        WideString userAgent;
        utf8ToUtf16(state.browserVersion, version);
        utf8ToUtf16(state.browserUserAgent, userAgent);
        appVersion_.swap(version);
        userAgent_.swap(userAgent);
        platformDescription_.AppVersion = appVersion_.c_str();
        platformDescription_.UserAgentInformation = userAgent_.c_str();
        platformDescription_.Application = kWebClient;
        return &platformDescription_;
    });
}

bool AdapterNative::Confirm(const WCHAR_T* question, tVariant* answer) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        const bool yes = platform::confirmBox(textOf(question), hostState().browserWindowClass);
        if (answer != nullptr)
            jsonToValue(Json::Value(yes), *answer);
        return true;
    });
}

bool AdapterNative::Alert(const WCHAR_T* text) {
    if (site_ == nullptr)
        return false;
    return answered(false, [&] {
        platform::alertBox(textOf(text), hostState().browserWindowClass);
        return true;
    });
}

int32_t AdapterNative::GetAttachMode() { return 0; }

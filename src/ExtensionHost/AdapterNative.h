// The platform side of one component instance: it owns the component
// library and the component object, answers the site's questions by calling
// the component by slot, and offers the component the platform's services.
// Every callback the component makes arrives here, on the host's thread,
// while the host is inside one of its own calls into the component; none of
// them lets an exception out into the component.
#pragma once

#include <cstdint>

#include "IAdapterContext.h"
#include "NativeAPI/sdk/AddInDefBase.h"
#include "NativeAPI/sdk/ComponentBase.h"
#include "NativeAPI/sdk/IMemoryManager.h"
#include "Platform.h"

class AdapterNative final : public IAddInDefBaseEx,
                            public IMemoryManager,
                            public IAdapterContext,
                            public IPlatformInfoN,
                            public IMsgBoxN,
                            public IAttachedInfoN {
public:
    AdapterNative() = default;
    ~AdapterNative() override = default;
    AdapterNative(const AdapterNative&) = delete;
    AdapterNative& operator=(const AdapterNative&) = delete;

    // IAdapterContext
    void SetSite(AddInSite* site) override;
    void GetObject(const WideString& className, const WideString& libraryPath) override;
    bool HasObject() override;
    void SetLocaleName(const WideString& locale) override;
    void SetLanguageCode(const WideString& code) override;
    int32_t GetInfo() override;
    void RegisterExtensionAs(WideString& name) override;
    void Unload() override;
    void ReleaseAdapter() override;
    int32_t GetNProps() override;
    void GetPropName(int32_t index, int32_t alias, WideString& name) override;
    bool IsPropReadable(int32_t index) override;
    bool IsPropWritable(int32_t index) override;
    int32_t FindProp(const WideString& name) override;
    int32_t GetNMethods() override;
    void GetMethodName(int32_t index, int32_t alias, WideString& name) override;
    int32_t GetNParams(int32_t method) override;
    bool GetParamDefValue(int32_t method, int32_t param, Json::Value& value) override;
    bool HasRetVal(int32_t method) override;
    int32_t FindMethod(const WideString& name) override;
    void ReadPropertyAsJson(const WideString& name, Json::Value& value) override;
    void WritePropertyFromJson(const WideString& name, const Json::Value& value) override;
    void CallMethodWithJson(const WideString& name, Json::Value& arguments,
                            Json::Value& result) override;

    // IAddInDefBaseEx
    bool AddError(unsigned short code, const WCHAR_T* source, const WCHAR_T* description,
                  int32_t status) override;
    bool Read(WCHAR_T* name, tVariant* value, int32_t* errorCode,
              WCHAR_T** errorDescription) override;
    bool Write(WCHAR_T* name, tVariant* value) override;
    bool RegisterProfileAs(WCHAR_T* profileName) override;
    bool SetEventBufferDepth(int32_t depth) override;
    int32_t GetEventBufferDepth() override;
    bool ExternalEvent(WCHAR_T* source, WCHAR_T* message, WCHAR_T* data) override;
    void CleanEventBuffer() override;
    bool SetStatusLine(WCHAR_T* text) override;
    void ResetStatusLine() override;
    IInterface* GetInterface(int32_t kind) override;

    // IMemoryManager: blocks of size + 2 zero bytes from the host heap.
    bool AllocMemory(void** block, uint32_t size) override;
    void FreeMemory(void** block) override;

    // IPlatformInfoN: the last hello's texts; valid until the next call.
    const PlatformDescription* GetPlatformInfo() override;
    // IMsgBoxN
    bool Confirm(const WCHAR_T* question, tVariant* answer) override;
    bool Alert(const WCHAR_T* text) override;
    // IAttachedInfoN
    int32_t GetAttachMode() override;

private:
    // Copies a text the component handed out and gives its block back.
    WideString takeComponentText(const WCHAR_T* text);

    AddInSite* site_ = nullptr;
    platform::ModuleHandle module_ = nullptr;
    WideString className_;
    IComponentBase* component_ = nullptr;
    WideString appVersion_;
    WideString userAgent_;
    WideString localeName_;
    WideString languageCode_;
    PlatformDescription platformDescription_{};
};

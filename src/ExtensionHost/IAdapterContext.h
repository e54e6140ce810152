// What a component site asks of the adapter that holds its component: load
// and attach, describe, and carry property access and method calls as JSON.
// Names, texts and values cross as the host's own types; everything the
// component hands out is copied and given back to it here.
#pragma once

#include <cstdint>

#include <json/value.h>

#include "TextConversion.h"

class AddInSite;

class IAdapterContext {
public:
    virtual void SetSite(AddInSite* site) = 0;
    // Loads the library (once per adapter), creates the component of the
    // class and initialises it. No library, no export or no object leaves
    // the adapter without a component and raises nothing; a component that
    // refuses Init or setMemManager raises lib_exception.
    virtual void GetObject(const WideString& className, const WideString& libraryPath) = 0;
    virtual bool HasObject() = 0;
    virtual void SetLocaleName(const WideString& locale) = 0;
    virtual void SetLanguageCode(const WideString& code) = 0;
    virtual int32_t GetInfo() = 0;
    // Leaves the name alone when the component answers false.
    virtual void RegisterExtensionAs(WideString& name) = 0;
    // Ends the component and frees the library.
    virtual void Unload() = 0;
    // Unloads and destroys the adapter.
    virtual void ReleaseAdapter() = 0;

    virtual int32_t GetNProps() = 0;
    virtual void GetPropName(int32_t index, int32_t alias, WideString& name) = 0;
    virtual bool IsPropReadable(int32_t index) = 0;
    virtual bool IsPropWritable(int32_t index) = 0;
    virtual int32_t FindProp(const WideString& name) = 0;
    virtual int32_t GetNMethods() = 0;
    virtual void GetMethodName(int32_t index, int32_t alias, WideString& name) = 0;
    virtual int32_t GetNParams(int32_t method) = 0;
    // The component's answer; the default itself is converted into
    // `value` and released.
    virtual bool GetParamDefValue(int32_t method, int32_t param, Json::Value& value) = 0;
    virtual bool HasRetVal(int32_t method) = 0;
    virtual int32_t FindMethod(const WideString& name) = 0;

    virtual void ReadPropertyAsJson(const WideString& name, Json::Value& value) = 0;
    virtual void WritePropertyFromJson(const WideString& name, const Json::Value& value) = 0;
    // `arguments` comes back as the call left them, resized to the number
    // the caller passed.
    virtual void CallMethodWithJson(const WideString& name, Json::Value& arguments,
                                    Json::Value& result) = 0;

protected:
    // Adapters end through ReleaseAdapter only.
    ~IAdapterContext() = default;
};

// The platform's side of the Native API: the connection the component
// reports through, and the interfaces reached from it with GetInterface.
#pragma once

#include "types.h"

// Interfaces handed out by GetInterface have no slots of their own; their
// derived interfaces start at slot 0.
class IInterface {};

class IAddInDefBase {
public:
    virtual ~IAddInDefBase() {}
    virtual bool AddError(unsigned short code, const WCHAR_T* source,
                          const WCHAR_T* description, int32_t status) = 0;
    virtual bool Read(WCHAR_T* name, tVariant* value, int32_t* errorCode,
                      WCHAR_T** errorDescription) = 0;
    virtual bool Write(WCHAR_T* name, tVariant* value) = 0;
    virtual bool RegisterProfileAs(WCHAR_T* profileName) = 0;
    virtual bool SetEventBufferDepth(int32_t depth) = 0;
    virtual int32_t GetEventBufferDepth() = 0;
    virtual bool ExternalEvent(WCHAR_T* source, WCHAR_T* message,
                               WCHAR_T* data) = 0;
    virtual void CleanEventBuffer() = 0;
    virtual bool SetStatusLine(WCHAR_T* text) = 0;
    virtual void ResetStatusLine() = 0;
};

// Kinds accepted by IAddInDefBaseEx::GetInterface.
enum InterfaceKind : int32_t {
    eIMsgBox = 0,
    eIPlatformInfo = 1,
    eIAttachedInfo = 2,
};

class IAddInDefBaseEx : public IAddInDefBase {
public:
    virtual IInterface* GetInterface(int32_t kind) = 0;
};

class IMsgBoxN : public IInterface {
public:
    virtual bool Confirm(const WCHAR_T* question, tVariant* answer) = 0;
    virtual bool Alert(const WCHAR_T* text) = 0;
};

struct PlatformDescription {
    const WCHAR_T* AppVersion;
    const WCHAR_T* UserAgentInformation;
    int32_t Application;
};

class IPlatformInfoN : public IInterface {
public:
    virtual const PlatformDescription* GetPlatformInfo() = 0;
};

class IAttachedInfoN : public IInterface {
public:
    virtual int32_t GetAttachMode() = 0;
};

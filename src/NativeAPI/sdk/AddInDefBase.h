// The platform's side of the Native API: the connection the component
// reports through, and the interfaces reached from it with GetInterface.
#pragma once

#include "types.h"

// Interfaces handed out by GetInterface have no slots of their own; their
// derived interfaces start at slot 0.
#if defined(_WIN32)
// Microsoft's compiler places this empty base after the derived interface's
// table pointer, and a pointer to it is what GetInterface hands over; g++
// would place an empty base at offset 0. A member of no size makes g++ put
// it where the platform does, so the conversion back to the interface
// adjusts the pointer by the same amount on both sides.
class IInterface {
    char msvcBaseOffset_[0];
};
#else
class IInterface {};
#endif

class IAddInDefBase {
public:
#if defined(_WIN32)
    // IAddInDefBaseEx goes on with this table, so the destructor and the
    // body of this slot are declared there, after GetInterface.
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;
#else
    virtual ~IAddInDefBase() {}
#endif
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
#if defined(_WIN32)
protected:
    ~IAddInDefBase() = default;
#endif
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
#if defined(_WIN32)
    void* scalarDeletingDestructor(unsigned int flags) override {
        void* const self = this;
        if (flags & 1u)
            delete this;
        else
            this->~IAddInDefBaseEx();
        return self;
    }
    virtual ~IAddInDefBaseEx() {}
#endif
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

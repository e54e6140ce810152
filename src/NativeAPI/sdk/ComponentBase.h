// The component's side of the Native API: the four interfaces a platform
// calls on a component object by slot, and the library's five entry points.
#pragma once

#include "AddInDefBase.h"
#include "IMemoryManager.h"
#include "types.h"

class IInitDoneBase {
public:
    KORVANE_FIRST_SLOT_DESTRUCTOR(IInitDoneBase)
    virtual bool Init(IAddInDefBase* connection) = 0;
    virtual bool setMemManager(IMemoryManager* memoryManager) = 0;
    virtual int32_t GetInfo() = 0;
    virtual void Done() = 0;
    KORVANE_LAST_SLOT_DESTRUCTOR(IInitDoneBase)
};

class ILanguageExtenderBase {
public:
    KORVANE_FIRST_SLOT_DESTRUCTOR(ILanguageExtenderBase)
    virtual bool RegisterExtensionAs(WCHAR_T** extensionName) = 0;
    virtual int32_t GetNProps() = 0;
    virtual int32_t FindProp(const WCHAR_T* name) = 0;
    virtual const WCHAR_T* GetPropName(int32_t index, int32_t alias) = 0;
    virtual bool GetPropVal(int32_t index, tVariant* value) = 0;
    virtual bool SetPropVal(int32_t index, tVariant* value) = 0;
    virtual bool IsPropReadable(int32_t index) = 0;
    virtual bool IsPropWritable(int32_t index) = 0;
    virtual int32_t GetNMethods() = 0;
    virtual int32_t FindMethod(const WCHAR_T* name) = 0;
    virtual const WCHAR_T* GetMethodName(int32_t index, int32_t alias) = 0;
    virtual int32_t GetNParams(int32_t method) = 0;
    virtual bool GetParamDefValue(int32_t method, int32_t param,
                                  tVariant* value) = 0;
    virtual bool HasRetVal(int32_t method) = 0;
    virtual bool CallAsProc(int32_t method, tVariant* params,
                            int32_t count) = 0;
    virtual bool CallAsFunc(int32_t method, tVariant* result,
                            tVariant* params, int32_t count) = 0;
    KORVANE_LAST_SLOT_DESTRUCTOR(ILanguageExtenderBase)
};

class LocaleBase {
public:
    KORVANE_FIRST_SLOT_DESTRUCTOR(LocaleBase)
    virtual void SetLocale(const WCHAR_T* locale) = 0;
    KORVANE_LAST_SLOT_DESTRUCTOR(LocaleBase)
};

class UserLanguageBase {
public:
    KORVANE_FIRST_SLOT_DESTRUCTOR(UserLanguageBase)
    virtual void SetUserInterfaceLanguageCode(const WCHAR_T* code) = 0;
    KORVANE_LAST_SLOT_DESTRUCTOR(UserLanguageBase)
};

class IComponentBase : public IInitDoneBase,
                       public ILanguageExtenderBase,
                       public LocaleBase,
                       public UserLanguageBase {
public:
    virtual ~IComponentBase() {}
};

// Capability levels and attach types exchanged through the entry points.
enum AppCapabilities : int32_t {
    eAppCapabilitiesInvalid = -1,
    eAppCapabilities1 = 1,
    eAppCapabilities2 = 2,
    eAppCapabilities3 = 3,
};

// The entry points, as a platform looks them up by name.
extern "C" {
typedef int32_t (*GetClassObjectFn)(const WCHAR_T* name,
                                    IComponentBase** component);
typedef int32_t (*DestroyObjectFn)(IComponentBase** component);
typedef const WCHAR_T* (*GetClassNamesFn)();
typedef int32_t (*GetAttachTypeFn)();
typedef int32_t (*SetPlatformCapabilitiesFn)(int32_t level);
}

#if defined(_WIN32) && defined(__i386__)
#include <type_traits>
// 32-bit Windows passes `this` in ECX and the callee pops its arguments
// (thiscall), as the platform's compiler does. g++ does the same for member
// functions there; these checks keep it that way.
static_assert(std::is_same<decltype(&IInitDoneBase::scalarDeletingDestructor),
                           void* (__thiscall IInitDoneBase::*)(unsigned int)>::value,
              "interface members are thiscall");
static_assert(std::is_same<decltype(&ILanguageExtenderBase::CallAsFunc),
                           bool (__thiscall ILanguageExtenderBase::*)(
                               int32_t, tVariant*, tVariant*, int32_t)>::value,
              "interface members are thiscall");
static_assert(std::is_same<decltype(&IAddInDefBase::AddError),
                           bool (__thiscall IAddInDefBase::*)(
                               unsigned short, const WCHAR_T*, const WCHAR_T*, int32_t)>::value,
              "interface members are thiscall");
static_assert(std::is_same<decltype(&IMemoryManager::AllocMemory),
                           bool (__thiscall IMemoryManager::*)(void**, uint32_t)>::value,
              "interface members are thiscall");
#endif

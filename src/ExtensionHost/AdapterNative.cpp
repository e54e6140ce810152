#include "AdapterNative.h"

#include <algorithm>
#include <vector>

#include "HostErrors.h"
#include "MsgWriter.h"
#include "ValueConversion.h"

namespace {

// The level of the Native API this host offers.
constexpr int32_t kHostCapabilities = eAppCapabilities3;

template <class Function>
Function entryPoint(platform::ModuleHandle module, const char* name) {
    return reinterpret_cast<Function>(platform::moduleSymbol(module, name));
}

void logLine(const std::string& text) {
    if (const auto writer = MsgWriter::instance())
        writer->log(text);
}

// Values handed to the component for one call. Whatever they hold when the
// call is over is released, also blocks the component put in place of the
// host's, and also when the call ends in an error. The component may make
// one value of a call refer to another, so all values of one call belong to
// one set, released in one pass while every one of them is still there.
class CallValues {
public:
    explicit CallValues(std::size_t count) : values_(count) {}
    ~CallValues() {
        for (tVariant& value : values_)
            freeValue(value);
    }
    CallValues(const CallValues&) = delete;
    CallValues& operator=(const CallValues&) = delete;

    tVariant& operator[](std::size_t index) { return values_[index]; }

private:
    std::vector<tVariant> values_;
};

} // namespace

void AdapterNative::SetSite(AddInSite* site) { site_ = site; }

void AdapterNative::GetObject(const WideString& className, const WideString& libraryPath) {
    if (!className.empty())
        className_ = className;
    if (libraryPath.empty())
        return;
    if (module_ == nullptr)
        module_ = platform::loadModule(libraryPath);

    const auto getClassObject = entryPoint<GetClassObjectFn>(module_, "GetClassObject");
    if (getClassObject == nullptr) {
        logLine("Failed GetObject");
        platform::freeModule(module_);
        module_ = nullptr;
        return;
    }
    if (getClassObject(className_.c_str(), &component_) == 0)
        return;

    // A component that tells its level decides how it learns the language;
    // one that answers -1 does without a connection altogether.
    bool connect = true;
    bool userLanguage = false;
    if (const auto capabilities =
            entryPoint<SetPlatformCapabilitiesFn>(module_, "SetPlatformCapabilities")) {
        const int32_t level = capabilities(kHostCapabilities);
        connect = level != eAppCapabilitiesInvalid;
        userLanguage = level >= eAppCapabilities3;
    }
    if (connect) {
        IAddInDefBaseEx* connection = this;
        const bool connected = component_->Init(connection);
        if (userLanguage)
            component_->SetUserInterfaceLanguageCode(languageCode_.c_str());
        else
            component_->SetLocale(localeName_.c_str());
        if (!connected)
            throw lib_exception();
    }
    IMemoryManager* memory = this;
    if (!component_->setMemManager(memory))
        throw lib_exception();
}

bool AdapterNative::HasObject() { return component_ != nullptr; }

void AdapterNative::SetLocaleName(const WideString& locale) { localeName_ = locale; }

void AdapterNative::SetLanguageCode(const WideString& code) { languageCode_ = code; }

int32_t AdapterNative::GetInfo() { return component_ != nullptr ? component_->GetInfo() : 0; }

void AdapterNative::RegisterExtensionAs(WideString& name) {
    if (component_ == nullptr)
        return;
    WCHAR_T* extension = nullptr;
    if (component_->RegisterExtensionAs(&extension))
        name = takeComponentText(extension);
}

void AdapterNative::Unload() {
    if (module_ == nullptr)
        return;
    if (component_ != nullptr)
        component_->Done();
    const auto destroyObject = entryPoint<DestroyObjectFn>(module_, "DestroyObject");
    if (destroyObject == nullptr) {
        // Without the export the object cannot be ended, and its code must
        // stay loaded.
        component_ = nullptr;
        return;
    }
    destroyObject(&component_);
    component_ = nullptr;
    platform::freeModule(module_);
    module_ = nullptr;
}

void AdapterNative::ReleaseAdapter() {
    if (module_ != nullptr)
        Unload();
    delete this;
}

int32_t AdapterNative::GetNProps() { return component_ != nullptr ? component_->GetNProps() : 0; }

void AdapterNative::GetPropName(int32_t index, int32_t alias, WideString& name) {
    name = component_ != nullptr ? takeComponentText(component_->GetPropName(index, alias))
                                 : WideString();
}

bool AdapterNative::IsPropReadable(int32_t index) {
    return component_ != nullptr && component_->IsPropReadable(index);
}

bool AdapterNative::IsPropWritable(int32_t index) {
    return component_ != nullptr && component_->IsPropWritable(index);
}

int32_t AdapterNative::FindProp(const WideString& name) {
    return component_ != nullptr ? component_->FindProp(name.c_str()) : -1;
}

int32_t AdapterNative::GetNMethods() {
    return component_ != nullptr ? component_->GetNMethods() : 0;
}

void AdapterNative::GetMethodName(int32_t index, int32_t alias, WideString& name) {
    name = component_ != nullptr ? takeComponentText(component_->GetMethodName(index, alias))
                                 : WideString();
}

int32_t AdapterNative::GetNParams(int32_t method) {
    return component_ != nullptr ? component_->GetNParams(method) : 0;
}

bool AdapterNative::GetParamDefValue(int32_t method, int32_t param, Json::Value& value) {
    if (component_ == nullptr)
        return false;
    CallValues defaultValue(1);
    const bool has = component_->GetParamDefValue(method, param, &defaultValue[0]);
    valueToJson(defaultValue[0], value);
    return has;
}

bool AdapterNative::HasRetVal(int32_t method) {
    return component_ != nullptr && component_->HasRetVal(method);
}

int32_t AdapterNative::FindMethod(const WideString& name) {
    return component_ != nullptr ? component_->FindMethod(name.c_str()) : -1;
}

void AdapterNative::ReadPropertyAsJson(const WideString& name, Json::Value& value) {
    const int32_t index = FindProp(name);
    if (index == -1)
        throw lib_exception("Property not found");
    CallValues read(1);
    // A property that cannot be read comes back as the empty value.
    if (IsPropReadable(index) && !component_->GetPropVal(index, &read[0]))
        throw lib_exception("Property error");
    valueToJson(read[0], value);
}

void AdapterNative::WritePropertyFromJson(const WideString& name, const Json::Value& value) {
    CallValues written(1);
    jsonToValue(value, written[0]);
    const int32_t index = FindProp(name);
    if (index == -1)
        throw lib_exception("Property not found");
    // A property that cannot be written is passed over.
    if (IsPropWritable(index) && !component_->SetPropVal(index, &written[0]))
        throw lib_exception("Property error");
}

void AdapterNative::CallMethodWithJson(const WideString& name, Json::Value& arguments,
                                       Json::Value& result) {
    const int32_t index = FindMethod(name);
    if (index == -1)
        throw lib_exception("Method not found");
    const bool hasReturn = HasRetVal(index);
    const int32_t declared = GetNParams(index);
    const std::size_t count = declared > 0 ? static_cast<std::size_t>(declared) : 0;
    // The return value first, then the parameters.
    CallValues values(1 + count);
    tVariant& returned = values[0];
    tVariant* const params = count > 0 ? &values[1] : nullptr;

    const std::size_t passed = arguments.isArray() ? arguments.size() : 0;
    jsonArrayToValues(arguments, params, std::min(passed, count));
    // Parameters the caller left out take the method's defaults; one
    // without a default stays empty.
    for (std::size_t param = passed; param < count; ++param)
        component_->GetParamDefValue(index, static_cast<int32_t>(param), &params[param]);

    const int32_t n = static_cast<int32_t>(count);
    bool called = false;
    if (hasReturn) {
        called = component_->CallAsFunc(index, &returned, params, n);
        valueToJson(returned, result);
    } else {
        called = component_->CallAsProc(index, params, n);
    }

    if (count > 0) {
        valuesToJsonArray(params, count, arguments);
        arguments.resize(static_cast<Json::ArrayIndex>(passed));
    }
    if (!called)
        throw lib_exception("Failed calling method");
}

WideString AdapterNative::takeComponentText(const WCHAR_T* text) {
    if (text == nullptr)
        return WideString();
    WideString copy(text);
    void* block = const_cast<WCHAR_T*>(text);
    FreeMemory(&block);
    return copy;
}

// The scriptable test component library. Built in three forms: complete,
// without SetPlatformCapabilities, DestroyObject and GetClassNames
// (FAKE_BARE), and without GetClassObject (FAKE_NO_CLASS_OBJECT). The
// complete form can come with a script of its own (FAKE_PLATFORM_PROBE,
// FAKE_VARIANT_REFERENCES).
#include "FakeAddIn.h"

#include <algorithm>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeAddIn control;

#if defined(FAKE_PLATFORM_PROBE)
// For the host program itself, where no test can write the script: the
// component asks its platform about itself. "PlatformInfo" fills its three
// parameters with the application version, the user agent and the
// application kind; "Alert" shows its one text parameter as a note.
void setText(tVariant& value, const WCHAR_T* text) {
    if (value.vt == VTYPE_PWSTR && control.memory != nullptr)
        control.memory->FreeMemory(reinterpret_cast<void**>(&value.pwstrVal));
    const std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
    value.vt = VTYPE_PWSTR;
    value.pwstrVal = control.platformText(copy);
    value.wstrLen = static_cast<uint32_t>(copy.size());
}

IInterface* platformInterface(int32_t kind) {
    auto* platform = static_cast<IAddInDefBaseEx*>(control.connection);
    return platform != nullptr ? platform->GetInterface(kind) : nullptr;
}

const bool probeScripted = [] {
    FakeMethod info;
    info.names[0] = u"PlatformInfo";
    info.names[1] = u"ИнформацияОПлатформе";
    info.paramCount = 3;
    info.body = [](tVariant*, tVariant* params, int32_t) {
        auto* platform = static_cast<IPlatformInfoN*>(platformInterface(eIPlatformInfo));
        const PlatformDescription* description = platform != nullptr ? platform->GetPlatformInfo() : nullptr;
        if (description == nullptr)
            return false;
        setText(params[0], description->AppVersion);
        setText(params[1], description->UserAgentInformation);
        params[2].vt = VTYPE_I4;
        params[2].lVal = description->Application;
        return true;
    };
    FakeMethod alert;
    alert.names[0] = u"Alert";
    alert.names[1] = u"Предупреждение";
    alert.paramCount = 1;
    alert.body = [](tVariant*, tVariant* params, int32_t) {
        auto* boxes = static_cast<IMsgBoxN*>(platformInterface(eIMsgBox));
        return boxes != nullptr && params[0].vt == VTYPE_PWSTR && boxes->Alert(params[0].pwstrVal);
    };
    control.methods = {info, alert};
    return true;
}();
#endif

#if defined(FAKE_VARIANT_REFERENCES)
// For the fuzz target of the host's requests: a component that answers with
// references (type 12) among its return slot and parameters, as the
// browser's arguments choose. It calls itself "KorvanePOS", as the add-in
// library does, so the target's prologue finds it under the same key.
// "Refer" (a function of four parameters) reads its first parameter as a
// text of pairs of slot names, "r" for the return slot and "0" to "3" for
// the parameters; each pair "XY" makes slot X a reference to slot Y, in
// order. So "r1" points the return slot at parameter 1, "12" parameter 1
// at parameter 2, "11" parameter 1 at itself and "1221" makes a cycle.
// Other characters, and slots the call does not have, are passed over. A
// slot's own text or bytes go back to the platform before it becomes a
// reference, as a component gives back what it replaces.
tVariant* referenceSlot(char16_t name, tVariant* result, tVariant* params, int32_t count) {
    if (name == u'r')
        return result;
    if (name >= u'0' && name <= u'9' && name - u'0' < count)
        return &params[name - u'0'];
    return nullptr;
}

void giveBack(tVariant& value) {
    void* block = nullptr;
    switch (value.vt) {
    case VTYPE_PWSTR:
        block = value.pwstrVal;
        break;
    case VTYPE_PSTR:
        block = value.pstrVal;
        break;
    case VTYPE_BLOB:
        block = value.pblobVal;
        break;
    default:
        return;
    }
    if (block != nullptr && control.memory != nullptr)
        control.memory->FreeMemory(&block);
}

const bool referencesScripted = [] {
    FakeMethod refer;
    refer.names[0] = u"Refer";
    refer.names[1] = u"Сослаться";
    refer.paramCount = 4;
    refer.hasReturn = true;
    refer.body = [](tVariant* result, tVariant* params, int32_t count) {
        if (count < 1 || params[0].vt != VTYPE_PWSTR || params[0].pwstrVal == nullptr)
            return true;
        const std::u16string plan(params[0].pwstrVal, params[0].wstrLen);
        for (std::size_t i = 0; i + 1 < plan.size(); i += 2) {
            tVariant* from = referenceSlot(plan[i], result, params, count);
            tVariant* to = referenceSlot(plan[i + 1], result, params, count);
            if (from == nullptr || to == nullptr)
                continue;
            giveBack(*from);
            from->vt = VTYPE_VARIANT;
            from->pvarVal = to;
        }
        return true;
    };
    control.methods = {refer};
    control.extensionName = u"KorvanePOS";
    return true;
}();
#endif

std::string narrow(const WCHAR_T* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

void log(const std::string& call) {
#if defined(FAKE_VARIANT_REFERENCES)
    // A fuzzing run makes millions of calls and reads none of them back.
    (void)call;
#else
    control.calls.push_back(call);
#endif
}

std::string n(int32_t value) { return std::to_string(value); }

int32_t findName(const std::u16string (&names)[2], const WCHAR_T* name) {
    const std::u16string wanted = name != nullptr ? std::u16string(name) : std::u16string();
    return names[0] == wanted || names[1] == wanted ? 0 : -1;
}

class FakeObject final : public IComponentBase {
public:
    FakeObject() { control.objects.push_back(this); }
    ~FakeObject() override {
        log("~FakeObject");
        auto& objects = control.objects;
        objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
    }

    bool Init(IAddInDefBase* connection) override {
        log("Init");
        control.connection = connection;
        return control.init ? control.init() : control.initAnswer;
    }
    bool setMemManager(IMemoryManager* memory) override {
        log("setMemManager");
        control.memory = memory;
        return control.memManagerAnswer;
    }
    int32_t GetInfo() override {
        log("GetInfo");
        return control.info;
    }
    void Done() override { log("Done"); }

    bool RegisterExtensionAs(WCHAR_T** name) override {
        log("RegisterExtensionAs");
        if (!control.registerAnswer)
            return false;
        *name = control.platformText(control.extensionName);
        return true;
    }
    int32_t GetNProps() override {
        log("GetNProps");
        return static_cast<int32_t>(control.properties.size());
    }
    int32_t FindProp(const WCHAR_T* name) override {
        log("FindProp " + narrow(name));
        for (std::size_t i = 0; i < control.properties.size(); ++i)
            if (findName(control.properties[i].names, name) == 0)
                return static_cast<int32_t>(i);
        return -1;
    }
    const WCHAR_T* GetPropName(int32_t index, int32_t alias) override {
        log("GetPropName " + n(index) + " " + n(alias));
        if (index < 0 || index >= static_cast<int32_t>(control.properties.size()))
            return nullptr;
        return control.platformText(control.properties[index].names[alias == 0 ? 0 : 1]);
    }
    bool GetPropVal(int32_t index, tVariant* value) override {
        log("GetPropVal " + n(index));
        const FakeProperty& property = control.properties.at(index);
        return property.get ? property.get(*value) : true;
    }
    bool SetPropVal(int32_t index, tVariant* value) override {
        log("SetPropVal " + n(index));
        const FakeProperty& property = control.properties.at(index);
        return property.set ? property.set(*value) : true;
    }
    bool IsPropReadable(int32_t index) override {
        log("IsPropReadable " + n(index));
        return control.properties.at(index).readable;
    }
    bool IsPropWritable(int32_t index) override {
        log("IsPropWritable " + n(index));
        return control.properties.at(index).writable;
    }
    int32_t GetNMethods() override {
        log("GetNMethods");
        return static_cast<int32_t>(control.methods.size());
    }
    int32_t FindMethod(const WCHAR_T* name) override {
        log("FindMethod " + narrow(name));
        for (std::size_t i = 0; i < control.methods.size(); ++i)
            if (findName(control.methods[i].names, name) == 0)
                return static_cast<int32_t>(i);
        return -1;
    }
    const WCHAR_T* GetMethodName(int32_t index, int32_t alias) override {
        log("GetMethodName " + n(index) + " " + n(alias));
        if (index < 0 || index >= static_cast<int32_t>(control.methods.size()))
            return nullptr;
        return control.platformText(control.methods[index].names[alias == 0 ? 0 : 1]);
    }
    int32_t GetNParams(int32_t method) override {
        log("GetNParams " + n(method));
        return control.methods.at(method).paramCount;
    }
    bool GetParamDefValue(int32_t method, int32_t param, tVariant* value) override {
        log("GetParamDefValue " + n(method) + " " + n(param));
        const auto& defaults = control.methods.at(method).defaults;
        const auto found = defaults.find(param);
        if (found == defaults.end())
            return false;
        found->second(*value);
        return true;
    }
    bool HasRetVal(int32_t method) override {
        log("HasRetVal " + n(method));
        return control.methods.at(method).hasReturn;
    }
    bool CallAsProc(int32_t method, tVariant* params, int32_t count) override {
        log("CallAsProc " + n(method) + " " + n(count));
        const FakeMethod& entry = control.methods.at(method);
        return entry.body ? entry.body(nullptr, params, count) : true;
    }
    bool CallAsFunc(int32_t method, tVariant* result, tVariant* params, int32_t count) override {
        log("CallAsFunc " + n(method) + " " + n(count));
        const FakeMethod& entry = control.methods.at(method);
        return entry.body ? entry.body(result, params, count) : true;
    }
    void SetLocale(const WCHAR_T* locale) override {
        log("SetLocale " + narrow(locale));
        control.locale = locale != nullptr ? locale : u"";
    }
    void SetUserInterfaceLanguageCode(const WCHAR_T* code) override {
        log("SetUserInterfaceLanguageCode " + narrow(code));
        control.languageCode = code != nullptr ? code : u"";
    }
};

} // namespace

FAKE_EXPORT FakeAddIn* FakeAddInControl() { return &control; }

#if !defined(FAKE_NO_CLASS_OBJECT)
FAKE_EXPORT int32_t GetClassObject(const WCHAR_T* name, IComponentBase** component) {
    log("GetClassObject " + narrow(name));
    if (*component != nullptr || name == nullptr || control.acceptedClass != name)
        return 0;
    *component = new FakeObject();
    return 1;
}
#endif

#if !defined(FAKE_BARE)
FAKE_EXPORT int32_t DestroyObject(IComponentBase** component) {
    log("DestroyObject");
    if (*component == nullptr)
        return -1;
    delete *component;
    *component = nullptr;
    return 0;
}

FAKE_EXPORT const WCHAR_T* GetClassNames() {
    log("GetClassNames");
    return reinterpret_cast<const WCHAR_T*>(control.classNames.c_str());
}

FAKE_EXPORT int32_t SetPlatformCapabilities(int32_t level) {
    log("SetPlatformCapabilities " + n(level));
    return control.capabilities;
}
#endif

#include "Component.h"

#include <clocale>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <variant>

#include "BlockSize.h"
#include "TextConversion.h"

namespace {

template <class Table>
bool inRange(const Table& table, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < table.size();
}

bool sameName(const WCHAR_T* name, const std::u16string& candidate) {
    for (size_t i = 0; i < candidate.size(); ++i)
        if (name[i] != static_cast<WCHAR_T>(candidate[i])) return false;
    return name[candidate.size()] == 0;
}

template <class Table>
int32_t findByName(const Table& table, const WCHAR_T* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (sameName(name, table[i].englishName) ||
            sameName(name, table[i].russianName))
            return static_cast<int32_t>(i);
    return -1;
}

void releaseBlock(IMemoryManager* memory, tVariant& value) {
    void* block = nullptr;
    switch (value.vt) {
        case VTYPE_PWSTR: block = value.pwstrVal; break;
        case VTYPE_PSTR: block = value.pstrVal; break;
        case VTYPE_BLOB: block = value.pblobVal; break;
        default: return;
    }
    if (block == nullptr) return;
    if (memory != nullptr) memory->FreeMemory(&block);
    value.pwstrVal = nullptr;
    value.vt = VTYPE_EMPTY;
}

}  // namespace

bool Component::Init(IAddInDefBase* platformConnection) noexcept {
    connection = platformConnection;
    return connection != nullptr;
}

bool Component::setMemManager(IMemoryManager* manager) noexcept {
    memoryManager = manager;
    return memoryManager != nullptr;
}

int32_t Component::GetInfo() noexcept { return 2100; }

void Component::Done() noexcept {}

void* Component::takeBlock(uint64_t count, uint32_t itemSize) noexcept {
    const std::optional<uint32_t> bytes = blockBytes(count, itemSize);
    if (memoryManager == nullptr || !bytes) return nullptr;
    void* block = nullptr;
    try {
        if (!memoryManager->AllocMemory(&block, *bytes)) return nullptr;
    } catch (...) {
        return nullptr;  // the platform's own failure stays on its side
    }
    return block;
}

WCHAR_T* Component::hostCopy(const std::u16string& text) noexcept {
    void* block = takeBlock(uint64_t{text.size()} + 1, sizeof(char16_t));
    if (block != nullptr) std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return static_cast<WCHAR_T*>(block);
}

void Component::utf8ToHostString(const std::string& text, WCHAR_T** out) {
    *out = hostCopy(utf8ToWide(text));
    if (*out == nullptr) throw std::bad_alloc();
}

bool Component::RegisterExtensionAs(WCHAR_T** extensionName) noexcept {
    if (extensionName == nullptr) return false;
    try {
        utf8ToHostString(componentName(), extensionName);
        return true;
    } catch (...) {
        return false;
    }
}

int32_t Component::GetNProps() noexcept { return static_cast<int32_t>(properties.size()); }

int32_t Component::FindProp(const WCHAR_T* name) noexcept { return findByName(properties, name); }

const WCHAR_T* Component::GetPropName(int32_t index, int32_t alias) noexcept {
    if (!inRange(properties, index)) return nullptr;
    const PropertyEntry& entry = properties[static_cast<size_t>(index)];
    return hostCopy(alias == 0 ? entry.englishName : entry.russianName);
}

bool Component::GetPropVal(int32_t index, tVariant* value) noexcept {
    return guarded([&] {
        const PropertyEntry& entry = properties.at(static_cast<size_t>(index));
        if (!entry.getter) throw std::bad_function_call();
        std::shared_ptr<variant_t> current = entry.getter();
        storeTVariant(*this, *current, *value);
    });
}

bool Component::SetPropVal(int32_t index, tVariant* value) noexcept {
    return guarded([&] {
        const PropertyEntry& entry = properties.at(static_cast<size_t>(index));
        variant_t converted = fromTVariant(*value);
        if (!entry.setter) throw std::bad_function_call();
        entry.setter(std::move(converted));
    });
}

bool Component::IsPropReadable(int32_t index) noexcept {
    return inRange(properties, index) &&
           static_cast<bool>(properties[static_cast<size_t>(index)].getter);
}

bool Component::IsPropWritable(int32_t index) noexcept {
    return inRange(properties, index) &&
           static_cast<bool>(properties[static_cast<size_t>(index)].setter);
}

int32_t Component::GetNMethods() noexcept { return static_cast<int32_t>(methods.size()); }

int32_t Component::FindMethod(const WCHAR_T* name) noexcept { return findByName(methods, name); }

const WCHAR_T* Component::GetMethodName(int32_t index, int32_t alias) noexcept {
    if (!inRange(methods, index)) return nullptr;
    const MethodEntry& entry = methods[static_cast<size_t>(index)];
    return hostCopy(alias == 0 ? entry.englishName : entry.russianName);
}

int32_t Component::GetNParams(int32_t method) noexcept {
    return inRange(methods, method) ? methods[static_cast<size_t>(method)].paramCount : 0;
}

bool Component::GetParamDefValue(int32_t method, int32_t param, tVariant* value) noexcept {
    if (!inRange(methods, method) || value == nullptr) return false;
    const auto& defaults = methods[static_cast<size_t>(method)].defaults;
    const auto found = defaults.find(param);
    if (found == defaults.end()) return false;
    try {
        storeTVariant(*this, found->second, *value);
        return true;
    } catch (...) {
        // A text default without a block for it cannot be handed out. The
        // value has let go of any block it held, and is left empty rather
        // than holding something the platform might take for the default.
        value->vt = VTYPE_EMPTY;
        return false;
    }
}

bool Component::HasRetVal(int32_t method) noexcept {
    return inRange(methods, method) && methods[static_cast<size_t>(method)].hasRetVal;
}

namespace {

// Runs a method: converts the parameters, calls the handler, and hands the
// answer to `answer`. The platform always passes GetNParams values; should
// it pass fewer, the handler sees empty values in place of the missing ones.
template <class OnAnswer>
void dispatch(Component& component, const MethodEntry& entry, tVariant* params,
              int32_t count, OnAnswer&& answer) {
    if (params == nullptr) count = 0;
    std::vector<variant_t> values = fromTVariants(params, count);
    if (values.size() < static_cast<size_t>(entry.paramCount))
        values.resize(static_cast<size_t>(entry.paramCount));
    if (!entry.handler) throw std::bad_function_call();
    variant_t result = entry.handler(values);
    answer(result);
    for (int32_t i = 0; i < count; ++i)
        storeTVariant(component, values[static_cast<size_t>(i)], params[i]);
}

}  // namespace

bool Component::CallAsProc(int32_t method, tVariant* params, int32_t count) noexcept {
    return guarded([&] {
        dispatch(*this, methods.at(static_cast<size_t>(method)), params, count,
                 [](const variant_t&) {});
    });
}

bool Component::CallAsFunc(int32_t method, tVariant* result, tVariant* params,
                           int32_t count) noexcept {
    return guarded([&] {
        dispatch(*this, methods.at(static_cast<size_t>(method)), params, count,
                 [&](const variant_t& answer) {
                     if (result == nullptr) return;
                     releaseBlock(memoryManager, *result);
                     assignTVariant(answer, *result, *this);
                 });
    });
}

std::u16string languageForLocale(const std::u16string& localeName) {
    if (localeName == u"Ukrainian_Ukraine.1251") return u"uk";
    if (localeName == u"Russian_Russia.1251") return u"ru";
    return u"en";
}

namespace {

// The name the runtime reports for `requested`, or none when it refuses it.
// The platform's process keeps its own locale: `previous` is back in force
// when this returns, whichever way it returns.
std::optional<std::string> reportedLocaleName(const std::string& requested,
                                              const std::string& previous) {
    const char* accepted = std::setlocale(LC_ALL, requested.c_str());
    if (accepted == nullptr) return std::nullopt;
    std::optional<std::string> name;
    try {
        name.emplace(accepted);
    } catch (...) {
        std::setlocale(LC_ALL, previous.c_str());
        throw;
    }
    std::setlocale(LC_ALL, previous.c_str());
    return name;
}

}  // namespace

void Component::SetLocale(const WCHAR_T* locale) noexcept {
    // Only the name the runtime reports for the requested locale matters
    // here. A name the runtime refuses leaves the component where its last
    // accepted name put it, as it would leave a locale that had stayed in
    // force. A locale that cannot be taken at all (no memory for its name,
    // a name that is no text) leaves the component exactly as it was.
    try {
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string previous = current != nullptr ? current : "C";
        std::optional<std::string> accepted;
        try {
            accepted = reportedLocaleName(wideToUtf8(fromHostString(locale)), previous);
        } catch (const std::range_error&) {
            // as good as a name the runtime refuses
        }
        std::u16string name = localeName;
        if (accepted) {
            name = utf8ToWide(*accepted);
        } else if (name.empty()) {
            name = utf8ToWide(previous);
        }
        std::u16string language = languageForLocale(name);
        localeName.swap(name);
        languageCode.swap(language);
    } catch (...) {
        // nothing was changed yet
    }
}

void Component::SetUserInterfaceLanguageCode(const WCHAR_T* code) noexcept {
    try {
        languageCode = fromHostString(code);
    } catch (...) {
        // A code that cannot be copied leaves the language as it was.
    }
}

void Component::reportError(uint16_t code, const std::string& source,
                            const std::string& description, bool raise) noexcept {
    if (connection == nullptr || memoryManager == nullptr) return;
    WCHAR_T* sourceBlock = nullptr;
    WCHAR_T* descriptionBlock = nullptr;
    try {
        utf8ToHostString(sanitizeUtf8(source), &sourceBlock);
        utf8ToHostString(sanitizeUtf8(description), &descriptionBlock);
        connection->AddError(code, sourceBlock, descriptionBlock, raise ? 1 : 0);
    } catch (...) {
        // Nothing can be reported when the report itself cannot be built.
    }
    for (WCHAR_T* block : {sourceBlock, descriptionBlock}) {
        if (block == nullptr) continue;
        void* raw = block;
        memoryManager->FreeMemory(&raw);
    }
}

template <class F>
bool Component::guarded(F&& body) noexcept {
    // The standard exceptions are worded by the C++ runtime, differently on
    // each; the platform gets the same texts everywhere.
    try {
        body();
        return true;
    } catch (const std::bad_cast&) {
        reportFailure("bad cast");
    } catch (const std::bad_alloc&) {
        reportFailure("bad allocation");
    } catch (const std::bad_function_call&) {
        reportFailure("bad function call");
    } catch (const std::bad_variant_access&) {
        reportFailure("bad variant access");
    } catch (const std::exception& e) {
        reportFailure(e.what());
    } catch (...) {
        reportFailure("Unknown unhandled exception");
    }
    return false;
}

void Component::reportFailure(const char* text) noexcept {
    constexpr uint16_t ADDIN_E_FAIL = 1006;
    try {
        reportError(ADDIN_E_FAIL, componentName(), text, true);
    } catch (...) {
        // No memory even for the texts: the answer false is all that is left.
    }
}

void Component::addProperty(const std::u16string& englishName,
                            const std::u16string& russianName,
                            std::function<std::shared_ptr<variant_t>()> getter,
                            std::function<void(variant_t)> setter) {
    PropertyEntry entry;
    entry.englishName = englishName;
    entry.russianName = russianName;
    entry.getter = std::move(getter);
    entry.setter = std::move(setter);
    properties.push_back(std::move(entry));
}

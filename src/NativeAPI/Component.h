// The component frame: implements the platform interfaces over a table of
// methods and a table of properties that the driver fills once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Variant.h"
#include "sdk/ComponentBase.h"

// The interface language a runtime locale name selects: "uk" and "ru" for
// the two Windows names of those locales, "en" for every other name.
std::u16string languageForLocale(const std::u16string& localeName);

struct MethodEntry {
    std::u16string englishName;
    std::u16string russianName;
    int32_t paramCount = 0;
    bool hasRetVal = true;
    std::map<int32_t, variant_t> defaults;
    std::function<variant_t(std::vector<variant_t>&)> handler;
};

struct PropertyEntry {
    std::u16string englishName;
    std::u16string russianName;
    std::function<std::shared_ptr<variant_t>()> getter;
    std::function<void(variant_t)> setter;
};

class Component : public IComponentBase {
public:
    Component() = default;
    ~Component() override = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The slots below throw nothing: an exception crossing the interface
    // would end a platform built with another compiler. A slot that cannot
    // do its work answers so and leaves the component as it was.

    // IInitDoneBase
    bool Init(IAddInDefBase* connection) noexcept override;
    bool setMemManager(IMemoryManager* memoryManager) noexcept override;
    int32_t GetInfo() noexcept override;
    void Done() noexcept override;
    // The component's name as UTF-8; the next slot of the first table.
    virtual std::string componentName() = 0;

    // ILanguageExtenderBase
    bool RegisterExtensionAs(WCHAR_T** extensionName) noexcept override;
    int32_t GetNProps() noexcept override;
    int32_t FindProp(const WCHAR_T* name) noexcept override;
    const WCHAR_T* GetPropName(int32_t index, int32_t alias) noexcept override;
    bool GetPropVal(int32_t index, tVariant* value) noexcept override;
    bool SetPropVal(int32_t index, tVariant* value) noexcept override;
    bool IsPropReadable(int32_t index) noexcept override;
    bool IsPropWritable(int32_t index) noexcept override;
    int32_t GetNMethods() noexcept override;
    int32_t FindMethod(const WCHAR_T* name) noexcept override;
    const WCHAR_T* GetMethodName(int32_t index, int32_t alias) noexcept override;
    int32_t GetNParams(int32_t method) noexcept override;
    // False also when the default is a text or blob and no block can be
    // had; the out value is then left empty.
    bool GetParamDefValue(int32_t method, int32_t param,
                          tVariant* value) noexcept override;
    bool HasRetVal(int32_t method) noexcept override;
    bool CallAsProc(int32_t method, tVariant* params, int32_t count) noexcept override;
    bool CallAsFunc(int32_t method, tVariant* result, tVariant* params,
                    int32_t count) noexcept override;

    // LocaleBase, UserLanguageBase
    void SetLocale(const WCHAR_T* locale) noexcept override;
    void SetUserInterfaceLanguageCode(const WCHAR_T* code) noexcept override;

    // Tells the platform of an error through AddError. Sends nothing
    // without a connection or a memory manager, or when the report cannot
    // be built.
    void reportError(uint16_t code, const std::string& source,
                     const std::string& description, bool raise) noexcept;

    // Block handling for the value conversions.
    IMemoryManager* memory() const { return memoryManager; }
    // A block of `count` items of `itemSize` bytes from AllocMemory; null
    // when none can be had: no memory manager, a size past AllocMemory's 32
    // bits, a refusal, or a failure of the platform's own.
    void* takeBlock(uint64_t count, uint32_t itemSize) noexcept;
    // `text` and its terminating zero in a block from takeBlock; null when
    // none can be had.
    WCHAR_T* hostCopy(const std::u16string& text) noexcept;
    // Copies `text` as zero-terminated UTF-16 into a block from AllocMemory.
    // Throws std::bad_alloc without a memory manager or block.
    void utf8ToHostString(const std::string& text, WCHAR_T** out);

    const std::u16string& currentLanguageCode() const { return languageCode; }

protected:
    template <class T, class... Args>
    void addMethod(const std::u16string& englishName,
                   const std::u16string& russianName, T* object,
                   variant_t (T::*member)(Args...),
                   std::map<int32_t, variant_t> defaults = {});

    void addProperty(const std::u16string& englishName,
                     const std::u16string& russianName,
                     std::function<std::shared_ptr<variant_t>()> getter,
                     std::function<void(variant_t)> setter);

    std::u16string localeName;
    std::u16string languageCode;
    IAddInDefBase* connection = nullptr;
    IMemoryManager* memoryManager = nullptr;
    std::vector<PropertyEntry> properties;
    std::vector<MethodEntry> methods;

private:
    template <class F>
    bool guarded(F&& body) noexcept;
    // One AddError for a failed call; nothing when it cannot be built.
    void reportFailure(const char* text) noexcept;
};

namespace detail {
template <class T, class... Args, size_t... I>
variant_t invokeMember(T* object, variant_t (T::*member)(Args...),
                       std::vector<variant_t>& params,
                       std::index_sequence<I...>) {
    return (object->*member)(params[I]...);
}
}  // namespace detail

template <class T, class... Args>
void Component::addMethod(const std::u16string& englishName,
                          const std::u16string& russianName, T* object,
                          variant_t (T::*member)(Args...),
                          std::map<int32_t, variant_t> defaults) {
    static_assert((std::is_same_v<Args, variant_t&> && ...),
                  "handlers take every parameter as variant_t&");
    MethodEntry entry;
    entry.englishName = englishName;
    entry.russianName = russianName;
    entry.paramCount = static_cast<int32_t>(sizeof...(Args));
    entry.hasRetVal = true;
    entry.defaults = std::move(defaults);
    entry.handler = [object, member](std::vector<variant_t>& params) {
        return detail::invokeMember(object, member, params,
                                    std::index_sequence_for<Args...>{});
    };
    methods.push_back(std::move(entry));
}

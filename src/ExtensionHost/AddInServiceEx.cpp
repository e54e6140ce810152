/*
 * Answers the browser's requests to load the add-in library, register its component classes and
 * hand out component sites. loadAddIn loads the library from the host's folder once per location
 * and reads its class list. For each class it makes a registration site, records a ClassEntry
 * under the key location.extension and announces that key with a registerClassName message.
 * createInstance then looks keys up in that table: single-instance classes always get their
 * registration site, while other classes get it once and fresh sites afterwards. setLocale must
 * come before the sites it should affect, because each site takes the locale when it is made.
 */
#include "AddInServiceEx.h"

#include "AddInSite.h"
#include "HostErrors.h"
#include "MsgWriter.h"
#include "NativeAPI/sdk/ComponentBase.h"
#include "ObjectRegistry.h"
#include "Platform.h"
#include "RequestReaders.h"

namespace {

// Registered as the method names; "init" does nothing but answer null.
const char* const kMethods[] = {"init", "loadAddIn", "createInstance", "releaseObject", "setLocale"};

// Components whose GetInfo lies in this range exist once per class: every
// createInstance hands out the same site.
constexpr int64_t kSingleInstanceFirst = 1000;
constexpr uint64_t kSingleInstanceSpan = 999;

// One unsigned comparison covers 1000 to 1999: 1500 gives 500, which passes, while 999 and the -1
// of an entry without info wrap to huge numbers and fail.
bool isSingleInstance(int64_t info) {
    return static_cast<uint64_t>(info - kSingleInstanceFirst) <= kSingleInstanceSpan;
}

void logLine(const std::string& text) {
    if (const auto writer = MsgWriter::instance())
        writer->log(text);
}

// The class list of a library: names separated by "|", empty names kept.
std::vector<WideString> splitClassList(const WideString& list) {
    // "A||B" gives A, an empty name and B; a list with no bar, even an empty one, gives a single
    // name.
    std::vector<WideString> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = list.find(WCHAR_T('|'), start);
        if (bar == WideString::npos) {
            pieces.push_back(list.substr(start));
            return pieces;
        }
        pieces.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
}

} // namespace

AddInServiceEx::AddInServiceEx() {
    Json::Value unused;
    methodTable(RegisterMethods, std::string(), unused, unused);
    className = "AddInServiceEx";
}

bool AddInServiceEx::methodTable(MethodTableMode mode, const std::string& name,
                                 Json::Value& arguments, Json::Value& result) {
    switch (mode) {
    case RegisterMethods:
        for (const char* method : kMethods)
            methodNames.insert(method);
        return false;
    case TestMethod:
        return methodNames.count(name) != 0;
    case CallMethod:
        if (currentMethod == "init")
            result = Json::Value();
        else if (currentMethod == "loadAddIn")
            loadAddIn(arguments, result);
        else if (currentMethod == "createInstance")
            createInstance(arguments, result);
        else if (currentMethod == "releaseObject")
            releaseObject(arguments, result);
        else if (currentMethod == "setLocale")
            setLocale(arguments, result);
        else
            return false;
        return true;
    }
    return false;
}

void AddInServiceEx::loadAddIn(const Json::Value& arguments, Json::Value& result) {
    TextParam location;
    TextParam name;
    const bool hasLocation = optionalStringAt(arguments, 0, location);
    const bool hasName = optionalStringAt(arguments, 1, name);
    if (!hasLocation)
        throw invalid_args();
    // A location already loaded answers true without looking at the name or loading again; a
    // failed load is not remembered, so the same location can be tried again.
    if (loadedLocations_.count(location.wide) != 0) {
        result = true;
        return;
    }
    // The name is required but chooses nothing: the host loads only its
    // own add-in library.
    if (!hasName)
        throw invalid_args();
    const bool loaded = loadComponentLibrary(location.wide);
    if (loaded)
        loadedLocations_.insert(location.wide);
    result = loaded;
}

bool AddInServiceEx::loadComponentLibrary(const WideString& location) {
    const std::optional<WideString> folder = platform::hostFolder();
    platform::ModuleHandle module = nullptr;
    WideString path;
    if (folder) {
        path = *folder;
        cStringToUtf16(platform::kAddInLibraryName, path, true);
        module = platform::loadModule(path);
    }
    if (module == nullptr) {
        logLine("Failed load addin");
        return false;
    }

    // Without a GetClassNames export the library path itself is the one class name; an export that
    // returns null gives one empty class name.
    WideString classList = path;
    if (const auto getClassNames = reinterpret_cast<GetClassNamesFn>(
            platform::moduleSymbol(module, "GetClassNames"))) {
        const WCHAR_T* names = getClassNames();
        classList = names != nullptr ? WideString(names) : WideString();
    }
    // Each site loads the library again for its own component.
    platform::freeModule(module);

    for (const WideString& componentClass : splitClassList(classList)) {
        AddInSite& site = createSite();
        // Registration sites ask the component for GetInfo, so single-instance classes can be told
        // apart later.
        site.attachComponent(componentClass, true, path);

        // The key is the browser's location, a dot and the component's extension name: location
        // "ext" and extension "Printer" give "ext.Printer", and an empty location gives just
        // "Printer".
        WideString key = location;
        if (!location.empty())
            key += WCHAR_T('.');
        key += site.extensionName();
        std::string keyText;
        utf16ToUtf8(key, keyText);
        registeredClassNames.push_back(keyText);
        Json::Value params(Json::arrayValue);
        params.append(keyText);
        buildReply("registerClassName", params, Json::Value(), 15);

        // A second class with the same key replaces the earlier entry, and the earlier entry's
        // site is then no longer handed out by createInstance.
        ClassEntry& entry = classTable_[key];
        entry.info = site.componentInfo();
        entry.componentClass = componentClass;
        entry.libraryPath = path;
        entry.siteId = site.id();
    }
    return true;
}

void AddInServiceEx::createInstance(const Json::Value& arguments, Json::Value& result) {
    TextParam key;
    if (!optionalStringAt(arguments, 0, key))
        throw invalid_args();
    const auto found = classTable_.find(key.wide);
    if (found == classTable_.end())
        throw invalid_args();
    ClassEntry& entry = found->second;
    ObjectRegistry& registry = ObjectRegistry::instance();

    if (isSingleInstance(entry.info)) {
        ScriptableClassBase* site = entry.siteId ? registry.find(*entry.siteId) : nullptr;
        // The one instance was released: there is no other to hand out.
        if (site == nullptr)
            throw invalid_args();
        result = site->describe();
        return;
    }
    // The registration site goes to the first taker.
    if (entry.siteId) {
        const uint32_t siteId = *entry.siteId;
        // The identifier is dropped before the lookup, so a registration site that was already
        // released is not looked for again and later calls make new sites.
        entry.siteId.reset();
        if (ScriptableClassBase* site = registry.find(siteId)) {
            result = site->describe();
            return;
        }
    }
    AddInSite& site = createSite();
    // Later sites skip GetInfo: the class is already known not to be single-instance.
    site.attachComponent(entry.componentClass, false, entry.libraryPath);
    result = site.describe();
}

void AddInServiceEx::releaseObject(const Json::Value& arguments, Json::Value& result) {
    // The object's identifier is the first argument.
    const Json::Value& first =
        arguments.isArray() && !arguments.empty() ? arguments[0] : Json::Value::nullSingleton();
    if (!first.isUInt())
        throw invalid_args();
    const uint32_t id = first.asUInt();
    // The service cannot release itself while it is answering.
    if (id == objectId)
        throw invalid_args();
    ObjectRegistry::instance().erase(id);
    result = Json::Value();
}

void AddInServiceEx::setLocale(const Json::Value& arguments, Json::Value& result) {
    TextParam locale;
    if (!optionalStringAt(arguments, 0, locale))
        throw invalid_args();
    locale_ = locale.wide;
    // The language code is the part before the first underscore: "ru_RU" gives "ru", and a locale
    // without one is used whole. Only sites made after this call see the new values.
    languageCode_ = locale.wide.substr(0, locale.wide.find(WCHAR_T('_')));
    result = Json::Value();
}

AddInSite& AddInServiceEx::createSite() { return makeObject<AddInSite>(locale_, languageCode_); }

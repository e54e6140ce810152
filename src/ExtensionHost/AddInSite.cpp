/*
 * Stands between the browser and one component instance: it exposes getPropertyValue,
 * setPropertyValue, callExt and done, forwards them through an AdapterNative, and turns the
 * component's callbacks into messages to the browser. attachComponent must come first; it makes
 * the adapter, loads the component and reads its method and property tables once. describe reports
 * those tables under AddnInfo. If the component cannot be made, the site stays without tables and
 * every forwarded request throws. done ends the component but leaves the site in place.
 */
#include "AddInSite.h"

#include <clocale>
#include <cstdlib>
#include <utility>

#include "AdapterNative.h"
#include "HostErrors.h"
#include "RequestReaders.h"

namespace {

const char* const kMethods[] = {"getPropertyValue", "setPropertyValue", "callExt", "done"};

// Components with this many methods and properties together are not
// described entry by entry: the browser would choke on the description.
constexpr uint32_t kDescribedEntryLimit = 2000;

// Each name goes through wideToJsonString into one JSON array, in the order given.
Json::Value namesToJson(const std::vector<WideString>& names) {
    Json::Value array(Json::arrayValue);
    for (const WideString& name : names)
        array.append(wideToJsonString(name));
    return array;
}

} // namespace

// Uses the LANG environment variable if it is set, otherwise the name of the current C locale as
// setlocale reports it without changing it.
WideString defaultLocaleName() {
    const char* name = std::getenv("LANG");
    if (name == nullptr)
        name = std::setlocale(LC_ALL, nullptr);
    WideString locale;
    cStringToUtf16(name, locale);
    return locale;
}

AddInSite::AddInSite(WideString locale, WideString languageCode)
    : locale_(std::move(locale)), languageCode_(std::move(languageCode)) {
    Json::Value unused;
    methodTable(RegisterMethods, std::string(), unused, unused);
    className = "AddInSite";
}

// The component is ended while the site can still pass on what it says on
// its way out.
AddInSite::~AddInSite() { adapter_.reset(); }

void AddInSite::attachComponent(const WideString& className, bool askInfo,
                                const WideString& libraryPath) {
    // Attaching again replaces the previous adapter with a new one.
    adapter_.reset(new AdapterNative());
    adapter_->SetSite(this);
    // A site made before any setLocale falls back to the process default, and keeps it for later
    // attaches.
    if (locale_.empty())
        locale_ = defaultLocaleName();
    adapter_->SetLocaleName(locale_);
    adapter_->SetLanguageCode(languageCode_);
    // GetObject throws when the component refuses Init or the memory manager, and that exception
    // leaves attachComponent. When the library or object cannot be made, GetObject just returns
    // and HasObject is false.
    adapter_->GetObject(className, libraryPath);
    if (!adapter_->HasObject())
        return;

    // Only registration asks for GetInfo; other sites record -1, which isSingleInstance rejects.
    componentInfo_ = askInfo ? adapter_->GetInfo() : -1;
    adapter_->RegisterExtensionAs(extensionName_);
    readTables();
}

void AddInSite::readTables() {
    IAdapterContext& adapter = *adapter_;
    methodCount_ = adapter.GetNMethods();
    propertyCount_ = adapter.GetNProps();
    // The counts are summed as unsigned 32-bit numbers. A negative count
    // with a zero or small other one wraps to a large sum and nothing is
    // described; beside a large enough other count the sum wraps back below
    // the limit, and then the other table is described while the loops
    // below list nothing for the negative one.
    if (static_cast<uint32_t>(methodCount_) + static_cast<uint32_t>(propertyCount_) >=
        kDescribedEntryLimit) {
        autoFill_ = false;
        return;
    }

    // Entries with either name empty are skipped, so listedMethodCount_ can be below methodCount_;
    // describe reports both. Only whether each parameter has a default is kept, not the default
    // value itself.
    for (int32_t index = 0; index < methodCount_; ++index) {
        MethodDescription method;
        method.names.resize(2);
        adapter.GetMethodName(index, 0, method.names[0]);
        adapter.GetMethodName(index, 1, method.names[1]);
        if (method.names[0].empty() || method.names[1].empty())
            continue;
        method.hasReturn = adapter.HasRetVal(index);
        method.paramCount = adapter.GetNParams(index);
        for (int32_t param = 0; param < method.paramCount; ++param) {
            Json::Value dropped;
            method.params.emplace_back(param, adapter.GetParamDefValue(index, param, dropped));
        }
        methods_.push_back(std::move(method));
        ++listedMethodCount_;
    }

    // Properties are filtered the same way and keep only whether they can be read and written.
    for (int32_t index = 0; index < propertyCount_; ++index) {
        PropertyDescription property;
        property.names.resize(2);
        adapter.GetPropName(index, 0, property.names[0]);
        adapter.GetPropName(index, 1, property.names[1]);
        if (property.names[0].empty() || property.names[1].empty())
            continue;
        property.readable = adapter.IsPropReadable(index);
        property.writable = adapter.IsPropWritable(index);
        properties_.push_back(std::move(property));
        ++listedPropertyCount_;
    }
    // AutoFill tells the browser the tables were read; it stays false when the counts reached the
    // limit and the lists are empty.
    autoFill_ = true;
}

Json::Value AddInSite::describe() {
    // The base class's description is extended with the tables read at attach time; nothing is
    // asked of the component here, so describe also works after done.
    Json::Value description = ScriptableClass<AddInSite>::describe();

    Json::Value methods(Json::arrayValue);
    for (const MethodDescription& method : methods_) {
        Json::Value entry(Json::objectValue);
        entry["methodName"] = namesToJson(method.names);
        entry["hasRetVal"] = method.hasReturn;
        entry["nParams"] = method.paramCount;
        Json::Value params(Json::arrayValue);
        for (const auto& [number, hasDefault] : method.params) {
            Json::Value param(Json::objectValue);
            param["num"] = number;
            param["hasDefVal"] = hasDefault;
            params.append(param);
        }
        entry["params"] = params;
        methods.append(entry);
    }

    Json::Value properties(Json::arrayValue);
    for (const PropertyDescription& property : properties_) {
        Json::Value entry(Json::objectValue);
        entry["propName"] = namesToJson(property.names);
        entry["redable"] = property.readable;
        entry["writable"] = property.writable;
        properties.append(entry);
    }

    Json::Value info(Json::objectValue);
    info["AutoFill"] = autoFill_;
    // nMethods and nProps are the component's own counts, and the Actual ones are what was listed;
    // with 2500 methods both lists are empty and nMethodsActual is 0.
    info["nMethods"] = methodCount_;
    info["nMethodsActual"] = listedMethodCount_;
    info["methods"] = methods;
    info["nProps"] = propertyCount_;
    info["nPropsActual"] = listedPropertyCount_;
    info["properties"] = properties;
    description["AddnInfo"] = info;
    return description;
}

bool AddInSite::methodTable(MethodTableMode mode, const std::string& name,
                            Json::Value& arguments, Json::Value& result) {
    switch (mode) {
    case RegisterMethods:
        for (const char* method : kMethods)
            methodNames.insert(method);
        return false;
    case TestMethod:
        return methodNames.count(name) != 0;
    case CallMethod:
        if (currentMethod == "getPropertyValue")
            getPropertyValue(arguments, result);
        else if (currentMethod == "setPropertyValue")
            setPropertyValue(arguments);
        else if (currentMethod == "callExt")
            callExt(arguments, result);
        else if (currentMethod == "done")
            done();
        else
            return false;
        return true;
    }
    return false;
}

// The caller's error text is what the browser sees, so a missing component reads like a missing
// property or method.
IAdapterContext& AddInSite::component(const char* error) {
    // A site whose component was never made, or was ended by "done", has no
    // methods and no properties.
    if (!adapter_ || !adapter_->HasObject())
        throw lib_exception(error);
    return *adapter_;
}

void AddInSite::getPropertyValue(const Json::Value& params, Json::Value& result) {
    TextParam name;
    if (!optionalStringAt(params, 0, name))
        throw invalid_args();
    component("Property not found").ReadPropertyAsJson(name.wide, result);
}

void AddInSite::setPropertyValue(const Json::Value& params) {
    Json::Value value;
    // Both the name at index 0 and the value at index 1 must be present, or the arguments are
    // invalid.
    const bool hasValue = optionalValueAt(params, 1, value);
    TextParam name;
    const bool hasName = optionalStringAt(params, 0, name);
    if (!hasValue || !hasName)
        throw invalid_args();
    component("Property not found").WritePropertyFromJson(name.wide, value);
}

void AddInSite::callExt(Json::Value& params, Json::Value& result) {
    TextParam name;
    const bool hasName = optionalStringAt(params, 0, name);
    // Everything after the method name becomes the argument list: params ["Pay", 5, "x"] gives
    // arguments [5, "x"].
    Json::Value arguments(Json::arrayValue);
    if (params.isArray())
        for (Json::ArrayIndex i = 1; i < params.size(); ++i)
            arguments.append(params[i]);
    if (!hasName)
        throw invalid_args();
    // CallMethodWithJson writes the component's parameter values back into arguments, cut to the
    // number the caller passed.
    component("Method not found").CallMethodWithJson(name.wide, arguments, result);

    Json::Value after(Json::arrayValue);
    after.append(name.utf8);
    for (const Json::Value& argument : arguments)
        after.append(argument);
    // params is replaced by the name followed by the updated arguments, so the reply carries
    // values the method changed: ["Pay", 5] can come back as ["Pay", 7]. A call that throws leaves
    // params untouched.
    params.swap(after);
}

void AddInSite::done() {
    // Unload clears the component, so later property and method requests throw through
    // component(); the site itself stays registered.
    if (adapter_)
        adapter_->Unload();
}

void AddInSite::sendCallback(const char* method, const Json::Value& params) {
    // All callbacks share this one path out, with the callback's name as the message method.
    buildReply(method, params, Json::Value(), 15);
}

bool AddInSite::addError(uint16_t code, const WideString& source, const WideString& description,
                         int32_t status) {
    Json::Value params(Json::arrayValue);
    params.append(Json::Int(code));
    params.append(wideToJsonString(source));
    params.append(wideToJsonString(description));
    params.append(Json::Int(status));
    sendCallback("addError", params);
    // The component is always told the error was passed on; nothing here waits for the browser.
    return true;
}

bool AddInSite::readValue(const WideString& name) {
    Json::Value params(Json::arrayValue);
    params.append(wideToJsonString(name));
    // The value slot goes out as null, and true is returned without any answer being read here.
    params.append(Json::Value());
    sendCallback("readValue", params);
    return true;
}

bool AddInSite::writeValue(const WideString& name, const Json::Value& value) {
    Json::Value params(Json::arrayValue);
    params.append(wideToJsonString(name));
    params.append(value);
    sendCallback("writeValue", params);
    return true;
}

bool AddInSite::registerProfileAs(const WideString& profileName) {
    Json::Value params(Json::arrayValue);
    params.append(wideToJsonString(profileName));
    sendCallback("registerProfileAs", params);
    return true;
}

bool AddInSite::externalEvent(const WideString& source, const WideString& message,
                              const WideString& data) {
    Json::Value params(Json::arrayValue);
    params.append(wideToJsonString(source));
    params.append(wideToJsonString(message));
    params.append(wideToJsonString(data));
    sendCallback("externalEvent", params);
    return true;
}

bool AddInSite::setStatusLine(const WideString& text) {
    Json::Value params(Json::arrayValue);
    params.append(wideToJsonString(text));
    sendCallback("setStatusLine", params);
    return true;
}

// Sent with an empty parameter array rather than null.
void AddInSite::resetStatusLine() { sendCallback("resetStatusLine", Json::Value(Json::arrayValue)); }

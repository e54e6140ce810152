// The root object through which the web client loads components into the
// host. A hello (or a describe request with "create") makes one. It loads
// the add-in library from the host's own folder, registers the library's
// classes under keys the browser chooses the first part of, and hands out
// component sites for them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ScriptableClass.h"
#include "TextConversion.h"

class AddInSite;

class AddInServiceEx final : public ScriptableClass<AddInServiceEx> {
public:
    AddInServiceEx();

protected:
    bool methodTable(MethodTableMode mode, const std::string& name, Json::Value& arguments,
                     Json::Value& result) override;

private:
    struct ClassEntry {
        // GetInfo of the component made at registration, -1 without one.
        int64_t info = -1;
        WideString componentClass;
        WideString libraryPath;
        // The site made at registration, until it is handed out (for ever
        // for a single-instance class).
        std::optional<uint32_t> siteId;
    };

    void loadAddIn(const Json::Value& arguments, Json::Value& result);
    void createInstance(const Json::Value& arguments, Json::Value& result);
    void releaseObject(const Json::Value& arguments, Json::Value& result);
    void setLocale(const Json::Value& arguments, Json::Value& result);

    bool loadComponentLibrary(const WideString& location);
    AddInSite& createSite();

    std::map<WideString, ClassEntry> classTable_;
    std::set<WideString> loadedLocations_;
    WideString locale_;
    WideString languageCode_;
};

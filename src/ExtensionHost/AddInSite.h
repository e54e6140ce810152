// One component instance as the browser sees it: an object that describes
// the component's methods and properties and offers "getPropertyValue",
// "setPropertyValue", "callExt" and "done". The component itself lives in
// the site's adapter; the component's callbacks leave through the site as
// platformCallback messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "IAdapterContext.h"
#include "ScriptableClass.h"
#include "TextConversion.h"

class AddInSite final : public ScriptableClass<AddInSite> {
public:
    AddInSite(WideString locale, WideString languageCode);
    ~AddInSite() override;

    // Gives the site a new adapter, creates the component of the class from
    // the library and reads its tables. `askInfo` reads the component's
    // GetInfo too. A library or class that yields no component leaves the
    // site without one; a component that refuses its initialisation raises
    // lib_exception.
    void attachComponent(const WideString& className, bool askInfo,
                         const WideString& libraryPath);

    Json::Value describe() override;

    // GetInfo of the component, -1 when it was not asked.
    int32_t componentInfo() const { return componentInfo_; }
    const WideString& extensionName() const { return extensionName_; }

    // The component's callbacks, each sent to the browser at once.
    bool addError(uint16_t code, const WideString& source, const WideString& description,
                  int32_t status);
    bool readValue(const WideString& name);
    bool writeValue(const WideString& name, const Json::Value& value);
    bool registerProfileAs(const WideString& profileName);
    bool externalEvent(const WideString& source, const WideString& message,
                       const WideString& data);
    bool setStatusLine(const WideString& text);
    void resetStatusLine();

    int32_t eventBufferDepth() const { return eventBufferDepth_; }
    void setEventBufferDepth(int32_t depth) { eventBufferDepth_ = depth; }

protected:
    bool methodTable(MethodTableMode mode, const std::string& name, Json::Value& arguments,
                     Json::Value& result) override;

private:
    struct ReleaseAdapter {
        void operator()(IAdapterContext* adapter) const { adapter->ReleaseAdapter(); }
    };

    struct MethodDescription {
        std::vector<WideString> names; // alias 0, alias 1
        int32_t paramCount = 0;
        bool hasReturn = false;
        std::vector<std::pair<int32_t, bool>> params; // number, has a default
    };

    struct PropertyDescription {
        std::vector<WideString> names;
        bool writable = false;
        bool readable = false;
    };

    void readTables();
    void sendCallback(const char* method, const Json::Value& params);
    // The adapter when it holds a component; else raises `error`.
    IAdapterContext& component(const char* error);

    void getPropertyValue(const Json::Value& params, Json::Value& result);
    void setPropertyValue(const Json::Value& params);
    void callExt(Json::Value& params, Json::Value& result);
    void done();

    WideString locale_;
    WideString extensionName_;
    WideString languageCode_;
    std::unique_ptr<IAdapterContext, ReleaseAdapter> adapter_;
    int32_t componentInfo_ = -1;
    int32_t eventBufferDepth_ = 1;
    int32_t methodCount_ = 0;
    int32_t listedMethodCount_ = 0;
    std::vector<MethodDescription> methods_;
    int32_t propertyCount_ = 0;
    int32_t listedPropertyCount_ = 0;
    std::vector<PropertyDescription> properties_;
    bool autoFill_ = false;
};

// The locale a site passes on when it was given none: "LANG" when set, else
// the name of the C library's current locale.
WideString defaultLocaleName();

#include "AddInServiceEx.h"

namespace {

const char* const kMethods[] = {"init", "loadAddIn", "createInstance", "releaseObject", "setLocale"};

} // namespace

AddInServiceEx::AddInServiceEx() {
    Json::Value unused;
    methodTable(RegisterMethods, std::string(), unused, unused);
    className = "AddInServiceEx";
}

bool AddInServiceEx::methodTable(MethodTableMode mode, const std::string& name, Json::Value&,
                                 Json::Value& result) {
    switch (mode) {
    case RegisterMethods:
        for (const char* method : kMethods)
            methodNames.insert(method);
        return false;
    case TestMethod:
        return methodNames.count(name) != 0;
    case CallMethod:
        // "init" has nothing to do. Loading libraries, handing out component
        // instances, releasing objects and the locale come with the
        // component sites.
        if (currentMethod == "init") {
            result = Json::Value();
            return true;
        }
        return false;
    }
    return false;
}

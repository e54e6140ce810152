// The root object through which the web client loads components into the
// host. A hello (or a describe request with "create") makes one.
#pragma once

#include <string>

#include "ScriptableClass.h"

class AddInServiceEx final : public ScriptableClass<AddInServiceEx> {
public:
    AddInServiceEx();

protected:
    bool methodTable(MethodTableMode mode, const std::string& name, Json::Value& arguments,
                     Json::Value& result) override;
};

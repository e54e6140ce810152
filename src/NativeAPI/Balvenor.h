// The acquiring-terminal driver object.
#pragma once

#include <string>

#include "Component.h"

class Balvenor : public Component {
public:
    Balvenor();
    ~Balvenor() override;
    std::string componentName() override;
};

#include "Balvenor.h"

// The tables are filled in a fixed order: result properties first (indices
// 0 to 13), then the driver properties (14 to 22), then the methods.
Balvenor::Balvenor() {
    registerResultProperties();
    registerProperties();
    registerMethods();
}

// Open devices are simply forgotten: nothing is closed or disconnected.
Balvenor::~Balvenor() = default;

std::string Balvenor::componentName() { return "KorvanePOS"; }

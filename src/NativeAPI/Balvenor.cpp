#include "Balvenor.h"

Balvenor::Balvenor() = default;
Balvenor::~Balvenor() = default;

std::string Balvenor::componentName() { return "KorvanePOS"; }

// The host program's module name. The build passes it in from the one place
// that names the program target.
#pragma once

#ifndef KORVANE_HOST_MODULE_NAME
#error "KORVANE_HOST_MODULE_NAME must name the host program"
#endif

inline constexpr char kHostModuleName[] = KORVANE_HOST_MODULE_NAME;

/*
 * Starts the host loop, handing it only the argument count.
 */
#include "HostLoop.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t**) { return runHost(argc); }
#else
int main(int argc, char**) { return runHost(argc); }
#endif

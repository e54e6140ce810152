# 64-bit Windows with Debian's mingw-w64: the 64-bit add-in library, the
# extension host and the tests (run under wine64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVANE_CROSS_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

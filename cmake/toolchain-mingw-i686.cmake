# 32-bit Windows with Debian's mingw-w64: the 32-bit add-in library. Its
# programs cannot run here (no 32-bit wine); the 32-bit code is tested
# through toolchain-linux-i386.cmake instead.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KORVANE_CROSS_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Shared part of the mingw-w64 toolchain files. The including file sets
# KORVANE_CROSS_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The posix thread model: std::thread and std::mutex, which Asio needs.
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_CROSS_TRIPLET}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-prefix.cmake)

# Headers and libraries come from the compiler's own tree and the prefix
# that tools/setup-windows.sh fills; never from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLET} ${KORVANE_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The prefix's include folder stands where /usr/include stands natively:
# it holds links to the header-only libraries (Boost, utfcpp) and nothing
# else of the build machine's, whose C library headers would clash.
set(KORVANE_CROSS_HEADERS ${KORVANE_CROSS_PREFIX}/include)
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${KORVANE_CROSS_HEADERS})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${KORVANE_CROSS_HEADERS})
set(Boost_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "header-only Boost for the cross build")
set(utf8cpp_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "utfcpp for the cross build")

# Programs built here run under wine, each build with a wine prefix of its
# own (tools/test-windows.sh prepares it and keeps its wineserver up).
find_program(KORVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORVANE_WINE AND KORVANE_CROSS_TRIPLET MATCHES "^x86_64")
  # Wine maps a page at 0x7ffe0000 as a program starts. In a randomised
  # address space the kernel places the heap of wine's loader (which sits
  # at 0x7d000000) anywhere in the gigabyte above it, now and then over that
  # page, and the program dies before its first line ("failed to map the
  # shared user data"): about one start in five thousand. setarch -R runs
  # wine unrandomised, its heap right after the loader. Where the kernel
  # refuses that, setarch says so and every program fails: a broken stage,
  # never a flaky one. The architecture is named because setarch before
  # util-linux 2.33 requires it.
  find_program(KORVANE_SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KORVANE_SETARCH)
    message(FATAL_ERROR "setarch (util-linux) is needed to run wine with a fixed address layout")
  endif()
  # Wine's err messages stay on: when wine cannot start a program they are
  # all the test's output has to say why.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all,err+all
    ${KORVANE_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R ${KORVANE_WINE})
endif()

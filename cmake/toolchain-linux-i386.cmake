# 32-bit Linux (-m32, multilib): the add-in library and its tests built for
# a 32-bit process and run under qemu-i386, so that faults of pointer size
# and record layout show up on this 64-bit-only machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVANE_CROSS_TRIPLET i386-linux-gnu)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

include(${CMAKE_CURRENT_LIST_DIR}/cross-prefix.cmake)

# GoogleTest and jsoncpp built for 32 bits come first; Boost and utfcpp are
# header-only and the build machine's headers serve both word sizes.
set(CMAKE_PREFIX_PATH ${KORVANE_CROSS_PREFIX})
set(KORVANE_CROSS_HEADERS /usr/include)
set(Boost_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "header-only Boost for the 32-bit build")
set(utf8cpp_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "utfcpp for the 32-bit build")

find_program(KORVANE_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_QEMU_I386})

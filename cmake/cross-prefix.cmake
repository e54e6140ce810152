# Where tools/setup-windows.sh installs what a cross build links against
# (GoogleTest, jsoncpp, links to the header-only libraries), one folder per
# target. KORVANE_CROSS_ROOT in the environment moves it.
if(DEFINED ENV{KORVANE_CROSS_ROOT})
  set(KORVANE_CROSS_ROOT $ENV{KORVANE_CROSS_ROOT})
else()
  set(KORVANE_CROSS_ROOT /opt/korvane-cross)
endif()
set(KORVANE_CROSS_PREFIX ${KORVANE_CROSS_ROOT}/${KORVANE_CROSS_TRIPLET})
# try_compile projects see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_CROSS_ROOT)

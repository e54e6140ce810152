# utfcpp for the cross builds: the build machine's header-only library.
if(NOT TARGET utf8cpp)
  add_library(utf8cpp INTERFACE IMPORTED)
  set_target_properties(utf8cpp PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KORVANE_CROSS_HEADERS}/utf8cpp)
endif()
set(utf8cpp_FOUND TRUE)

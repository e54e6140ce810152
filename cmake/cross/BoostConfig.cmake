# Boost for the cross builds: the build machine's headers, used header-only
# (every Boost library this project uses can be). The toolchain file puts
# them on the compiler's standard include path, so the targets carry no
# include folder of their own; any component asked for is the headers.
file(STRINGS ${KORVANE_CROSS_HEADERS}/boost/version.hpp _korvane_boost_line
  REGEX "^#define BOOST_LIB_VERSION ")
string(REGEX REPLACE ".*\"([0-9]+)_([0-9]+)(_([0-9]+))?\".*" "\\1.\\2" Boost_VERSION "${_korvane_boost_line}")
set(Boost_VERSION_STRING ${Boost_VERSION})
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  add_library(Boost::boost INTERFACE IMPORTED)
  set_target_properties(Boost::boost PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
endif()
foreach(_korvane_component IN LISTS Boost_FIND_COMPONENTS)
  if(NOT TARGET Boost::${_korvane_component})
    add_library(Boost::${_korvane_component} INTERFACE IMPORTED)
    set_target_properties(Boost::${_korvane_component} PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
  endif()
  set(Boost_${_korvane_component}_FOUND TRUE)
endforeach()
set(Boost_INCLUDE_DIRS ${KORVANE_CROSS_HEADERS})
set(Boost_FOUND TRUE)

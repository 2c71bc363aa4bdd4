# Chooses the site profile and generates the header DefaultSites() is built from.
if(XINGLAN_SITES STREQUAL "demo")
  set(_profile "${PROJECT_SOURCE_DIR}/sites/demo.cmake")
else()
  get_filename_component(_profile "${XINGLAN_SITES}" ABSOLUTE)
endif()
if(NOT EXISTS "${_profile}")
  message(FATAL_ERROR "Site profile not found: ${_profile}")
endif()
include("${_profile}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_profile}")

foreach(_var XINGLAN_CATALOGUE_BASE XINGLAN_CATALOGUE_DOMAIN XINGLAN_BT_PAGE_PREFIX
             XINGLAN_TAG_DOMAINS XINGLAN_CORE_PAGES XINGLAN_CORE3_OPERATOR
             XINGLAN_FORUM_PAGE XINGLAN_FILE_HOST_PAGE XINGLAN_ENGINE1_SEARCH
             XINGLAN_ENGINE2_SITE XINGLAN_NOTICE_PAGE)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "Site profile ${_profile} does not set ${_var}")
  endif()
endforeach()
if(NOT DEFINED XINGLAN_UPDATE_PUBLIC_KEY)
  set(XINGLAN_UPDATE_PUBLIC_KEY "")
endif()
# The serial of the newest signed site table the build's sites already
# hold: a table at or below it is never taken, even on a fresh data folder.
if(NOT DEFINED XINGLAN_SITE_TABLE_MIN_SERIAL OR "${XINGLAN_SITE_TABLE_MIN_SERIAL}" STREQUAL "")
  set(XINGLAN_SITE_TABLE_MIN_SERIAL 0)
endif()
string(LENGTH "${XINGLAN_SITE_TABLE_MIN_SERIAL}" _serial_digits)
if(NOT XINGLAN_SITE_TABLE_MIN_SERIAL MATCHES "^[0-9]+$" OR _serial_digits GREATER 18)
  message(FATAL_ERROR "Site profile ${_profile}: XINGLAN_SITE_TABLE_MIN_SERIAL must be a number of at most 18 digits")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/DemoUpdateKey.cmake")

set(XINGLAN_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/site_profile.h.in"
               "${XINGLAN_GENERATED_DIR}/xinglan/site_profile.h" @ONLY)

# A profile that names no update key but asks for the demo's gets a key pair
# made here, once, inside the build folder: the demo sites sign with its
# secret half and the build trusts only its public half. No secret is ever
# part of the source tree.
set(XINGLAN_DEMO_UPDATE_KEY_DIR "${PROJECT_BINARY_DIR}/demo-update-key")
if(XINGLAN_DEMO_UPDATE_KEY AND "${XINGLAN_UPDATE_PUBLIC_KEY}" STREQUAL "")
  if(NOT EXISTS "${XINGLAN_DEMO_UPDATE_KEY_DIR}/public.key" OR
     NOT EXISTS "${XINGLAN_DEMO_UPDATE_KEY_DIR}/secret.key")
    file(MAKE_DIRECTORY "${XINGLAN_DEMO_UPDATE_KEY_DIR}")
    file(CHMOD "${XINGLAN_DEMO_UPDATE_KEY_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    try_run(_keygen_run _keygen_compiled
      "${PROJECT_BINARY_DIR}/demo-update-keygen"
      "${PROJECT_SOURCE_DIR}/cmake/keygen/make_update_key.c"
      LINK_LIBRARIES PkgConfig::SODIUM
      COMPILE_OUTPUT_VARIABLE _keygen_log
      ARGS "${XINGLAN_DEMO_UPDATE_KEY_DIR}")
    if(NOT _keygen_compiled OR NOT _keygen_run EQUAL 0)
      message(FATAL_ERROR "Cannot make the demo update key:\n${_keygen_log}")
    endif()
  endif()
  file(READ "${XINGLAN_DEMO_UPDATE_KEY_DIR}/public.key" XINGLAN_UPDATE_PUBLIC_KEY)
  string(STRIP "${XINGLAN_UPDATE_PUBLIC_KEY}" XINGLAN_UPDATE_PUBLIC_KEY)
endif()

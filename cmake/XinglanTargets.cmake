# One static library per source folder. Sources are picked up by glob so a
# new file needs no edit here; a folder with no sources yet is an interface
# library so dependents still link.
function(xinglan_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${XINGLAN_GENERATED_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE xinglan_warnings ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${XINGLAN_GENERATED_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# One test executable per folder of tests; each becomes one ctest entry.
function(xinglan_test_dir name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE xinglan_warnings ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    XINGLAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    XINGLAN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    XINGLAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

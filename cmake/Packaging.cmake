# Install rules and the Debian package. Only the program and its desktop
# files are installed: the demo sites, tests and benchmarks stay in the build.
include(GNUInstallDirs)

set(XINGLAN_APP_ID "io.github.xinglan.Xinglan")
set(_pkg "${PROJECT_SOURCE_DIR}/packaging")

install(TARGETS xinglan RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${_pkg}/${XINGLAN_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_pkg}/${XINGLAN_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_pkg}/${XINGLAN_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The bitmap icon is drawn from the SVG at build time, so the two never drift.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found (Debian: librsvg2-bin; scripts/install-deps installs it)")
endif()
set(_png "${PROJECT_BINARY_DIR}/icons/256x256/${XINGLAN_APP_ID}.png")
add_custom_command(OUTPUT "${_png}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/icons/256x256"
  COMMAND "${RSVG_CONVERT}" -w 256 -h 256 -o "${_png}" "${_pkg}/${XINGLAN_APP_ID}.svg"
  DEPENDS "${_pkg}/${XINGLAN_APP_ID}.svg"
  VERBATIM)
add_custom_target(xinglan_icon ALL DEPENDS "${_png}")
# Everything installed comes with the program's own target, so building only
# xinglan and then installing works.
add_dependencies(xinglan xinglan_icon)
install(FILES "${_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")

# The package carries the sites (and the update key) the build was configured
# with; its description names the profile so two builds can be told apart.
if(XINGLAN_SITES STREQUAL "demo")
  set(XINGLAN_SITES_NAME "demo")
else()
  get_filename_component(XINGLAN_SITES_NAME "${XINGLAN_SITES}" NAME_WE)
endif()
set(XINGLAN_PACKAGE_MAINTAINER "xinglan maintainers <maintainers@xinglan.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "xinglan")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "xinglan")
set(CPACK_PACKAGE_CONTACT "${XINGLAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find films and series and play them in cloud players")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/xinglan/xinglan")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "星澜云点播 browses a film catalogue site by category or keyword, searches two
torrent sites, plays links through cloud on-demand player pages in an embedded
browser and keeps a records file of saved films.
.
Site profile: ${XINGLAN_SITES_NAME}")
# Library dependencies come from the binary; only what no ELF file names is
# listed here: a font that can draw the Chinese interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)

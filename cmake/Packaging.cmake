# SPDX-License-Identifier: MIT
# What a distribution needs beside the programs: the AppStream metainfo, the
# copyright file, and the Debian package made by `cpack -G DEB`.
# Included at the end of the top-level CMakeLists.txt, when every program is known.

# The project has no public home yet (the AppStream id is a placeholder): the
# fields that would name one are left out until project() has a HOMEPAGE_URL.
set(VELK_APPSTREAM_ID "org.example.velk")
set(VELK_METAINFO_WEB "")
set(VELK_COPYRIGHT_SOURCE "")
if(PROJECT_HOMEPAGE_URL)
  set(VELK_METAINFO_WEB "  <url type=\"homepage\">${PROJECT_HOMEPAGE_URL}</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>The main window connected to the simulated board</caption>
      <image>${PROJECT_HOMEPAGE_URL}/docs/window.png</image>
    </screenshot>
  </screenshots>
")
  set(VELK_COPYRIGHT_SOURCE "Source: ${PROJECT_HOMEPAGE_URL}\n")
endif()
set(VELK_RELEASE_DATE "2026-12-12")
set(VELK_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 12:00:00 +0000")
set(VELK_DEB_RELEASE 1)
set(VELK_DEB_VERSION "${PROJECT_VERSION}-${VELK_DEB_RELEASE}")

# ---- AppStream metainfo: every program installed into bin/ ----
set(VELK_PROVIDED_BINARIES "")
foreach(program IN ITEMS velk velk-sim velk-cli)
  if(TARGET ${program})
    string(APPEND VELK_PROVIDED_BINARIES "    <binary>${program}</binary>\n")
  endif()
endforeach()
string(STRIP "${VELK_PROVIDED_BINARIES}" VELK_PROVIDED_BINARIES)
set(VELK_PROVIDED_BINARIES "    ${VELK_PROVIDED_BINARIES}")
configure_file(${PROJECT_SOURCE_DIR}/res/velk.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${VELK_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${VELK_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- copyright file in Debian's machine-readable form, from LICENSE ----
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" grant)
string(SUBSTRING "${licence}" ${grant} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(VELK_LICENSE_TEXT " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian changelog goes into the package only (see DebianStage.cmake).
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VENDOR "${VELK_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${VELK_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELK_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(PROJECT_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
endif()
# The libraries come from the programs themselves; what they load by other
# means is named here: the window's Japanese texts need a font with the glyphs,
# Qt finds its display plugins and its Japanese translations at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "evaluation program for a four-channel colour sensor board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"velk talks to the VELK colour sensor evaluation board over a serial port.
It shows each reading of the red, green, blue and clear channels as numbers,
bars, hue, saturation and value and on a hue-value chart, reads and writes the
sensor's gain registers and balances white with one click.
.
velk-sim simulates the board on a pseudo-terminal, so that the program can be
tried without hardware.")
set(CPACK_VELK_CHANGELOG "${PROJECT_BINARY_DIR}/changelog.Debian")
set(CPACK_VELK_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_VELK_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_VELK_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_VELK_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStage.cmake)
include(CPack)

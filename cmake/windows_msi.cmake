# SPDX-License-Identifier: MIT
# The Windows installer package, velk-<version>-win64.msi in the build
# directory (target velk_msi, part of `all`: its test installs it): packaging/velk.wxs built by
# wixl through packaging/build_msi.sh, from a stage of its own holding the
# programs stripped, the licence and both manuals as text. Included after
# windows_zip.cmake, whose licence and velk-cli manual it takes.

find_program(VELK_WIXL wixl)
find_program(VELK_MSIBUILD msibuild)
if(NOT VELK_WIXL OR NOT VELK_MSIBUILD OR NOT TARGET velk_zip_licence OR NOT TARGET velk_zip_manual)
  message(STATUS "No wixl, msibuild, mandoc or LICENSE: no installer package (Debian packages wixl, msitools, mandoc)")
  return()
endif()

set(msi_stage ${CMAKE_BINARY_DIR}/msi/stage)
set(VELK_MSI_FILE ${CMAKE_BINARY_DIR}/velk-${PROJECT_VERSION}-win64.msi)
# The installer compares the first three fields of a version and ignores the
# fourth: a release that should replace another changes one of the three.
set(VELK_MSI_VERSION ${PROJECT_VERSION})

add_custom_command(OUTPUT ${msi_stage}/velk.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${msi_stage}
  COMMAND sh -c "\"$0\" -T ascii -O width=78 \"$1\" | sed -e 's/.\\x08//g' -e 's/\\r*$/\\r/' > \"$2\""
          ${VELK_MANDOC} ${PROJECT_SOURCE_DIR}/man/velk.1 ${msi_stage}/velk.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/man/velk.1 VERBATIM)

add_custom_command(OUTPUT ${VELK_MSI_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${msi_stage}
  COMMAND ${CMAKE_STRIP} -o ${msi_stage}/velk.exe $<TARGET_FILE:velk>
  COMMAND ${CMAKE_STRIP} -o ${msi_stage}/velk-cli.exe $<TARGET_FILE:velk-cli>
  COMMAND ${CMAKE_COMMAND} -E copy ${zip_dir}/LICENSE.txt ${zip_dir}/velk-cli.txt ${msi_stage}
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/build_msi.sh ${VELK_MSI_FILE} ${msi_stage} ${VELK_MSI_VERSION}
          ${VELK_PUBLISHER} ${VELK_HELP_LINK} ${PROJECT_DESCRIPTION}
  DEPENDS velk velk-cli ${zip_dir}/LICENSE.txt ${zip_dir}/velk-cli.txt ${msi_stage}/velk.txt
          ${PROJECT_SOURCE_DIR}/packaging/velk.wxs ${PROJECT_SOURCE_DIR}/packaging/environment.idt
          ${PROJECT_SOURCE_DIR}/packaging/build_msi.sh
  COMMENT "Building the installer package velk-${PROJECT_VERSION}-win64.msi"
  VERBATIM)
add_custom_target(velk_msi ALL DEPENDS ${VELK_MSI_FILE})

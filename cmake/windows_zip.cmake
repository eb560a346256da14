# SPDX-License-Identifier: MIT
# The Windows zip, made by `cpack -G ZIP` in the build directory: velk-cli.exe
# and velk.exe (each installed by its own folder into ${CMAKE_INSTALL_BINDIR},
# the zip's top), velk-cli's manual page as plain text and the licence, with
# Windows line ends.

# Text files for Windows: CR LF line ends; a manual page without the
# overstrike that marks bold and underline on a terminal.
set(zip_dir ${CMAKE_BINARY_DIR}/zip)
file(MAKE_DIRECTORY ${zip_dir})

if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  add_custom_command(OUTPUT ${zip_dir}/LICENSE.txt
    COMMAND sh -c "sed -e 's/\\r*$/\\r/' \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/LICENSE ${zip_dir}/LICENSE.txt
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE VERBATIM)
  add_custom_target(velk_zip_licence ALL DEPENDS ${zip_dir}/LICENSE.txt)
  install(FILES ${zip_dir}/LICENSE.txt DESTINATION .)
else()
  message(STATUS "No LICENSE in the source tree: the zip goes without it")
endif()

set(manual ${PROJECT_SOURCE_DIR}/man/velk-cli.1)
find_program(VELK_MANDOC mandoc)
if(EXISTS ${manual} AND VELK_MANDOC)
  add_custom_command(OUTPUT ${zip_dir}/velk-cli.txt
    COMMAND sh -c "\"$0\" -T ascii -O width=78 \"$1\" | sed -e 's/.\\x08//g' -e 's/\\r*$/\\r/' > \"$2\""
            ${VELK_MANDOC} ${manual} ${zip_dir}/velk-cli.txt
    DEPENDS ${manual} VERBATIM)
  add_custom_target(velk_zip_manual ALL DEPENDS ${zip_dir}/velk-cli.txt)
  install(FILES ${zip_dir}/velk-cli.txt DESTINATION .)
else()
  message(STATUS "No man/velk-cli.1 or no mandoc: the zip goes without the manual")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_FILE_NAME velk-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

# SPDX-License-Identifier: MIT
# velk_add_win32_resources(TARGET): gives a Windows program of ours its
# resource script (res/velk_win32.rc.in): the manifest that asks for version 6
# of the common controls, and the version record. Needs the RC language
# (enabled in the top-level WIN32 branch).
function(velk_add_win32_resources target)
  set(dir ${CMAKE_BINARY_DIR}/win32-resources/${target})
  set(VELK_MANIFEST_NAME ${target})
  set(VELK_MANIFEST_FILE ${dir}/${target}.exe.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/res/velk.exe.manifest.in ${VELK_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/velk_win32.rc.in ${dir}/${target}.rc @ONLY)
  # windres reads the manifest; CMake does not scan a resource script for it.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${VELK_MANIFEST_FILE})
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()

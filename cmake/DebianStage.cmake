# SPDX-License-Identifier: MIT
# Run by cpack on the staged files before the .deb is made: what Debian's
# helpers do to an upstream install. Programs lose the sections that cpack's
# plain strip keeps, manual pages are compressed, and the Debian changelog is
# put beside the copyright file, both with `gzip -9n`.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(velk_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

file(GLOB programs LIST_DIRECTORIES false "${root}/${CPACK_VELK_BINDIR}/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_VELK_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip ${program}: ${status}")
    endif()
  endif()
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/${CPACK_VELK_MANDIR}/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    velk_gzip("${page}")
  endif()
endforeach()

file(COPY "${CPACK_VELK_CHANGELOG}" DESTINATION "${root}/${CPACK_VELK_DOCDIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
velk_gzip("${root}/${CPACK_VELK_DOCDIR}/changelog.Debian")

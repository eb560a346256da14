# SPDX-License-Identifier: MIT
# CLI11 and nlohmann-json are header-only, and Debian packs them for the
# host only. The cross compiler must never search /usr/include itself (the
# host's C library would shadow mingw's), so their two folders are copied
# into the build tree and given to it as system headers.
set(velk_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps.sh")
  endif()
  file(COPY /usr/include/${dir} DESTINATION ${velk_host_headers})
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${velk_host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${velk_host_headers})

# SPDX-License-Identifier: MIT
# Run as a script (cmake -P) at build time: writes OUTPUT, a C++ source that
# holds each of FILES (a list separated by "|") as a string, named by the
# file's name without its extension, in namespace NAMESPACE. The texts keep
# their comment lines, so the program carries the data's sources with it.
string(REPLACE "|" ";" files "${FILES}")
set(text "// Generated from ${FILES} by cmake/embed_text.cmake; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME_WE)
  file(READ "${file}" content)
  string(FIND "${content}" ")velk_data\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's delimiter")
  endif()
  string(APPEND text "extern const std::string_view k_${name};\nconst std::string_view k_${name} = R\"velk_data(${content})velk_data\";\n")
endforeach()
string(APPEND text "}\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

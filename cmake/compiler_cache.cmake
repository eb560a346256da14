# SPDX-License-Identifier: MIT
# ccache in front of the compiler where it is installed: a second build of
# the same sources (another build directory, a clean clone) then takes its
# objects from the cache. Nothing needs it; -DVELK_CCACHE=OFF leaves it out.
option(VELK_CCACHE "Compile through ccache when it is installed" ON)
if(VELK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VELK_CCACHE_PROGRAM ccache)
  if(VELK_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VELK_CCACHE_PROGRAM})
  endif()
endif()

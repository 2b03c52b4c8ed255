# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers shared by the subsystem libraries, tools, tests and benchmarks.

# Sources named *_avx2.cpp hold AVX2 kernels; they alone get the AVX2 flags,
# and the code that calls them checks the processor first.
function(quorvan_simd_flags)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    foreach(src ${ARGN})
      if(src MATCHES "_avx2\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
      endif()
    endforeach()
  endif()
endfunction()

# quorvan_library(<name> DEPS <targets...> [EXCLUDE <files...>]): one static library
# from every .cpp file in the current source folder but the excluded ones.
function(quorvan_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    list(FILTER sources EXCLUDE REGEX "_(sse2|avx2)\\.cpp$")
  endif()
  quorvan_simd_flags(${sources})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

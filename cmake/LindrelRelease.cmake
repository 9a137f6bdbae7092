# What the two binaries we hand to users, Lindrel.exe and storm.dll, carry
# beyond their code: a version resource (and for the program its manifest),
# both generated from the version in the top CMakeLists.txt, and the runtime
# they are linked with.
#
#   lindrel_release_binary(<target> <resource script> [MANIFEST <template>])
#
# The script may include "LindrelVersion.h"; a manifest template is
# configured to "<target>.manifest" beside it, where the script finds it.
#
# Both binaries run on a 486 (tests/dist disassembles them to hold it so).
# Their code and every library of ours they link is built without
# exceptions, and they take their allocation functions from
# NothrowAllocation.cpp, so that none of the C++ runtime's exception, type
# or formatting support is linked. For the 486 the C runtime's start-up
# objects and support libraries come from tools/setup.sh, built from
# Debian's source for that processor; the i686 twin tree links the
# compiler's own.
if(NOT WIN32)
  return()
endif()

set(LINDREL_VERSION_QUAD
    "${CMAKE_PROJECT_VERSION_MAJOR}.${CMAKE_PROJECT_VERSION_MINOR}.${CMAKE_PROJECT_VERSION_PATCH}.0")
set(LINDREL_COPYRIGHT "Copyright (C) 2026 the Lindrel developers")
set(LINDREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/LindrelVersion.h.in ${LINDREL_GENERATED_DIR}/LindrelVersion.h @ONLY)

# The posix-thread runtime of the cross compiler links winpthreads into every
# C++ program (the exception unwinder locks through it), and winpthreads
# imports kernel32 functions that Windows 95 and NT 4 lack:
# AddVectoredExceptionHandler, GetTickCount64, TryEnterCriticalSection and
# more. Lindrel uses no C++ threads, so the shipped binaries link with the
# same compiler's win32-thread runtime instead: -B puts its crtbegin/crtend,
# libgcc and libstdc++ ahead of the posix ones. Tests keep the posix runtime,
# which GoogleTest needs. tests/dist checks what the binaries import.
if(NOT DEFINED CACHE{LINDREL_WIN32_RUNTIME_DIR})
  string(REGEX REPLACE "-posix$" "-win32" sibling "${CMAKE_CXX_COMPILER}")
  set(runtime_dir "")
  if(NOT sibling STREQUAL CMAKE_CXX_COMPILER AND EXISTS "${sibling}")
    execute_process(COMMAND "${sibling}" -dumpfullversion
                    OUTPUT_VARIABLE sibling_version OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${sibling}" -print-libgcc-file-name
                    OUTPUT_VARIABLE sibling_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(sibling_version VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION AND EXISTS "${sibling_libgcc}")
      get_filename_component(runtime_dir "${sibling_libgcc}" DIRECTORY)
    endif()
  endif()
  if(NOT runtime_dir)
    message(FATAL_ERROR "Lindrel: no win32-thread runtime of the same version beside ${CMAKE_CXX_COMPILER}; "
                        "tools/setup.sh installs it (g++-mingw-w64-i686)")
  endif()
  set(LINDREL_WIN32_RUNTIME_DIR "${runtime_dir}" CACHE INTERNAL
      "Runtime folder of the win32-thread cross compiler, for the shipped binaries")
endif()
set(LINDREL_RELEASE_LINK_OPTIONS "-B${LINDREL_WIN32_RUNTIME_DIR}/")
if(LINDREL_TARGET_PROCESSOR STREQUAL "i486")
  set(runtime "${LINDREL_PROCESSOR_DEPS}/runtime")
  if(NOT EXISTS "${runtime}/crt2.o" OR NOT EXISTS "${runtime}/dllcrt2.o")
    message(FATAL_ERROR "Lindrel: no C runtime for the 486 in ${runtime}; tools/setup.sh builds it")
  endif()
  # The first -B is searched first, for the start-up objects and libraries.
  list(PREPEND LINDREL_RELEASE_LINK_OPTIONS "-B${runtime}/")
endif()

# Builds a shipped target's code, and that of the libraries of ours it
# links, without exceptions.
function(lindrel_release_without_exceptions target)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(done ${link} LINDREL_WITHOUT_EXCEPTIONS)
      if(NOT done)
        set_property(TARGET ${link} PROPERTY LINDREL_WITHOUT_EXCEPTIONS TRUE)
        lindrel_release_without_exceptions(${link})
      endif()
    endif()
  endforeach()
endfunction()

function(lindrel_release_binary target script)
  cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
  get_filename_component(script "${script}" ABSOLUTE)
  set(beside ${CMAKE_CURRENT_BINARY_DIR}/${target}.release)
  set(depends ${LINDREL_GENERATED_DIR}/LindrelVersion.h)
  if(ARG_MANIFEST)
    configure_file(${ARG_MANIFEST} ${beside}/${target}.manifest @ONLY)
    list(APPEND depends ${beside}/${target}.manifest)
  endif()
  target_sources(${target} PRIVATE ${script})
  # windres looks for the manifest named in the script on the include path.
  set_property(SOURCE ${script} APPEND PROPERTY INCLUDE_DIRECTORIES ${LINDREL_GENERATED_DIR} ${beside})
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${depends})
  target_link_options(${target} PRIVATE ${LINDREL_RELEASE_LINK_OPTIONS})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/NothrowAllocation.cpp)
  lindrel_release_without_exceptions(${target})
endfunction()

# Cross-compiles the Windows side: 32-bit, posix threads (GoogleTest needs
# them), the C and C++ runtimes linked in statically, tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The processor the code is built for. i486 is what the shipped binaries
# promise (Windows 95's machines); i686 is the compiler's own default, kept
# for the benchmarks' twin tree that shows what the 486 costs. Tuned for
# today's processors either way; tools/setup.sh builds the libraries with the
# same flags. The -mtune=generic of both keeps every other choice equal.
set(LINDREL_TARGET_PROCESSOR i486 CACHE STRING "Processor the Windows tree is built for: i486 or i686")
set_property(CACHE LINDREL_TARGET_PROCESSOR PROPERTY STRINGS i486 i686)
if(NOT LINDREL_TARGET_PROCESSOR MATCHES "^(i486|i686)$")
  message(FATAL_ERROR "LINDREL_TARGET_PROCESSOR is '${LINDREL_TARGET_PROCESSOR}'; it is i486 or i686")
endif()
# Directory options, so that every target of the tree is built for the
# processor chosen. No Windows code asks a type at run time: without RTTI the
# shipped binaries carry none of the runtime's type support, and the tests,
# which derive from the product's classes, are built the same way.
add_compile_options(-march=${LINDREL_TARGET_PROCESSOR} -mtune=generic $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)

# zlib, libbz2 and libdeflate come from tools/setup.sh, built from Debian's
# source packages under build/deps/<processor> (LINDREL_DEPS when the build
# folder moves), and for the 486 the C runtime's start-up and support
# libraries under build/deps/i486/runtime.
if(DEFINED ENV{LINDREL_DEPS})
  set(LINDREL_DEPS $ENV{LINDREL_DEPS})
else()
  get_filename_component(LINDREL_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/deps ABSOLUTE)
endif()
set(LINDREL_PROCESSOR_DEPS ${LINDREL_DEPS}/${LINDREL_TARGET_PROCESSOR})
set(CMAKE_FIND_ROOT_PATH ${LINDREL_PROCESSOR_DEPS} /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Subsystem 4.0 keeps both binaries loadable on the oldest systems we name.
set(LINDREL_WIN32_LINK_FLAGS
    "-static -static-libgcc -static-libstdc++ -Wl,--major-subsystem-version,4,--minor-subsystem-version,0 -Wl,--major-os-version,4,--minor-os-version,0")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${LINDREL_WIN32_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${LINDREL_WIN32_LINK_FLAGS}")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# zlib goes into storm.dll itself, so the release needs no zlib1.dll beside
# it.
set(ZLIB_USE_STATIC_LIBS ON)

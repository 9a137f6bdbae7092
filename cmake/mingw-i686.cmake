# Cross-compiles the Windows side: 32-bit, posix threads (GoogleTest needs
# them), the C and C++ runtimes linked in statically, tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# libbz2 and libdeflate come from tools/setup.sh, built from Debian's
# source packages under build/deps (LINDREL_DEPS when the build folder moves).
if(DEFINED ENV{LINDREL_DEPS})
  set(LINDREL_DEPS $ENV{LINDREL_DEPS})
else()
  get_filename_component(LINDREL_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/deps ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH ${LINDREL_DEPS}/i686 /usr/i686-w64-mingw32)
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
# it. A tree configured before this found the import library; look again.
set(ZLIB_USE_STATIC_LIBS ON)
if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
  unset(ZLIB_LIBRARY_RELEASE CACHE)
endif()

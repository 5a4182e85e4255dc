# Cross build with Zig's toolchain (zig c++: clang, LLVM's libc++, and the
# C library headers of musl and macOS). Included by cmake/zig-TARGET.cmake,
# which sets zig_target (Zig's name of the target), CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and zig_qemu: the name of qemu-user's program for
# the target, or empty where this machine runs its programs itself or
# cannot run them at all.
#
# COMMON_COLOURS_ZIG names the zig program (found on the PATH otherwise).
# CMake takes a compiler as one program, so small scripts in the build
# folder stand for `zig c++ -target TARGET`, `zig ar` and `zig ranlib`;
# Zig's cache is kept in the build folder too.

# A try_compile project reads this file again: it takes the scripts
# already made, which are forwarded to it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES zig_tools)
if(NOT zig_tools)
  find_program(COMMON_COLOURS_ZIG zig DOC "Zig's compiler, which builds for ${zig_target}")
  if(NOT COMMON_COLOURS_ZIG)
    message(FATAL_ERROR "zig not found: name it with -DCOMMON_COLOURS_ZIG=/path/to/zig")
  endif()
  set(zig_tools ${CMAKE_BINARY_DIR}/zig-${zig_target})
  set(zig_cache ${CMAKE_BINARY_DIR}/zig-cache)
  set(zig_tool_words
    cc "cc -target ${zig_target}"
    c++ "c++ -target ${zig_target}"
    ar "ar"
    ranlib "ranlib")
  while(zig_tool_words)
    list(POP_FRONT zig_tool_words tool words)
    file(WRITE ${zig_tools}/${tool}
      "#!/bin/sh\n"
      "# Made by cmake/zig.cmake.\n"
      ": \"\${ZIG_GLOBAL_CACHE_DIR:=${zig_cache}}\" \"\${ZIG_LOCAL_CACHE_DIR:=${zig_cache}}\"\n"
      "export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR\n"
      "exec \"${COMMON_COLOURS_ZIG}\" ${words} \"$@\"\n")
    file(CHMOD ${zig_tools}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  endwhile()
  # CMake insists on install_name_tool for a Mac, which Zig lacks; it
  # rewrites the load paths of shared libraries, and the project installs
  # none.
  file(WRITE ${zig_tools}/install_name_tool "#!/bin/sh\n# Made by cmake/zig.cmake: nothing to rewrite.\nexit 0\n")
  file(CHMOD ${zig_tools}/install_name_tool PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

set(CMAKE_C_COMPILER ${zig_tools}/cc)
set(CMAKE_CXX_COMPILER ${zig_tools}/c++)
set(CMAKE_AR ${zig_tools}/ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${zig_tools}/ranlib CACHE FILEPATH "Archive indexer")
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(CMAKE_INSTALL_NAME_TOOL ${zig_tools}/install_name_tool CACHE FILEPATH "Load path rewriter")
  set(CMAKE_OSX_SYSROOT "" CACHE PATH "Zig brings the SDK's headers itself")
endif()

# Zig brings the target's headers and libraries itself: nothing of this
# machine's is taken for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(zig_qemu)
  # A static program needs no loader and no sysroot.
  find_program(CROSS_QEMU_PROGRAM NAMES ${zig_qemu} ${zig_qemu}-static)
  if(CROSS_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU_PROGRAM})
  endif()
endif()

# The tests build their own GoogleTest, with this toolchain, from the
# sources Debian's googletest package keeps here.
if(EXISTS /usr/src/googletest)
  set(COMMON_COLOURS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests against")
endif()

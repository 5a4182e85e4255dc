# Cross build for Linux on another processor with Debian's cross compiler
# (g++-TRIPLET), its programs run here by qemu-user, or directly where the
# kernel runs them itself (i686). Included by cmake/TRIPLET.cmake, which
# sets cross_triplet, CMAKE_SYSTEM_PROCESSOR and cross_qemu: the name of
# qemu-user's program for the target, or empty to run programs directly.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)

# The target's libraries and headers only, never the build machine's; the
# programs run during the build (gzip, dpkg) are the build machine's.
set(cross_root /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH ${cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, test discovery and the tests that start the command run the
# target's programs through qemu, which finds their dynamic loader under -L.
# The loader is told the sysroot's library folder as well: left to itself it
# reads the build machine's ld.so.cache, and where Debian's multiarch
# libraries of the target are installed it would mix those with the
# sysroot's (a mix that hangs in fork). No binfmt handler is needed.
if(cross_qemu)
  find_program(CROSS_QEMU_PROGRAM NAMES ${cross_qemu} ${cross_qemu}-static)
  if(CROSS_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU_PROGRAM} -L ${cross_root} -E LD_LIBRARY_PATH=${cross_root}/lib)
  endif()
endif()

# No GoogleTest is installed for the target: the tests build their own from
# the sources Debian's googletest package keeps here.
if(EXISTS /usr/src/googletest)
  set(COMMON_COLOURS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests against")
endif()

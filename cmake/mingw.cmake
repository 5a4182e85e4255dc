# Windows with the mingw-w64 cross compiler of the posix thread model, which
# has std::filesystem and std::thread; the tests run under wine. Included by
# mingw-x86_64.cmake and mingw-i686.cmake, which set CMAKE_SYSTEM_PROCESSOR.
set(MINGW_TARGET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No compiler runtime DLL beside the executables: libgcc, libstdc++ and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(WINE_PROGRAM NAMES wine wine64)
if(WINE_PROGRAM)
  # Without its debug channels, so that wine adds nothing to what a test
  # reads on standard error.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${WINE_PROGRAM})
endif()

# No GoogleTest is installed for the target: the tests build their own from
# the sources Debian's googletest package keeps here.
if(EXISTS /usr/src/googletest)
  set(COMMON_COLOURS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests against")
endif()

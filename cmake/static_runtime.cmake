# The C++ runtime linked into the command, where the toolchain offers it:
# a process that loads libstdc++ and libgcc_s at start pays for mapping
# them and for resolving every one of their symbols (the hardened build
# binds them all before main), which on a small image costs more than all
# its pixel work. The Windows builds link everything statically already
# (cmake/mingw.cmake). A distribution's package, whose policy is to share
# the runtime, turns this off. Not with the sanitizers, whose runtimes
# expect the shared one.
option(COMMON_COLOURS_STATIC_RUNTIME "Link the C++ runtime statically into the command where the toolchain can" ON)

add_library(static_runtime INTERFACE)
set(COMMON_COLOURS_RUNTIME_LINKED_IN OFF)
if(NOT COMMON_COLOURS_STATIC_RUNTIME OR WIN32 OR COMMON_COLOURS_SANITIZE OR COMMON_COLOURS_FUZZ)
  return()
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
check_cxx_source_compiles([[
#include <filesystem>
#include <string>
int main(int argc, char** argv) { return std::filesystem::path(std::string(argv[0])).empty() ? argc : 0; }
]] COMMON_COLOURS_HAS_STATIC_RUNTIME)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(COMMON_COLOURS_HAS_STATIC_RUNTIME)
  target_link_options(static_runtime INTERFACE -static-libstdc++ -static-libgcc)
  set(COMMON_COLOURS_RUNTIME_LINKED_IN ON)
  # The runtime's archive holds far more than the command uses: leaving out
  # the sections nothing refers to takes the command from 1.2 MB to 0.2 MB,
  # so that starting it maps and faults in fewer pages.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--gc-sections" COMMON_COLOURS_HAS_GC_SECTIONS)
  if(COMMON_COLOURS_HAS_GC_SECTIONS)
    target_link_options(static_runtime INTERFACE "LINKER:--gc-sections")
  endif()
endif()

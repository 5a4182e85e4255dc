# The hardening a distribution gives the programs it builds: checked buffer
# functions where the compiler optimises, a canary in every function with an
# array on its stack, relocations made read-only before the program starts,
# and a position-independent executable. On Linux only: elsewhere the
# linkers and C libraries differ. Not with the sanitizers, which check the
# same things themselves and intercept the unchecked functions. Each is
# added only where the flags given (CXXFLAGS, LDFLAGS, CMAKE_CXX_FLAGS...)
# and the compiler's own defaults ask for none of its kind, so that a
# packager's choice stands: -D_FORTIFY_SOURCE=3 stays 3.
option(COMMON_COLOURS_HARDEN "Build hardened, as distributions build programs (Linux)" ON)
if(NOT COMMON_COLOURS_HARDEN OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR COMMON_COLOURS_SANITIZE OR COMMON_COLOURS_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# The flags given for this build, the build type's included; the last -O
# of them is the optimisation, none at all the compiler's -O0.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(given_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}} ")
string(REGEX MATCHALL " -O[^ ]*" optimisations "${given_flags}")
list(POP_BACK optimisations optimisation)

# Fortification needs optimisation; where the flags or the compiler define
# it already (some compilers do, at -O), at whatever level, it is left so.
# Checked again at every configure: the flags may have changed.
unset(COMMON_COLOURS_FORTIFIED_ALREADY CACHE)
set(CMAKE_REQUIRED_FLAGS "${given_flags}")
check_cxx_source_compiles([[
#include <cstdio>
#ifndef _FORTIFY_SOURCE
#error not fortified
#endif
int main() { return 0; }
]] COMMON_COLOURS_FORTIFIED_ALREADY)
unset(CMAKE_REQUIRED_FLAGS)
if(CMAKE_CONFIGURATION_TYPES)
  # One configuration of many: every one but Debug optimises.
  if(NOT COMMON_COLOURS_FORTIFIED_ALREADY)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
elseif(NOT COMMON_COLOURS_FORTIFIED_ALREADY AND optimisation AND NOT optimisation STREQUAL " -O0")
  add_compile_options(-D_FORTIFY_SOURCE=2)
endif()

if(NOT given_flags MATCHES " -f(no-)?stack-protector")
  check_cxx_compiler_flag(-fstack-protector-strong COMMON_COLOURS_HAS_STACK_PROTECTOR)
  if(COMMON_COLOURS_HAS_STACK_PROTECTOR)
    add_compile_options(-fstack-protector-strong)
  endif()
endif()

if(NOT " ${CMAKE_EXE_LINKER_FLAGS} " MATCHES "relro|,now|-z now")
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" COMMON_COLOURS_HAS_BIND_NOW)
  if(COMMON_COLOURS_HAS_BIND_NOW)
    add_link_options("LINKER:-z,relro,-z,now")
  endif()
endif()

check_pie_supported(LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

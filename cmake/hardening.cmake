# The hardening a distribution gives the programs it builds: checked buffer
# functions where the compiler optimises, a canary in every function with an
# array on its stack, relocations made read-only before the program starts,
# and a position-independent executable. On Linux only: elsewhere the
# linkers and C libraries differ. Not with the sanitizers, which check the
# same things themselves and intercept the unchecked functions.
option(COMMON_COLOURS_HARDEN "Build hardened, as distributions build programs (Linux)" ON)
if(NOT COMMON_COLOURS_HARDEN OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR COMMON_COLOURS_SANITIZE OR COMMON_COLOURS_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Fortification needs optimisation; a compiler that defines it already, with
# another level, would warn of the redefinition.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

check_cxx_compiler_flag(-fstack-protector-strong COMMON_COLOURS_HAS_STACK_PROTECTOR)
if(COMMON_COLOURS_HAS_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
endif()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" COMMON_COLOURS_HAS_BIND_NOW)
if(COMMON_COLOURS_HAS_BIND_NOW)
  add_link_options("LINKER:-z,relro,-z,now")
endif()

check_pie_supported(LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# Whether the tests are built, and the GoogleTest they are built against.
# COMMON_COLOURS_TESTS is AUTO by default: the tests are built where
# GoogleTest is found and left out elsewhere, so that building the command
# needs no more than CMake and a compiler. ON insists on them, OFF leaves
# them out. AUTO is decided again at every configure, so installing
# GoogleTest later brings the tests in. Past this file COMMON_COLOURS_TESTS
# is ON or OFF.
set(COMMON_COLOURS_TESTS AUTO CACHE STRING "Build the tests: AUTO (where GoogleTest is found), ON or OFF")
set_property(CACHE COMMON_COLOURS_TESTS PROPERTY STRINGS AUTO ON OFF)
# An installed GoogleTest is built for this machine; a cross build needs one
# built for its target, from sources such as those Debian's googletest
# package keeps in /usr/src/googletest.
set(COMMON_COLOURS_GTEST_SOURCE "" CACHE PATH "GoogleTest sources to build the tests against instead of an installed GoogleTest")

string(TOUPPER "${COMMON_COLOURS_TESTS}" tests_wanted)
if(tests_wanted STREQUAL "AUTO")
  set(tests_required OFF)
elseif(COMMON_COLOURS_TESTS)
  set(tests_required ON)
else()
  set(COMMON_COLOURS_TESTS OFF)
  return()
endif()

if(COMMON_COLOURS_GTEST_SOURCE)
  # The distribution's top folder holds googletest/ and googlemock/; only
  # the first is needed.
  set(gtest_folder ${COMMON_COLOURS_GTEST_SOURCE})
  if(EXISTS ${gtest_folder}/googletest/CMakeLists.txt)
    set(gtest_folder ${gtest_folder}/googletest)
  endif()
  if(NOT EXISTS ${gtest_folder}/CMakeLists.txt)
    message(FATAL_ERROR "COMMON_COLOURS_GTEST_SOURCE: no GoogleTest sources in ${COMMON_COLOURS_GTEST_SOURCE}")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${gtest_folder} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main)
    # Its own code is not held to the project's warnings either.
    target_compile_options(${library} PRIVATE -w)
    # Its headers are another project's: the project's warnings stop at them,
    # as they do at an installed GoogleTest's.
    get_target_property(headers ${library} INTERFACE_INCLUDE_DIRECTORIES)
    set_target_properties(${library} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${headers}")
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  set(COMMON_COLOURS_TESTS ON)
  return()
endif()

if(tests_required)
  find_package(GTest REQUIRED)
else()
  find_package(GTest QUIET)
endif()
if(GTest_FOUND)
  set(COMMON_COLOURS_TESTS ON)
else()
  message(STATUS "GoogleTest not found: the tests are left out. Install it (libgtest-dev on Debian), "
                 "or name its sources with -DCOMMON_COLOURS_GTEST_SOURCE=/usr/src/googletest")
  set(COMMON_COLOURS_TESTS OFF)
endif()

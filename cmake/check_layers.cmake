# Holds every source file of the layers to what its layer may include:
#   cmake -DSOURCE_DIR=<a source tree> -P check_layers.cmake
#
# With -DEXPECTED_FAULTS=N it checks the check itself: it passes only when
# the tree breaks the rule in exactly N places, each of which it lists.
#
#   platform/  platform/... and its own files
#   outputs/   platform/..., outputs/... and its own files
#   bitmap/    platform/..., outputs/..., bitmap/... and its own files
#   compare/   platform/..., outputs/..., bitmap/..., compare/... and its own files
#   testing/   its own files only: a fixture shares no code with what it checks
#
# A layer's own files are included by their bare names and must lie in the
# folder of the file that includes them; a system's own file (unix/ or
# win/ of a layer) may also include those of its layer's folder, never
# another system's. A public header of a layer is named with the layer's folder, as in "bitmap/bitmap.h", and must be in
# that layer's include/. Anything else, a path with "../" included, fails.
# The build's include folders enforce most of this already; this check
# also catches what they cannot see, such as a relative path.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<a source tree> -P check_layers.cmake")
endif()

set(allowed_platform platform)
set(allowed_outputs platform outputs)
set(allowed_bitmap platform outputs bitmap)
set(allowed_compare platform outputs bitmap compare)
set(allowed_testing)

set(faults 0)
foreach(layer platform outputs bitmap compare testing)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(folder ${SOURCE_DIR}/${source} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      set(fine FALSE)
      if(included MATCHES "^([a-z]+)/[^/]+$")
        set(other ${CMAKE_MATCH_1})
        if(other IN_LIST allowed_${layer} AND EXISTS ${SOURCE_DIR}/${other}/include/${included})
          set(fine TRUE)
        endif()
      elseif(NOT included MATCHES "/" AND EXISTS ${folder}/${included})
        set(fine TRUE)
      elseif(NOT included MATCHES "/" AND source MATCHES "^${layer}/(unix|win)/[^/]+$" AND EXISTS ${SOURCE_DIR}/${layer}/${included})
        set(fine TRUE)
      endif()
      if(NOT fine)
        set(fault "${source} includes \"${included}\", which the ${layer} layer may not use")
        if(DEFINED EXPECTED_FAULTS)
          message(STATUS "found: ${fault}")
        else()
          message(SEND_ERROR "${fault}")
        endif()
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(DEFINED EXPECTED_FAULTS)
  if(NOT faults EQUAL EXPECTED_FAULTS)
    message(FATAL_ERROR "found ${faults} includes across the layers, where ${EXPECTED_FAULTS} were expected")
  endif()
elseif(faults EQUAL 0)
  message(STATUS "every include of platform/, outputs/, bitmap/, compare/ and testing/ keeps to its layer")
endif()

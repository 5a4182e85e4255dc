# What the source package in debian/ says of the package, for the manual
# page and for CPack's package, so that both packages are described alike.
#
# From the latest entry of debian/changelog, the one record of each release:
# DEBIAN_CHANGELOG_VERSION, its version as packaged (a native package's
# version is the project's own; a revision would follow a dash),
# DEBIAN_CHANGELOG_REVISION, that revision or empty, and RELEASE_DATE, the
# entry's date as YYYY-MM-DD, which the manual page carries.
set(debian_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set(debian_control ${PROJECT_SOURCE_DIR}/debian/control)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog} ${debian_control})
file(STRINGS ${debian_changelog} changelog_lines)

list(GET changelog_lines 0 latest_heading)
if(NOT latest_heading MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^) ]+)\\)")
  message(FATAL_ERROR "debian/changelog: its first line names no version")
endif()
set(DEBIAN_CHANGELOG_VERSION ${CMAKE_MATCH_1})
set(DEBIAN_CHANGELOG_REVISION "")
if(DEBIAN_CHANGELOG_VERSION MATCHES "^(.+)-([^-]+)$")
  set(DEBIAN_CHANGELOG_REVISION ${CMAKE_MATCH_2})
  set(changelog_upstream_version ${CMAKE_MATCH_1})
else()
  set(changelog_upstream_version ${DEBIAN_CHANGELOG_VERSION})
endif()
if(NOT changelog_upstream_version STREQUAL PROJECT_VERSION)
  message(WARNING "debian/changelog has no entry for version ${PROJECT_VERSION} yet")
endif()

# The entry ends with its trailer line: " -- NAME <ADDRESS>  Tue, 22 Dec 2026 00:00:00 +0000".
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(month_name ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    break()
  endif()
endforeach()
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names "${month_name}" month)
if(NOT DEFINED year OR month LESS 0)
  message(FATAL_ERROR "debian/changelog: its latest entry has no trailer line with a date")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(RELEASE_DATE ${year}-${month}-${day})

# From debian/control: DEBIAN_MAINTAINER, DEBIAN_SECTION and DEBIAN_PRIORITY
# of the source, and of the one binary package DEBIAN_SUMMARY, the first
# line of its description, and DEBIAN_DESCRIPTION, the rest, unfolded:
# without the space that starts each line, and " ." as an empty line.
file(READ ${debian_control} control)
foreach(field Maintainer Section Priority)
  if(NOT control MATCHES "(^|\n)${field}: ([^\n]+)")
    message(FATAL_ERROR "debian/control has no ${field} field")
  endif()
  string(TOUPPER ${field} name)
  set(DEBIAN_${name} "${CMAKE_MATCH_2}")
endforeach()
if(NOT control MATCHES "\nDescription: ([^\n]+)\n(( [^\n]*\n?)+)")
  message(FATAL_ERROR "debian/control: the package has no description")
endif()
set(DEBIAN_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n$" "" DEBIAN_DESCRIPTION "${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n) \.(\n|$)" "\\1\\2" DEBIAN_DESCRIPTION "${DEBIAN_DESCRIPTION}")
string(REGEX REPLACE "(^|\n) " "\\1" DEBIAN_DESCRIPTION "${DEBIAN_DESCRIPTION}")

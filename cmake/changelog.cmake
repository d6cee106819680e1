# debian/changelog is the one changelog: the version and the release's date come from its top
# entry (the date, as YYYY-MM-DD, for the manual page, so that a release's page stays the same
# whenever it is built). Included before project(), which takes the version.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog PAYTABLE_CHANGELOG)
list(GET PAYTABLE_CHANGELOG 0 PAYTABLE_CHANGELOG_HEAD)
if(NOT PAYTABLE_CHANGELOG_HEAD MATCHES "^paytable \\(([0-9.]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with a version: ${PAYTABLE_CHANGELOG_HEAD}")
endif()
set(PAYTABLE_CHANGELOG_VERSION ${CMAKE_MATCH_1})

list(FILTER PAYTABLE_CHANGELOG INCLUDE REGEX "^ -- ")
list(GET PAYTABLE_CHANGELOG 0 PAYTABLE_CHANGELOG_TRAILER)
if(NOT PAYTABLE_CHANGELOG_TRAILER MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "debian/changelog's top entry has no date: ${PAYTABLE_CHANGELOG_TRAILER}")
endif()
set(day 0${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
string(REGEX REPLACE ".*(..)$" "\\1" day ${day})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month} month)
math(EXPR month "${month} + 101")
string(SUBSTRING ${month} 1 2 month)
set(PAYTABLE_RELEASE_DATE ${year}-${month}-${day})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)

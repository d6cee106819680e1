# The release build is hardened as Debian builds its packages: the flags dpkg-buildflags gives
# (stack protector, fortified calls, format checks, RELRO, bind-now with PAYTABLE_BINDNOW), and
# PIE. The optimisation level stays the build type's; -g is left out, as no debug package is made.
# Without dpkg-buildflags (not a Debian machine) the same flags are used as Debian 12 gives them.
option(PAYTABLE_BINDNOW "Link the release build with -z now (full RELRO)" ON)

if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR PAYTABLE_SANITIZE OR PAYTABLE_FUZZ)
  return()
endif()

set(hardening_features "hardening=+all")
if(NOT PAYTABLE_BINDNOW)
  string(APPEND hardening_features ",-bindnow")
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(PAYTABLE_HARDENING_COMPILE_OPTIONS)
set(PAYTABLE_HARDENING_LINK_OPTIONS)
if(DPKG_BUILDFLAGS)
  foreach(hardening_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${hardening_features}
                            ${DPKG_BUILDFLAGS} --get ${hardening_kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE hardening_flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(hardening_flags UNIX_COMMAND "${hardening_flags}")
    list(FILTER hardening_flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
    if(hardening_kind STREQUAL "LDFLAGS")
      list(APPEND PAYTABLE_HARDENING_LINK_OPTIONS ${hardening_flags})
    else()
      list(APPEND PAYTABLE_HARDENING_COMPILE_OPTIONS ${hardening_flags})
    endif()
  endforeach()
else()
  set(PAYTABLE_HARDENING_COMPILE_OPTIONS -Wdate-time -D_FORTIFY_SOURCE=2
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -fstack-protector-strong -Wformat
      -Werror=format-security)
  set(PAYTABLE_HARDENING_LINK_OPTIONS -Wl,-z,relro)
  if(PAYTABLE_BINDNOW)
    list(APPEND PAYTABLE_HARDENING_LINK_OPTIONS -Wl,-z,now)
  endif()
endif()
list(REMOVE_DUPLICATES PAYTABLE_HARDENING_COMPILE_OPTIONS)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(${PAYTABLE_HARDENING_COMPILE_OPTIONS})
add_link_options(${PAYTABLE_HARDENING_LINK_OPTIONS})
message(STATUS "Hardening: ${PAYTABLE_HARDENING_COMPILE_OPTIONS} ${PAYTABLE_HARDENING_LINK_OPTIONS} PIE")

# The release build and the Debian package's are hardened as Debian builds its packages: the
# flags dpkg-buildflags gives (stack protector, fortified calls, format checks, RELRO, bind-now
# with PAYTABLE_BINDNOW), PIE, and stack clash and control-flow protection where the compiler
# has them (Debian's newer defaults add them). debian/rules hands dpkg-buildflags' flags to
# CMake in the environment; the release build asks dpkg-buildflags itself, leaving out -g (it
# makes no debug package) and the optimisation level, which stays the build type's. Without
# dpkg-buildflags (not a Debian machine) the release build takes the flags Debian 12 gives.
option(PAYTABLE_BINDNOW "Link the release build with -z now (full RELRO)" ON)

if(PAYTABLE_SANITIZE OR PAYTABLE_FUZZ
   OR NOT (CMAKE_BUILD_TYPE STREQUAL "Release" OR PAYTABLE_DEBIAN_PACKAGE))
  return()
endif()

set(PAYTABLE_HARDENING_COMPILE_OPTIONS)
set(PAYTABLE_HARDENING_LINK_OPTIONS)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(PAYTABLE_DEBIAN_PACKAGE)
  # The environment's flags are in CMAKE_CXX_FLAGS and the linker flags already.
elseif(DPKG_BUILDFLAGS)
  set(hardening_features "hardening=+all")
  if(NOT PAYTABLE_BINDNOW)
    string(APPEND hardening_features ",-bindnow")
  endif()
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

include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "PAYTABLE_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag} AND NOT " ${CMAKE_CXX_FLAGS} " MATCHES " ${flag}[= ]")
    list(APPEND PAYTABLE_HARDENING_COMPILE_OPTIONS ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES PAYTABLE_HARDENING_COMPILE_OPTIONS)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(${PAYTABLE_HARDENING_COMPILE_OPTIONS})
add_link_options(${PAYTABLE_HARDENING_LINK_OPTIONS})
message(STATUS "Hardening: ${CMAKE_CXX_FLAGS} ${PAYTABLE_HARDENING_COMPILE_OPTIONS} "
               "${PAYTABLE_HARDENING_LINK_OPTIONS} PIE")

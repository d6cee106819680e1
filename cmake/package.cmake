# The Debian package, made by CPack from the install rules: `make package` builds
# paytable_<version>_<arch>.deb with the binary, the manual page, and the README with its
# pictures, the copyright and the changelog under /usr/share/doc/paytable (doc/CMakeLists.txt);
# dpkg-shlibdeps names the libraries it needs. The Maintainer is a setting whose placeholder
# lintian accepts (example.org is reserved for examples); a real package names a real one:
# `make package MAINTAINER="Name <address>"`.
set(PAYTABLE_PACKAGE_CONTACT "paytable developers <paytable@example.org>"
    CACHE STRING "The Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME paytable)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAYTABLE_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian makes them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A stripped binary keeps the compilers' .comment section; Debian's packages drop it.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/paytable\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen editor of the QUORBEL package's wage-withholding tax tables")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "paytable maintains QUORBEL.TAX, the wage-withholding tax tables of the QUORBEL\n"
       "accounting package, on an 80 x 25 text screen in any terminal: a list of the\n"
       "tables, an entry form edited field by field, and a save that keeps every\n"
       "record byte for byte in the package's format.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

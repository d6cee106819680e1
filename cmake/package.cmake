# The Debian package, made by CPack from the install rules: `make package` builds
# paytable_<version>_<arch>.deb with the binary, the manual page, and the README and copyright
# under /usr/share/doc/paytable; dpkg-shlibdeps names the libraries it needs.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(PAYTABLE_PACKAGE_CONTACT "paytable developers <paytable@localhost>"
    CACHE STRING "The Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME paytable)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAYTABLE_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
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

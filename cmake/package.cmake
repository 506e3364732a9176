# The Debian package, built by CPack (`make package`): vorlix_VERSION-RELEASE_ARCH.deb with the files
# of cmake/install.cmake under /usr, stripped, owned by root, and with the library packages the
# binaries need worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
set(CPACK_PACKAGE_VENDOR "The Vorlix developers")
set(CPACK_PACKAGE_CONTACT "The Vorlix developers <feedback@vorlix.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for one private document kept encrypted")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vorlix.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vorlix is a desktop text editor for one private document that never touches
the disk in the clear. The document lives in the vault file Vorlix.bin, one
line of Base64 text of an AES-256-CBC stream keyed by a digest of the
passphrase. Started from the menu, the editor uses ~/Vorlix.bin.

The command vorlix-vault reaches the same vault without a window: to export
the document, seal a new one from a script, change the passphrase or check
the file.")

include(CPack)

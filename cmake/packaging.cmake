# `cpack -G DEB` in the build folder: one Debian package of everything the install
# rules lay out (every folder's rules, in /usr), its binaries stripped, its Depends
# computed from the shared libraries the programs load (dpkg-shlibdeps) plus lrzsz,
# which the transfer command runs.
set(CPACK_PACKAGE_NAME velmoran)
set(CPACK_PACKAGE_VENDOR "Velmoran developers")
set(CPACK_PACKAGE_CONTACT "Velmoran developers <velmoran@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vehicle pricing door for PCBoard-style BBSes")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmoran is a BBS door: a caller picks a vehicle manufacturer, model and style\n"
    "and takes away a dealer-invoice pricing report, packed as a ZIP and sent by\n"
    "Xmodem, Ymodem or Zmodem. It reads PCBoard's drop files and carries a whole\n"
    "door runtime (ANSI colour, time limits, carrier watch, a sysop status line).\n"
    "The package holds the door, its command interpreter velmcmd, the database\n"
    "builder velmoran-mkdb, the drop-file converter pcbconv, the sysop's editor\n"
    "velmedit, the per-connection starter velmoran-node and a sample board.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS lrzsz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "The Morvane developers")
# Whoever builds and hands out the package names themselves here.
set(MORVANE_MAINTAINER "The Morvane developers <developers@morvane.org>"
    CACHE STRING "The Debian package's Maintainer, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${MORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "memory game with four coloured pads and their tones")
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen memory game for one player: repeat the growing sequence of\n"
    "coloured pads and tones with the mouse, at one of three speeds, up to\n"
    "level 50. The ten best results are kept in a high-score table.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the data the game
# loads at run time (the soundfont, the fonts) from the run-time package list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(STRINGS ${PROJECT_SOURCE_DIR}/deps/runtime-packages.txt runtime REGEX "^[a-z0-9]")
list(FILTER runtime EXCLUDE REGEX "^lib")
list(JOIN runtime ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_STRIP_FILES ON)
include(CPack)

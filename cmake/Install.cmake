# The installed game. The program reads demo.avi from its own folder, so the two
# live together in a private folder of the game; a launcher on the PATH starts
# it. The desktop entry starts it in the player's data folder, where
# hiscores.dat can be written and lasts.
set(MORVANE_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/morvane)
# The desktop entry's and the metainfo's name, reverse-DNS as AppStream wants.
set(MORVANE_APP_ID org.morvane.Morvane)
# The class the real machine gives its windows (machines/sdl), so that docks
# match the game's window to its menu entry.
set(MORVANE_WINDOW_CLASS morvane)

install(TARGETS morvane morvane_decoder RUNTIME DESTINATION ${MORVANE_GAME_DIR})
install(TARGETS morvane_synth LIBRARY DESTINATION ${MORVANE_GAME_DIR})
if(TARGET morvane_demo_avi)
  install(FILES $<TARGET_FILE_DIR:morvane>/demo.avi DESTINATION ${MORVANE_GAME_DIR})
endif()

# The launcher goes where Debian puts games' programs, /usr/games. It finds the
# game relative to itself, so the tree can be moved (and unpacked anywhere to be
# tested).
set(MORVANE_LAUNCHER_DIR games)
file(RELATIVE_PATH MORVANE_LAUNCHER_TO_GAME ${CMAKE_INSTALL_PREFIX}/${MORVANE_LAUNCHER_DIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/morvane)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
configure_file(${packaging}/morvane.in ${PROJECT_BINARY_DIR}/packaging/morvane @ONLY)
configure_file(${packaging}/morvane.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.metainfo.xml @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/morvane DESTINATION ${MORVANE_LAUNCHER_DIR})
# The menu entry starts the launcher by its full path, which a menu finds on no
# PATH that lacks /usr/games. That path is known only as the tree is installed:
# CPack chooses the package's prefix then.
install(CODE "
  set(MORVANE_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${MORVANE_LAUNCHER_DIR}/morvane\")
  set(MORVANE_WINDOW_CLASS ${MORVANE_WINDOW_CLASS})
  configure_file(${packaging}/morvane.desktop.in
                 ${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.desktop @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# MAINICON at each size of the icon theme, rendered by resources/icon/make_icons.py.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icon/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Debian's documentation of the package: its copyright in the machine-readable
# format, with the licence's text from LICENSE, and the changelog, compressed
# as Debian wants (without gzip's time stamp, so that builds are alike).
function(morvane_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9n INPUT_FILE ${source} OUTPUT_FILE ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE MORVANE_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
string(REPLACE "\n\n" "\n.\n" MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " MORVANE_LICENSE_TEXT " ${MORVANE_LICENSE_TEXT}")
configure_file(${packaging}/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
morvane_gzip(${packaging}/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page, in section 6 with the other games.
configure_file(${packaging}/morvane.6.in ${PROJECT_BINARY_DIR}/packaging/morvane.6 @ONLY)
morvane_gzip(${PROJECT_BINARY_DIR}/packaging/morvane.6 ${PROJECT_BINARY_DIR}/packaging/morvane.6.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/morvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# What `cmake --install` puts in place, and the Debian package `cpack -G DEB`
# makes of it.
include(GNUInstallDirs)

set(ORVALE_VERSION 1.0.6.2)
set(ORVALE_DIST ${PROJECT_SOURCE_DIR}/dist)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The icon is a frame of the saver itself, drawn headless at build time in a
# private directory of its own, so no settings, lock or trace of the user's
# is touched.
set(ICON_WORK ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(ICON_PNG ${ICON_WORK}/orvale.png)
file(MAKE_DIRECTORY ${ICON_WORK})
file(CHMOD ${ICON_WORK} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
add_custom_command(
  OUTPUT ${ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E env --unset=KR --unset=XSCREENSAVER_WINDOW --unset=ORVALE_DISPLAYS
          ORVALE_VIDEO=headless ORVALE_SCREEN=128x128x24 ORVALE_SCRIPT=${ORVALE_DIST}/icon.script
          ORVALE_INI=${ICON_WORK}/control.ini TEMP=${ICON_WORK} XDG_RUNTIME_DIR=${ICON_WORK}
          $<TARGET_FILE:orvale> /s -r5
  WORKING_DIRECTORY ${ICON_WORK}
  DEPENDS orvale ${ORVALE_DIST}/icon.script
  COMMENT "Drawing the icon with the saver itself"
  VERBATIM)
add_custom_target(orvale_icon ALL DEPENDS ${ICON_PNG})

install(TARGETS orvale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page names the installed paths, known only when installing (cpack
# installs under its own prefix); it goes in compressed, as Debian wants it.
install(CODE "
  set(ORVALE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(ORVALE_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
  configure_file(\"${ORVALE_DIST}/orvale.1.in\" \"${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1\" @ONLY)
  execute_process(COMMAND gzip -9nf \"${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's xscreensaver reads the settings pages of its programs here.
install(FILES ${ORVALE_DIST}/orvale.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${ORVALE_DIST}/orvale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(CODE "
  execute_process(COMMAND gzip -9nc \"${ORVALE_DIST}/changelog\"
                  OUTPUT_FILE \"${CMAKE_CURRENT_BINARY_DIR}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${ORVALE_DIST}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvale)

set(CPACK_PACKAGE_NAME orvale)
set(CPACK_PACKAGE_VERSION ${ORVALE_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvale maintainers <maintainers@orvale.example>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kaleidoscope screen saver of coloured lines")
set(CPACK_PACKAGE_DESCRIPTION "Orvale covers the screen with a kaleidoscope: a segment whose ends glide on
sine paths, or ride on chains of rotating circles, is drawn frame after frame
in up to 64 copies turned about the centre, mirrored, tiled and striped
through random colour bands, with a ribbon erased behind it and a palette
that shimmers.

It runs on its own, with hot keys, an optional password and its own
settings dialogs, or as a program of xscreensaver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the program itself; the font its dialogs draw with
# is no library, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

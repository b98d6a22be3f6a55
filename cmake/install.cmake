# What `cmake --install` puts in place, which the Debian package (debian/)
# installs as well, and the uninstall target that takes it away again.
include(GNUInstallDirs)

set(ORVALE_VERSION 1.0.6.2)
set(ORVALE_DIST ${PROJECT_SOURCE_DIR}/dist)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# xscreensaver reads the pages of its programs from its own directory only,
# whatever the prefix of the program.
set(ORVALE_XSCREENSAVER_CONFIG_DIR /usr/share/xscreensaver/config CACHE PATH
    "Where xscreensaver reads the settings pages of its programs")
# The Debian package installs its documents itself.
option(ORVALE_INSTALL_DOCS "Install the copyright and changelog into share/doc/orvale" ON)
set(ORVALE_METAINFO_ID example.orvale.Orvale)
# The setup dialog's Uninstall note names the way the program was installed:
# this command when it is built for a package, else the program file.
set(ORVALE_PACKAGE_REMOVE "" CACHE STRING "The command that removes the package the program is built for")
if(ORVALE_PACKAGE_REMOVE)
  target_compile_definitions(orvale_core PRIVATE "ORVALE_PACKAGE_REMOVE=\"${ORVALE_PACKAGE_REMOVE}\"")
endif()

# Before anything is installed: which of the directories the install writes
# into are not there yet, for the uninstall target, which removes those once
# they are empty again and never one that was there before.
set(ORVALE_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR}/orvale ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/applications
    ${CMAKE_INSTALL_DATADIR}/metainfo ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(ORVALE_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${ORVALE_ICON_SIZES})
  list(APPEND ORVALE_INSTALL_DIRS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
if(ORVALE_INSTALL_DOCS)
  list(APPEND ORVALE_INSTALL_DIRS ${CMAKE_INSTALL_DOCDIR})
endif()
list(APPEND ORVALE_INSTALL_DIRS ${ORVALE_XSCREENSAVER_CONFIG_DIR})
install(CODE "
  set(ORVALE_INSTALL_DIRS \"${ORVALE_INSTALL_DIRS}\")
  set(ORVALE_CREATED_LIST \"${CMAKE_CURRENT_BINARY_DIR}/install_created_dirs.txt\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/created_dirs.cmake\")
")

# The icons are frames of the saver itself, the same run drawn headless at
# each size at build time, in a private directory of their own so no
# settings, lock or trace of the user's is touched. dist/orvale.svg is the
# scalable one.
set(ICON_PNGS)
foreach(size ${ORVALE_ICON_SIZES})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/icon/${size}x${size})
  file(MAKE_DIRECTORY ${work})
  file(CHMOD ${work} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_custom_command(
    OUTPUT ${work}/orvale.png
    COMMAND ${CMAKE_COMMAND} -E env --unset=KR --unset=XSCREENSAVER_WINDOW --unset=ORVALE_DISPLAYS
            ORVALE_VIDEO=headless ORVALE_SCREEN=${size}x${size}x24 ORVALE_SCRIPT=${ORVALE_DIST}/icon.script
            ORVALE_INI=${work}/control.ini TEMP=${work} XDG_RUNTIME_DIR=${work}
            $<TARGET_FILE:orvale> /s -r5
    WORKING_DIRECTORY ${work}
    DEPENDS orvale ${ORVALE_DIST}/icon.script
    COMMENT "Drawing the ${size}x${size} icon with the saver itself"
    VERBATIM)
  list(APPEND ICON_PNGS ${work}/orvale.png)
  install(FILES ${work}/orvale.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(orvale_icon ALL DEPENDS ${ICON_PNGS})
install(FILES ${ORVALE_DIST}/orvale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(TARGETS orvale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orvale-video LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvale)

# The manual page names the installed paths, known only when installing
# (`cmake --install --prefix` chooses then); it goes in compressed, as Debian
# wants it.
install(CODE "
  set(ORVALE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(ORVALE_XSCREENSAVER_CONFIG_DIR \"${ORVALE_XSCREENSAVER_CONFIG_DIR}\")
  configure_file(\"${ORVALE_DIST}/orvale.1.in\" \"${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1\" @ONLY)
  execute_process(COMMAND gzip -9nf \"${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/orvale.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORVALE_DIST}/orvale.xml DESTINATION ${ORVALE_XSCREENSAVER_CONFIG_DIR})
install(FILES ${ORVALE_DIST}/orvale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVALE_DIST}/orvale.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${ORVALE_METAINFO_ID}.metainfo.xml)
if(ORVALE_INSTALL_DOCS)
  install(CODE "
    execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/debian/changelog\"
                    OUTPUT_FILE \"${CMAKE_CURRENT_BINARY_DIR}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
  ")
  install(FILES ${ORVALE_DIST}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# `cmake --build build --target uninstall` (as the user who installed)
# removes what install_manifest.txt names and the directories the install
# made, once empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -DCREATED=${CMAKE_CURRENT_BINARY_DIR}/install_created_dirs.txt -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)


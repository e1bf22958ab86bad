# Installation: the program, its menu entry and icon, and the wake helper with
# the capability it needs to set a timer that wakes the computer from sleep.
include(GNUInstallDirs)

install(TARGETS velnaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/velnaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/velnaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 32 48 64)
    install(FILES res/velnaro-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME velnaro.png)
endforeach()

if(TARGET velnaro-wake-helper)
    install(TARGETS velnaro-wake-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velnaro)
    # Only root may grant a file capability; a user's own install goes without
    # it and the program then tells its user once that it cannot wake the computer.
    install(CODE "
        # The prefix as given to the install (cmake --install --prefix), not at configure time.
        set(helper \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/velnaro/velnaro-wake-helper\")
        execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        find_program(SETCAP setcap PATHS /usr/sbin /sbin)
        if(uid STREQUAL \"0\" AND SETCAP AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
            execute_process(COMMAND \${SETCAP} cap_wake_alarm+ep \${helper} RESULT_VARIABLE failed)
            if(failed)
                message(WARNING \"setcap cap_wake_alarm+ep \${helper} failed: waking from sleep will not be available\")
            endif()
        endif()
    ")
endif()

# make deb: a Debian package that depends on the player it drives.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnaro)
set(CPACK_PACKAGE_VERSION ${VELNARO_VERSION_TEXT})
set(CPACK_PACKAGE_CONTACT "Velnaro developers <dev@velnaro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Records television channels from network streams on a schedule")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velnaro keeps a list of scheduled recordings of television channels that arrive\nas network streams. For each it starts the VLC media player with a stream-output\ncommand line, wakes the computer for the start, stops the player at the end and\nmay then suspend, hibernate or power off the computer.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vlc-bin, vlc-plugin-base, vlc-plugin-qt, vlc-plugin-video-output, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

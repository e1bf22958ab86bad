# Installation: the program, its menu entry and icon, its manual page and
# software-centre entry, and the wake helper with the capability it needs to
# set a timer that wakes the computer from sleep.
include(GNUInstallDirs)

# The software-centre entry names the program by a reverse-DNS id and links
# its home page and the screenshots of docs/screenshots published there.
set(VELNARO_APPSTREAM_ID "org.velnaro.velnaro" CACHE STRING "AppStream component id")
set(VELNARO_HOMEPAGE "https://velnaro.invalid" CACHE STRING "Home page named in the AppStream metainfo")
set(VELNARO_SCREENSHOTS "${VELNARO_HOMEPAGE}/screenshots")
configure_file(docs/velnaro.metainfo.xml.in ${CMAKE_BINARY_DIR}/docs/${VELNARO_APPSTREAM_ID}.metainfo.xml @ONLY)

# The manual page and the changelog are installed compressed as Debian wants
# them: gzip -9, without a name or time stamp, so that builds are reproducible.
set(VELNARO_GZIPPED)
foreach(source docs/velnaro.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(target ${CMAKE_BINARY_DIR}/docs/${name}.gz)
    add_custom_command(OUTPUT ${target}
        COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${source} > ${target}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND VELNARO_GZIPPED ${target})
endforeach()
add_custom_target(velnaro-docs ALL DEPENDS ${VELNARO_GZIPPED})

install(FILES ${CMAKE_BINARY_DIR}/docs/velnaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/docs/${VELNARO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The package's name, not the project's (GNUInstallDirs would say doc/Velnaro).
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/docs/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velnaro)

install(TARGETS velnaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/velnaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/velnaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 32 48 64)
    install(FILES res/velnaro-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME velnaro.png)
endforeach()
# The network module, loaded when a remote channel list is first updated.
install(TARGETS velnaro-net LIBRARY DESTINATION ${VELNARO_MODULE_DIR})
# The program module, loaded by the executable for everything but a command
# that the running copy answers.
install(TARGETS velnaro-program LIBRARY DESTINATION ${VELNARO_MODULE_DIR})

if(TARGET velnaro-wake-helper)
    install(TARGETS velnaro-wake-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velnaro)
    # Only root may grant a file capability; a user's own install goes without
    # it and the program then tells its user once that it cannot wake the computer.
    # With the capability the helper can wake the computer at any time: only
    # the members of the group velnaro-wake may run it (root:velnaro-wake 0750),
    # and the user who installs with sudo joins that group.
    install(CODE "
        # The prefix as given to the install (cmake --install --prefix), not at configure time.
        set(helper \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/velnaro/velnaro-wake-helper\")
        execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        find_program(SETCAP setcap PATHS /usr/sbin /sbin)
        find_program(GROUPADD groupadd PATHS /usr/sbin /sbin)
        find_program(USERMOD usermod PATHS /usr/sbin /sbin)
        if(uid STREQUAL \"0\" AND SETCAP AND GROUPADD AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
            execute_process(COMMAND getent group velnaro-wake RESULT_VARIABLE missing OUTPUT_QUIET)
            if(missing)
                execute_process(COMMAND \${GROUPADD} --system velnaro-wake)
            endif()
            execute_process(COMMAND chown root:velnaro-wake \${helper} RESULT_VARIABLE failed)
            if(NOT failed)
                execute_process(COMMAND chmod 0750 \${helper} RESULT_VARIABLE failed)
            endif()
            # After the chown: a change of owner drops a file's capabilities.
            if(NOT failed)
                execute_process(COMMAND \${SETCAP} cap_wake_alarm+ep \${helper} RESULT_VARIABLE failed)
            endif()
            if(failed)
                message(WARNING \"the wake helper \${helper} could not be set up: waking from sleep will not be available\")
            elseif(NOT \"\$ENV{SUDO_USER}\" STREQUAL \"\" AND NOT \"\$ENV{SUDO_USER}\" STREQUAL \"root\" AND USERMOD)
                execute_process(COMMAND \${USERMOD} -a -G velnaro-wake \$ENV{SUDO_USER})
                message(STATUS \"\$ENV{SUDO_USER} joins the group velnaro-wake (log in again to wake the computer)\")
            endif()
        endif()
    ")
endif()

# The user service (velnaro --headless): systemctl --user enable --now velnaro.
# Written at install time, so that ExecStart names the program under the
# prefix given to the install (cmake --install --prefix, or the package's /usr).
install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/packaging/velnaro.service.in\" unit)
    string(REPLACE \"@VELNARO_EXECUTABLE@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velnaro\" unit \"\${unit}\")
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/velnaro.service\")
    message(STATUS \"Installing: \${target}\")
    file(WRITE \"\${target}\" \"\${unit}\")
")

# make deb: a Debian package that depends on the player it drives.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnaro)
set(CPACK_PACKAGE_VERSION ${VELNARO_VERSION_TEXT})
set(CPACK_PACKAGE_CONTACT "Velnaro developers <dev@velnaro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Records television channels from network streams on a schedule")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velnaro keeps a list of scheduled recordings of television channels that\narrive as network streams. For each it starts the VLC media player with a\nstream-output command line, wakes the computer for the start, stops the\nplayer at the end and may then suspend, hibernate or power off the computer.\nIt has a task list, a task editor, a tray icon and an English, Slovenian\nand Croatian interface.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsqlite3-0 is loaded when the programme guide is first opened, so the
# library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "vlc-bin, vlc-plugin-base, vlc-plugin-qt, vlc-plugin-video-output, libcap2-bin, adduser, libsqlite3-0")
# ffmpeg joins the parts of a recording that was restarted; systemd-logind
# suspends and powers off the computer and keeps it awake; Qt's own texts (the
# buttons of message boxes, the file dialog) come in the user's language from
# qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, systemd, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries stripped programs; debugging builds are the build tree's.
set(CPACK_STRIP_FILES ON)
include(CPack)


# Installation and the Debian package. Included by the top CMakeLists.
#
#   cmake --install build --prefix /usr      (or cpack in the build folder)
#
# zxshell finds zxshell-window in ../libexec/zxshell/ beside its own folder,
# so the tree may be installed under any prefix.

install(TARGETS zxshell zxasm zxdis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zxshell-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zxshell)

# Manual pages: written once in man/*.md, turned into roff at build time
# (and compressed, as Debian keeps them).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZX_MAN_PAGES)
foreach(page zxshell zxasm zxdis)
  set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${roff} ${roff}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/md2man.py
                             ${PROJECT_SOURCE_DIR}/man/${page}.1.md ${roff}
                     COMMAND gzip -9nkf ${roff}
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1.md
                             ${PROJECT_SOURCE_DIR}/scripts/md2man.py
                     COMMENT "Manual page ${page}(1)")
  list(APPEND ZX_MAN_PAGES ${roff}.gz)
endforeach()
add_custom_target(man ALL DEPENDS ${ZX_MAN_PAGES})
install(FILES ${ZX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop: an entry that opens applets (it is no menu item, as zxshell
# needs an applet), the icon for the program and for applet files, and the
# file type, known by the applet's magic number.
set(ZX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${ZX_PACKAGING}/zxshell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZX_PACKAGING}/zxshell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same drawn at fixed sizes, for desktops that read no SVG.
foreach(size ${ZX_ICON_SIZES})
  install(FILES ${ZX_PACKAGING}/icons/zxshell-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zxshell.png)
endforeach()
install(FILES ${ZX_PACKAGING}/zxshell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
        RENAME application-x-zendrix-applet.svg)
install(FILES ${ZX_PACKAGING}/zxshell-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME zxshell.xml)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md
              ${PROJECT_SOURCE_DIR}/docs/asm.md ${PROJECT_SOURCE_DIR}/docs/builtins.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# cpack -G DEB: the libraries' packages from dpkg-shlibdeps, plus a font
# for text and the desktop's file-type database.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zxshell)
set(CPACK_PACKAGE_VENDOR "The zxshell developers")
set(CPACK_PACKAGE_CONTACT "zxshell developers <zxshell@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Run-time for Zendrix applets, in a window or headless")
# The long description only: CPack puts the summary above it as the
# synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zxshell loads Zendrix byte-code applets and runs them on a stack virtual\nmachine, in a Qt window or in console mode for scripts and CI. zxasm and\nzxdis assemble and disassemble applet files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so the shared-library scan does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqlite3-0, libglib2.0-0, libfontconfig1, libfreetype6, libpng16-16, fonts-liberation2 | fonts-dejavu-core")
# xdg-open and xdg-mime need libfile-mimeinfo-perl to know applets by their
# file type on a desktop without a full desktop environment.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, libfile-mimeinfo-perl")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

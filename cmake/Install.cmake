# `make install` and `make package`: the program folder in <prefix>/lib/yarrowspamfilter (the programs,
# filter.so and system/, as in the build's bin/ folder, since the application finds its files beside
# itself), the commands in <prefix>/bin as links into it, the desktop entry, the icon in the hicolor
# theme and the man page. The package is a Debian package made by CPack.
include(GNUInstallDirs)

# `make install` and `make package` build the programs first (the Makefile's build step); installing
# and packaging need not build every test binary again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(YARROW_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/yarrowspamfilter")

install(TARGETS yarrowspamfilter yarrow yarrow-run RUNTIME DESTINATION "${YARROW_INSTALL_PROGRAM_DIR}")
install(TARGETS filter yarrow_hook LIBRARY DESTINATION "${YARROW_INSTALL_PROGRAM_DIR}")
install(DIRECTORY "${YARROW_SYSTEM_DIR}/" DESTINATION "${YARROW_INSTALL_PROGRAM_DIR}/system")
# The manual and the pages come with the program folder when they are built.
install(FILES "${YARROW_PROGRAM_DIR}/manual.html" DESTINATION "${YARROW_INSTALL_PROGRAM_DIR}" OPTIONAL)
if(EXISTS "${YARROW_PROGRAM_DIR}/pages")
  install(DIRECTORY "${YARROW_PROGRAM_DIR}/pages" DESTINATION "${YARROW_INSTALL_PROGRAM_DIR}")
endif()

# bin/: relative links, so that DESTDIR and a moved prefix keep working.
foreach(command yarrowspamfilter yarrow yarrow-run)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${YARROW_INSTALL_PROGRAM_DIR}/${command}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")")
endforeach()

set(desktop_dir "${CMAKE_SOURCE_DIR}/resources/desktop")
set(icon_dir "${CMAKE_SOURCE_DIR}/resources/icons")
install(FILES "${desktop_dir}/yarrowspamfilter.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${icon_dir}/yarrowspamfilter.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(size 48 128 256)
  install(FILES "${icon_dir}/yarrowspamfilter-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME yarrowspamfilter.png)
endforeach()

# The man pages and the package's documents, compressed as Debian wants them.
set(compressed)
foreach(document yarrow.1 yarrowspamfilter.1 changelog.Debian)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/${document}.gz"
    COMMAND gzip -9nc "${desktop_dir}/${document}" > "${CMAKE_BINARY_DIR}/${document}.gz"
    DEPENDS "${desktop_dir}/${document}" VERBATIM)
  list(APPEND compressed "${CMAKE_BINARY_DIR}/${document}.gz")
endforeach()
add_custom_target(yarrow_documents ALL DEPENDS ${compressed})
install(FILES "${CMAKE_BINARY_DIR}/yarrow.1.gz" "${CMAKE_BINARY_DIR}/yarrowspamfilter.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${desktop_dir}/copyright" "${CMAKE_BINARY_DIR}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/yarrowspamfilter")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yarrowspamfilter)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Yarrow Spam Filter developers <yarrow@brindlehq.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spam filter for mail fetched over POP3")
set(CPACK_PACKAGE_DESCRIPTION
    "Yarrow Spam Filter sits between e-mail programs and their POP3 servers\nand marks spam with a classifier that the user trains. It lives in the\ndesktop's tray and can be reached by a global hotkey.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

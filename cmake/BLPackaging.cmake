# Installation and the Debian package. "cmake --install" lays the demo catalogue folder out below the
# prefix as one folder, the way catalogues ship: the launcher finds Etk.blk, version.txt, lib/, lang/
# and jre/ beside itself. Commands in bin/, desktop entries, a file type and an icon make it start
# with a double click. "cpack -G DEB" in the build folder packs the same tree for /usr, with the
# debugging symbols in a package of their own.
#
#   <prefix>/lib/rqcatalog/demo/           RQCatalog, Etk.blk, version.txt, lib/*.jar, lang/*.so,
#                                          logos/, TRANSLATIONS_CUSTOM/, jre/bin/java (a link)
#   <prefix>/bin/rqcatalog-demo            link to the launcher
#   <prefix>/bin/rqcatalog-open            opens a catalogue's Etk.blk with that catalogue's launcher
#   <prefix>/bin/blreg, etkconfig          the administrators' tools
#   <prefix>/share/applications/rqcatalog-demo.desktop, rqcatalog-open.desktop
#   <prefix>/share/mime/packages/rqcatalog.xml    the project file type
#   <prefix>/share/metainfo/, man/man1/, doc/rqcatalog-demo/, icons/hicolor/scalable/apps/
#   /etc/Orvanta/RQCatalog/LogSettings.ini (<prefix>/etc/... below another prefix)
include(GNUInstallDirs)

# A fixed "lib", not the multiarch folder a /usr prefix would give: the documented place.
set(BL_INSTALL_CATALOG_DIR lib/rqcatalog/demo)
# The package's Java runtime: the installed catalogue links jre/bin/java to Debian's default Java,
# as the build tree links it to the Java found at build time.
set(BL_PACKAGE_JAVA /usr/lib/jvm/default-java/bin/java)
# "install" must not build everything first: the tests build only the targets the package holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The launcher tests the browser engine with its check program, which lies beside it.
install(TARGETS RQCatalog RQCatalogEngineCheck RUNTIME DESTINATION ${BL_INSTALL_CATALOG_DIR})
install(FILES ${DEMO_CATALOG_DIR}/Etk.blk ${DEMO_CATALOG_DIR}/version.txt DESTINATION ${BL_INSTALL_CATALOG_DIR})
# Only what the build puts there: a demo run may have left lock files or backups in the build tree.
foreach(pair "lib;*.jar" "lang;*.so" "logos;*.png" "TRANSLATIONS_CUSTOM;*.cut")
  list(GET pair 0 folder)
  list(GET pair 1 pattern)
  install(DIRECTORY ${DEMO_CATALOG_DIR}/${folder} DESTINATION ${BL_INSTALL_CATALOG_DIR}
          FILES_MATCHING PATTERN "${pattern}")
endforeach()
install(CODE "
  set(catalog \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BL_INSTALL_CATALOG_DIR}\")
  file(MAKE_DIRECTORY \"\${catalog}/jre/bin\")
  # Relative below /usr, so the tree stays whole wherever it is unpacked; absolute below any other prefix.
  set(java \"${BL_PACKAGE_JAVA}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(RELATIVE_PATH java \"/usr/${BL_INSTALL_CATALOG_DIR}/jre/bin\" \"${BL_PACKAGE_JAVA}\")
  endif()
  file(CREATE_LINK \"\${java}\" \"\${catalog}/jre/bin/java\" SYMBOLIC)
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${BL_INSTALL_CATALOG_DIR}/RQCatalog\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/rqcatalog-demo\" SYMBOLIC)
")
install(TARGETS blreg etkconfig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(PROGRAMS ${packaging}/rqcatalog-open DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/rqcatalog-demo.desktop ${packaging}/rqcatalog-open.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/rqcatalog-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME rqcatalog.xml)
install(FILES ${packaging}/rqcatalog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${packaging}/rqcatalog-demo.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/invalid.rqcatalog.demo.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/invalid.rqcatalog.demo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rqcatalog-demo)
# The changelog and the manual pages are compressed as Debian wants them: gzip -9, no name, no time.
set(gzipped "")
configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
list(APPEND gzipped "${CMAKE_BINARY_DIR}/packaging/changelog|${CMAKE_INSTALL_DATADIR}/doc/rqcatalog-demo")
foreach(page rqcatalog-demo rqcatalog-open blreg etkconfig)
  configure_file(${packaging}/man/${page}.1 ${CMAKE_BINARY_DIR}/packaging/${page}.1 @ONLY)
  list(APPEND gzipped "${CMAKE_BINARY_DIR}/packaging/${page}.1|${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
foreach(entry ${gzipped})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 folder)
  get_filename_component(name ${source} NAME)
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}\")
    file(MAKE_DIRECTORY \"\${folder}\")
    execute_process(COMMAND gzip -9n -c \"${source}\" OUTPUT_FILE \"\${folder}/${name}.gz\" COMMAND_ERROR_IS_FATAL ANY)
  ")
endforeach()
# The administrator's log settings, a conffile of the package: /etc for the /usr prefix.
install(CODE "
  # file(INSTALL) puts DESTDIR in front of the folder itself.
  set(etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(etc /etc)
  endif()
  file(INSTALL \"${packaging}/LogSettings.ini\" DESTINATION \"\${etc}/Orvanta/RQCatalog\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

set(CPACK_PACKAGE_NAME rqcatalog-demo)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Offline parts catalogue launcher with its demo catalogue")
set(CPACK_PACKAGE_DESCRIPTION "RQCatalog starts a catalogue's Java web application on a local port and
shows it in an embedded browser window; a second start of the same catalogue
is handed over to its running window. This package holds the launcher with a
demo catalogue, the file type of catalogue project files (Etk.blk) with an
opener, and the administrators' tools blreg and etkconfig.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "RQCatalog maintainers <maintainers@rqcatalog.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://rqcatalog.invalid/")
# The binaries are shipped stripped; their debugging symbols go to rqcatalog-demo-dbgsym (a .ddeb
# below /usr/lib/debug/.build-id, where the stack traces of the log find them when it is installed).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The shared libraries the launcher and the language libraries link (Qt 6, libzip, libacl, ...) are
# found by dpkg-shlibdeps. What is only started or loaded at run time is named here: the browser
# engine's helper process, the catalogue's Java runtime and setfacl for the log folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin (>= 6.4), default-jre-headless (>= 2:1.17), acl")
# Wayland sessions need Qt's Wayland plugin (without it the window runs through XWayland); the
# browser's menus and Qt's dialogs take the viewer language from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core, xdg-utils, qt6-translations-l10n")
# postinst makes the shared log folders, which an ordinary user cannot make below /var/lib, and
# postrm removes them on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/postinst ${packaging}/postrm ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/BLDebInstalledSize.cmake)
include(CPack)

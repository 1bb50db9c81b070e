# Installation and the Debian package. "cmake --install" lays the demo catalogue folder out below the
# prefix as one folder, the way catalogues ship: the launcher finds Etk.blk, version.txt, lib/, lang/
# and jre/ beside itself. A command in bin/, a desktop entry and an icon make it start with a double
# click. "cpack -G DEB" in the build folder packs the same tree for /usr.
#
#   <prefix>/lib/rqcatalog/demo/           RQCatalog, Etk.blk, version.txt, lib/*.jar, lang/*.so,
#                                          logos/, TRANSLATIONS_CUSTOM/, jre/bin/java (a link)
#   <prefix>/bin/rqcatalog-demo            link to the launcher
#   <prefix>/share/applications/rqcatalog-demo.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/rqcatalog.svg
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
  file(CREATE_LINK \"${BL_PACKAGE_JAVA}\" \"\${catalog}/jre/bin/java\" SYMBOLIC)
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${BL_INSTALL_CATALOG_DIR}/RQCatalog\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/rqcatalog-demo\" SYMBOLIC)
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/rqcatalog-demo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/rqcatalog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME rqcatalog-demo)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Offline parts catalogue launcher with its demo catalogue")
set(CPACK_PACKAGE_DESCRIPTION "RQCatalog starts a catalogue's Java web application on a local port and shows it in an embedded browser window. This package holds the launcher and the demo catalogue.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "RQCatalog maintainers <maintainers@rqcatalog.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://rqcatalog.invalid/")
# The shared libraries the launcher and the language libraries link (Qt 6, libzip, libacl, ...) are
# found by dpkg-shlibdeps. What is only started or loaded at run time is named here: the browser
# engine's helper process and the catalogue's Java runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin (>= 6.4), default-jre-headless (>= 2:1.17)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils, qt6-translations-l10n")
# Creates the shared log folder, which an ordinary user cannot create below /var/lib.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

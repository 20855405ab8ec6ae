# The Debian package (scripts/package runs cpack -G DEB): the program and its data, the
# service unit, the environment file, the logrotate snippet and the maintainer scripts from
# deploy/. Depends comes from the shared libraries the program links, plus the parts of
# Firebird it loads at run time or calls from postinst.
if(QM_TSAN OR QM_FUZZ OR QM_SANITIZE)
  return()
endif()

include(GNUInstallDirs)
set(deploy ${PROJECT_SOURCE_DIR}/deploy)
install(FILES ${deploy}/quellmark-gateway.service DESTINATION /lib/systemd/system)
install(FILES ${deploy}/quellmark-gateway.default DESTINATION /etc/default RENAME quellmark-gateway)
install(FILES ${deploy}/quellmark-gateway.logrotate DESTINATION /etc/logrotate.d RENAME quellmark-gateway)
install(FILES ${deploy}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quellmark-gateway)
# Debian wants a compressed changelog in every package; a version without a Debian revision
# is a native package, whose changelog is changelog.gz.
set(changelog ${PROJECT_BINARY_DIR}/package/changelog)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${changelog}
  "quellmark-gateway (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the project's source tree.\n\n"
  " -- Quellmark Gateway developers <gateway@quellmark.invalid>  ${date}\n")
execute_process(COMMAND gzip -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quellmark-gateway)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellmark-gateway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Quellmark Gateway developers <gateway@quellmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "REST gateway in front of a Firebird database")
set(CPACK_PACKAGE_DESCRIPTION
    "Serves corrections of financial transactions, an entity set behind\n"
    "permission checks, an OpenAPI description and its page over HTTP, and\n"
    "logs every request. Runs as a systemd service with an embedded Firebird\n"
    "database.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, firebird3.0-server-core, firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deploy}/debian/postinst ${deploy}/debian/postrm ${deploy}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Installation and packages: a .deb on Linux, a .zip on Windows.
include(GNUInstallDirs)
if(WIN32)
  install(TARGETS diagred RUNTIME DESTINATION .)
  install(FILES packaging/LEEME.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME diagred-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS diagred RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian policy: manual pages compressed with maximum compression.
  set(pagina ${CMAKE_CURRENT_BINARY_DIR}/diagred.1.gz)
  add_custom_command(OUTPUT ${pagina}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/diagred.1 > ${pagina}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/diagred.1 VERBATIM)
  set(cambios ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${cambios}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${cambios}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(paginaman ALL DEPENDS ${pagina} ${cambios})
  install(FILES ${pagina} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright ${cambios} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "iputils-ping")
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "diagred <diagred@example.org>")
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_NAME diagred)
set(CPACK_PACKAGE_VENDOR diagred)
set(CPACK_PACKAGE_CONTACT "diagred@example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Herramienta interactiva de consola que responde, en español y con un menú\nnumerado, qué equipos de una lista responden a un ping, cuál es la\nconfiguración IPv4 de un adaptador y cuál de dos servidores DNS responde\nantes.")
include(CPack)

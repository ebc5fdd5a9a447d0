# Installation and the Debian package: the program, its manual page, its
# bash completion, the copyright file and the changelog.
include(GNUInstallDirs)
install(TARGETS varnok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What a stripped install ships carries no compiler notes either, as
# dh_strip leaves it.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/varnok\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# Debian wants manual pages and changelogs compressed, reproducibly.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VARNOK_MAN_GZ ${PROJECT_BINARY_DIR}/varnok.1.gz)
set(VARNOK_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
set(VARNOK_NEWS_GZ ${PROJECT_BINARY_DIR}/NEWS.md.gz)
add_custom_command(OUTPUT ${VARNOK_MAN_GZ}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/man/varnok.1 > ${VARNOK_MAN_GZ}
  DEPENDS man/varnok.1 VERBATIM)
add_custom_command(OUTPUT ${VARNOK_CHANGELOG_GZ}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${VARNOK_CHANGELOG_GZ}
  DEPENDS packaging/changelog VERBATIM)
# NEWS.md is the one release history; the package changelog points to it.
add_custom_command(OUTPUT ${VARNOK_NEWS_GZ}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/NEWS.md > ${VARNOK_NEWS_GZ}
  DEPENDS NEWS.md VERBATIM)
add_custom_target(varnok_docs ALL DEPENDS ${VARNOK_MAN_GZ} ${VARNOK_CHANGELOG_GZ}
  ${VARNOK_NEWS_GZ})
install(FILES ${VARNOK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/varnok.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME varnok)
# zsh looks in vendor-completions under /usr, where packages put theirs,
# and in site-functions under any other prefix, as /usr/local: the prefix
# is known only when installing (cmake --install --prefix).
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(varnok_zsh_dir zsh/vendor-completions)
  else()
    set(varnok_zsh_dir zsh/site-functions)
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/completion/_varnok\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/\${varnok_zsh_dir}\")")
install(FILES completion/varnok.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VARNOK_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME changelog.gz)
install(FILES ${VARNOK_NEWS_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(VARNOK_MAINTAINER "varnok developers <varnok@varnok.invalid>" CACHE STRING
  "Maintainer field of the Debian package: the project; .invalid (RFC 6761) says it has no address yet")
set(CPACK_PACKAGE_CONTACT "${VARNOK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw ZRK temperature telemetry into CSV files")
# One line per line of the Description; CPack indents each by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "varnok picks the readings of the four temperature sensors out of the raw\naccompanying data of the ZRK instrument, orders them by time and writes\none CSV file per sensor, for one file or a whole directory tree.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cairo is loaded when a chart is drawn (--plot), and libattr when a replaced
# output has extended attributes, so the linker sees neither.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcairo2 (>= 1.16), libattr1")
# The completion script does nothing without bash's completion framework.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

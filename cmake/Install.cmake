# cmake --install: the programs in bin, the shipped program folder (see
# resources/CMakeLists.txt), the desktop entry, icons, AppStream metainfo
# and the manual pages. An installed copy writes only to the user's own
# folders (platform/program_folder.h), never under the prefix.
if(VELMARIND_UI)
  install(TARGETS velmarind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS velmarind-words RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_linux ${CMAKE_SOURCE_DIR}/resources/linux)
install(FILES ${_linux}/velmarind.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_linux}/org.velmarind.Velmarind.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Manual pages go out compressed, as Debian wants them.
set(_pages)
foreach(_page velmarind.1 velmarind-words.1)
  set(_gz ${CMAKE_BINARY_DIR}/man/${_page}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${_linux}/${_page} > ${_gz}
    DEPENDS ${_linux}/${_page}
    COMMENT "Manual page ${_page}")
  list(APPEND _pages ${_gz})
endforeach()
add_custom_target(velmarind_manual_pages ALL DEPENDS ${_pages})
install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licences and the history, where Debian keeps them: the copyright file
# (machine-readable), the changelog compressed, and the reasons for the
# lintian warnings the package keeps.
set(_debian ${CMAKE_SOURCE_DIR}/debian)
set(_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${_debian}/changelog > ${_changelog}
  DEPENDS ${_debian}/changelog
  COMMENT "Changelog")
add_custom_target(velmarind_changelog ALL DEPENDS ${_changelog})
install(FILES ${_debian}/copyright ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmarind)
install(FILES ${_debian}/velmarind.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME velmarind)

foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/${_size}/velmarind.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velmarind.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package, from the same install: scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmarind)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmarind Developers <maintainers@velmarind.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "learn foreign-language words from balloons over the tray")
# The summary is the first line of the package's description; this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmarind sits in the tray and shows one entry of a word list at a time in a\nballoon; a click on a balloon marks the entry mastered for good. It also has\na typing drill, a boss key and run at log-on. velmarind-words imports word\nlists from spreadsheets and flashcard exports.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened when first used, which the scan does not see.
get_property(_opened GLOBAL PROPERTY VELMARIND_OPENED_PACKAGES)
list(JOIN _opened ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The windows are in Chinese: a CJK font to show them.
# Speaking the words ("朗读单词"): Qt's speech-dispatcher engine, the service
# and its espeak-ng module, which has voices for every bundled language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, qt6-speech-speechd-plugin, speech-dispatcher, speech-dispatcher-espeak-ng")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmarind.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# What `cmake --install` puts beside the programs, and the packages CPack makes of it (scripts/package):
# natively a Debian package of lumstamp, in the Windows build one zip of the three programs.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumeno")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps a text watermark, drawn as a GDI+ vector path, on image files")
set(CPACK_PACKAGE_CONTACT "Lumeno developers <lumeno@example.org>")

if(WIN32)
  # A Windows program's folder holds everything side by side; texts end their lines as Notepad
  # of any age expects.
  install(TARGETS lumtune lumpush lumstamp RUNTIME DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/resources/HOW-TO-USE.txt.in ${CMAKE_BINARY_DIR}/package/HOW-TO-USE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/HOW-TO-USE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME lumeno)
  set(CPACK_PACKAGE_FILE_NAME lumeno-${PROJECT_VERSION}-windows-x64)
  # Unpacked, the zip gives one folder of that name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumstamp)

  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)  # the Windows programs are linked stripped already
  set(CPACK_PACKAGE_NAME lumstamp)
  # A Debian package's files live under /usr, whatever prefix `cmake --install` defaults to.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumstamp_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The libraries it links, as dpkg-shlibdeps finds their packages; the font "Arial Black" is drawn with.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-lato)
endif()

include(CPack)

# Install rules and the Debian package: `cmake --install build` and `cpack -G DEB` (in build/).
# Programs and the client library are laid out when their targets exist; the desktop files name
# their programs with TryExec, so an entry for a program not installed stays hidden.
include(GNUInstallDirs)

set(CORVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

foreach(program corvane pellmor lettrix quorlane)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()
if(TARGET vqglyphrane)
  install(TARGETS vqglyphrane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
endif()

# The unit and the desktop entries name their programs bare, so they hold for any prefix; the
# autostart entry and the fontconfig include go where the desktop looks for them, under /etc.
install(FILES ${CORVANE_PACKAGING_DIR}/corvane.service DESTINATION lib/systemd/user COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/pellmor.desktop DESTINATION /etc/xdg/autostart COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/lettrix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/lettrix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/69-corvane.conf DESTINATION /etc/fonts/conf.d COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvane")
set(CPACK_PACKAGE_VENDOR "Orvendal")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Font-management service, session proxy and desktop program")
set(CPACK_PACKAGE_CONTACT "Corvane maintainers <corvane@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "fonts")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service opens SQLite at run time, so no linked library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0, fontconfig")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CORVANE_PACKAGING_DIR}/postinst ${CORVANE_PACKAGING_DIR}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package is built again by a test, which checks where each file lands.
if(CORVANE_TESTS)
  set(package_files
      usr/lib/systemd/user/corvane.service etc/xdg/autostart/pellmor.desktop
      usr/share/applications/lettrix.desktop usr/share/icons/hicolor/scalable/apps/lettrix.svg
      etc/fonts/conf.d/69-corvane.conf)
  if(TARGET lettrix)
    list(APPEND package_files usr/share/lettrix/subfamily2.dat usr/share/lettrix/lettrixmanual.html)
  endif()
  foreach(program corvane pellmor lettrix quorlane)
    if(TARGET ${program})
      list(APPEND package_files usr/bin/${program})
    endif()
  endforeach()
  if(TARGET vqglyphrane)
    list(APPEND package_files usr/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:vqglyphrane>)
  endif()
  list(JOIN package_files "|" package_files)
  add_executable(packaging_tests ${CORVANE_PACKAGING_DIR}/tests/package_tests.cpp)
  target_link_libraries(packaging_tests PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(packaging_tests PRIVATE
    CORVANE_CPACK_CONFIG="${PROJECT_BINARY_DIR}/CPackConfig.cmake"
    CORVANE_PACKAGE_FILES="${package_files}")
  foreach(program corvane pellmor lettrix quorlane vqglyphrane)
    if(TARGET ${program})
      add_dependencies(packaging_tests ${program})
    endif()
  endforeach()
  gtest_discover_tests(packaging_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

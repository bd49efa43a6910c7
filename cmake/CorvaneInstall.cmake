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
# Only the package's own programs load the client library: it lives in a private folder that their
# run path names, out of the shared library search path.
set(CORVANE_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/corvane)
if(TARGET vqglyphrane)
  install(TARGETS vqglyphrane LIBRARY DESTINATION ${CORVANE_PRIVATE_LIBDIR} COMPONENT Runtime)
endif()

# The unit and the desktop entries name their programs bare, so they hold for any prefix; the
# autostart entry goes where the desktop looks for it, under /etc.
install(FILES ${CORVANE_PACKAGING_DIR}/corvane.service DESTINATION lib/systemd/user COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/pellmor.desktop DESTINATION /etc/xdg/autostart COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/lettrix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/lettrix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Runtime)
install(FILES ${CORVANE_PACKAGING_DIR}/com.orvendal.lettrix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
# The fontconfig include sits with the others in conf.avail and is switched on by a link, as
# Debian's own are.
install(FILES ${CORVANE_PACKAGING_DIR}/69-corvane.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail COMPONENT Runtime)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/etc/fonts/conf.d\")
  file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail/69-corvane.conf\"
       \"\$ENV{DESTDIR}/etc/fonts/conf.d/69-corvane.conf\" SYMBOLIC)" COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CORVANE_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
# Debian keeps the change log and the manual pages compressed, without a time stamp.
set(CORVANE_COMPRESSED_DOCS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                   COMMAND gzip -9nc ${CORVANE_PACKAGING_DIR}/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   DEPENDS ${CORVANE_PACKAGING_DIR}/changelog VERBATIM)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
foreach(program corvane pellmor lettrix quorlane)
  if(TARGET ${program})
    set(page ${PROJECT_BINARY_DIR}/packaging/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                       COMMAND gzip -9nc ${CORVANE_PACKAGING_DIR}/man/${program}.1 > ${page}
                       DEPENDS ${CORVANE_PACKAGING_DIR}/man/${program}.1 VERBATIM)
    list(APPEND CORVANE_COMPRESSED_DOCS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  endif()
endforeach()
add_custom_target(corvane_compressed_docs ALL DEPENDS ${CORVANE_COMPRESSED_DOCS})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvane")
set(CPACK_PACKAGE_VENDOR "Orvendal")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Font-management service, session proxy and desktop program")
# CPack puts the summary first and indents each line; Debian wants them under 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane catalogues the font files of the machine and of the folders users add,
keeps a vault copy of each, and installs, loads, uninstalls, moves, copies and
deletes fonts for every program of the session, which sees them through
fontconfig.

The package holds the service corvane (a systemd user unit), its session proxy
pellmor (an autostart entry), the desktop program lettrix, with its own font
engine, previews, printing and HTML export, and the configuration utility
quorlane.")
set(CORVANE_PACKAGE_MAINTAINER "Orvendal Corvane maintainers <corvane@orvendal.com>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvendal.com")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "fonts")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service opens SQLite at run time, so no linked library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0, fontconfig")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CORVANE_PACKAGING_DIR}/postinst ${CORVANE_PACKAGING_DIR}/postrm
                                      ${CORVANE_PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package is built again by a test, which checks where each file lands.
if(CORVANE_TESTS)
  set(package_files
      usr/lib/systemd/user/corvane.service etc/xdg/autostart/pellmor.desktop
      usr/share/applications/lettrix.desktop usr/share/icons/hicolor/scalable/apps/lettrix.svg
      usr/share/metainfo/com.orvendal.lettrix.metainfo.xml
      usr/share/fontconfig/conf.avail/69-corvane.conf etc/fonts/conf.d/69-corvane.conf
      usr/share/doc/corvane/copyright usr/share/doc/corvane/changelog.gz)
  if(TARGET lettrix)
    list(APPEND package_files usr/share/lettrix/subfamily2.dat usr/share/lettrix/lettrixmanual.html)
  endif()
  foreach(program corvane pellmor lettrix quorlane)
    if(TARGET ${program})
      list(APPEND package_files usr/bin/${program} usr/share/man/man1/${program}.1.gz)
    endif()
  endforeach()
  if(TARGET vqglyphrane)
    list(APPEND package_files usr/${CORVANE_PRIVATE_LIBDIR}/$<TARGET_FILE_NAME:vqglyphrane>)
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

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Package.DebiansChecksAcceptThePackage
           COMMAND Python3::Interpreter ${CORVANE_PACKAGING_DIR}/tests/debian_checks.py
                   ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  add_test(NAME Package.InstallsRunsAndPurgesWithoutATraceInAThrowAwayRoot
           COMMAND Python3::Interpreter ${CORVANE_PACKAGING_DIR}/tests/chroot_install.py
                   ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(Package.DebiansChecksAcceptThePackage PROPERTIES TIMEOUT 300)
  set_tests_properties(Package.InstallsRunsAndPurgesWithoutATraceInAThrowAwayRoot
                       PROPERTIES LABELS slow TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()

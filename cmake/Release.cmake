# What a user installs: on Linux, `cmake --install` puts korvel, its man page
# and the documents under a prefix (and CPack makes a Debian package of the
# same); for DOS, the target dos_package makes the FreeDOS-layout zip, and
# for Windows windows_package the zip of KORVEL.EXE and its documents.
include(GNUInstallDirs)

# The day this version was released: the LSM entry and the zip's file dates.
set(KORVEL_RELEASE_DATE 2026-12-23)

install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/korvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/doc/KORVEL.TXT
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KORVEL developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "works out a date and stores it for a batch file")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # korvel_1.2_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(TARGET korvel_com)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(KORVEL_DOS_PACKAGE ${CMAKE_BINARY_DIR}/korvel-${PROJECT_VERSION}-dos.zip)
  # SOURCES.ZIP holds the tree as it is when the target runs, so it always runs.
  add_custom_target(
    dos_package
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/dos_package.py
            --korvel ${CMAKE_BINARY_DIR}/KORVEL.COM --source ${PROJECT_SOURCE_DIR}
            --version ${PROJECT_VERSION} --date ${KORVEL_RELEASE_DATE} ${KORVEL_DOS_PACKAGE}
    BYPRODUCTS ${KORVEL_DOS_PACKAGE}
    COMMENT "DOS package: korvel-${PROJECT_VERSION}-dos.zip"
    VERBATIM)
  add_dependencies(dos_package korvel_com)
endif()

if(TARGET korvel_exe)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(KORVEL_WINDOWS_PACKAGE ${CMAKE_BINARY_DIR}/korvel-${PROJECT_VERSION}-windows.zip)
  add_custom_target(
    windows_package
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/windows_package.py
            --korvel ${CMAKE_BINARY_DIR}/KORVEL.EXE --source ${PROJECT_SOURCE_DIR}
            --date ${KORVEL_RELEASE_DATE} ${KORVEL_WINDOWS_PACKAGE}
    BYPRODUCTS ${KORVEL_WINDOWS_PACKAGE}
    COMMENT "Windows package: korvel-${PROJECT_VERSION}-windows.zip"
    VERBATIM)
  add_dependencies(windows_package korvel_exe)
endif()

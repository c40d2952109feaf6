# What a user installs: on Linux, `cmake --install` puts korvel, its man page
# and the documents under a prefix (and CPack makes a Debian package of the
# same); for DOS, the target dos_package makes the FreeDOS-layout zip.
include(GNUInstallDirs)

# The day this version was released: the LSM entry and the zip's file dates.
set(KORVEL_RELEASE_DATE 2026-12-26)
# Who answers for the packages and where they are published: the LSM entry,
# the Debian package's Maintainer and its copyright file.
set(KORVEL_CONTACT "KORVEL developers <korvel@korvel.example>")
set(KORVEL_SITE "https://korvel.example/")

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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # korvel_1.3_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The zip is made by a Python script; a build without Python makes the
# programs all the same.
if(TARGET korvel_com)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    message(STATUS "No dos_package target: Python3 not found")
  endif()
endif()
if(TARGET korvel_com AND Python3_FOUND)
  # A FreeDOS package is named as FDNPKG and FDIMPLES install it: at most
  # eight letters, digits or underscores, no version.
  set(KORVEL_DOS_PACKAGE ${CMAKE_BINARY_DIR}/KORVEL.ZIP)
  # SOURCES.ZIP holds the tree as it is when the target runs, so it always runs.
  add_custom_target(
    dos_package
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/dos_package.py
            --korvel ${CMAKE_BINARY_DIR}/KORVEL.COM --source ${PROJECT_SOURCE_DIR}
            --version ${PROJECT_VERSION} --date ${KORVEL_RELEASE_DATE} --contact ${KORVEL_CONTACT}
            --site ${KORVEL_SITE} ${KORVEL_DOS_PACKAGE}
    BYPRODUCTS ${KORVEL_DOS_PACKAGE}
    COMMENT "DOS package: KORVEL.ZIP ${PROJECT_VERSION}"
    VERBATIM)
  add_dependencies(dos_package korvel_com)
endif()

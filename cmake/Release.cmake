# What a user installs: on Linux, `cmake --install` puts korvel, its man page
# and the documents under a prefix (and CPack makes a Debian package of the
# same); for DOS, the target dos_package makes the FreeDOS-layout zip, and
# for Windows windows_package the zip of KORVEL.EXE and its documents.
include(GNUInstallDirs)

# The day this version was released: the LSM entry, the zips' file dates and
# the Debian package's.
set(KORVEL_RELEASE_DATE 2027-01-04)
# Who answers for the packages and where they are published: the LSM entry,
# the Debian package's Maintainer and its copyright file.
set(KORVEL_CONTACT "KORVEL developers <korvel@korvel.example>")
set(KORVEL_SITE "https://korvel.example/")

install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The folders of the tree and of the build reach the program through its debug
# information, and so its build ID, a hash over all of it: they are written as
# "." and "./build", so that the same tree in any folder makes the same
# program. For the program and every library it is made of.
function(korvel_map_build_folders target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                                             -ffile-prefix-map=${PROJECT_BINARY_DIR}=./build)
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      korvel_map_build_folders(${library})
    endif()
  endforeach()
endfunction()
korvel_map_build_folders(korvel)

# The compiler's and the C library's version notes (.comment) are of no use
# in an installed program.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvel\"
                              COMMAND_ERROR_IS_FATAL ANY)")

# The man page and the changelog compressed as Debian keeps them, the
# changelog in Debian's form; the licence goes into the machine-readable
# copyright file, which is where Debian looks for it.
set(gzip_doc ${PROJECT_SOURCE_DIR}/packaging/gzip_doc.cmake)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/korvel.1.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/doc/korvel.1
          -DOUTPUT=${CMAKE_BINARY_DIR}/doc/korvel.1.gz -P ${gzip_doc}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/korvel.1 ${gzip_doc}
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=${CMAKE_BINARY_DIR}/doc/changelog.gz -DCHANGELOG=ON -DPACKAGE=korvel
          -DCONTACT=${KORVEL_CONTACT} -P ${gzip_doc}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${gzip_doc}
  VERBATIM)
# Where each file of the tree that a document links is installed. The
# Markdown documents are installed with their links rewritten to these names,
# so that they resolve in the installed tree as in the tree itself.
set(doc_dir ${CMAKE_INSTALL_FULL_DOCDIR})
set(installed_names
    README.md=${doc_dir}/README.md
    CONTRIBUTING.md=${doc_dir}/CONTRIBUTING.md
    doc/DESIGN.md=${doc_dir}/DESIGN.md
    doc/KORVEL.TXT=${doc_dir}/KORVEL.TXT
    CHANGELOG.md=${doc_dir}/changelog.gz
    LICENSE=${doc_dir}/copyright
    doc/korvel.1=${CMAKE_INSTALL_FULL_MANDIR}/man1/korvel.1.gz)
list(JOIN installed_names "|" installed_names)
set(doc_links ${PROJECT_SOURCE_DIR}/packaging/doc_links.cmake)
set(installed_markdown "")
foreach(document README.md CONTRIBUTING.md doc/DESIGN.md)
  get_filename_component(name ${document} NAME)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/doc/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${document}
            -DOUTPUT=${CMAKE_BINARY_DIR}/doc/${name} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DINSTALLED_IN=${doc_dir} -DNAMES=${installed_names} -P ${doc_links}
    DEPENDS ${PROJECT_SOURCE_DIR}/${document} ${doc_links}
    VERBATIM)
  list(APPEND installed_markdown ${CMAKE_BINARY_DIR}/doc/${name})
endforeach()
add_custom_target(korvel_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/korvel.1.gz
                                          ${CMAKE_BINARY_DIR}/doc/changelog.gz
                                          ${installed_markdown})
# LICENSE is its title ("MIT License"), the copyright line and the terms.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^([^ \n]+)[^\n]*\n+Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no title, copyright line and terms")
endif()
set(licence_name ${CMAKE_MATCH_1})
set(licence_holder ${CMAKE_MATCH_2})
# In the copyright file the terms are a field's continuation lines.
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${CMAKE_MATCH_3}")
string(REGEX REPLACE "\n" "\n " licence_terms "${licence_terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright
               @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/doc/korvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${installed_markdown} ${PROJECT_SOURCE_DIR}/doc/KORVEL.TXT
              ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVEL_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "works out a date and stores it for a batch file")
# The long description, in lines that the package's control file keeps.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "KORVEL takes today's date, moves it back to a weekday or on by a number\n"
       "of days, and stores it for a batch file as MMDD, YYMMDD or the weekday's\n"
       "name: on Linux as set lines in NAME.bat, which the batch file then calls.\n"
       "It also tells whether a file is older or newer than that date.\n"
       "\n"
       "This is the Linux build of the DOS program KORVEL.COM, for writing and\n"
       "testing the batch files that use it.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVEL_SITE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # korvel_1.3_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# korvel_epoch(YYYY-MM-DD OUT): the seconds from 1970-01-01 to midnight UTC of
# the day, by eras of 400 years, each year taken from March on.
function(korvel_epoch iso out)
  if(NOT iso MATCHES "^([0-9]+)-([0-9]+)-([0-9]+)$")
    message(FATAL_ERROR "${iso} is no YYYY-MM-DD date")
  endif()
  if(CMAKE_MATCH_2 LESS_EQUAL 2)
    math(EXPR year "${CMAKE_MATCH_1} - 1")
    math(EXPR month "${CMAKE_MATCH_2} + 9") # [10, 11]
  else()
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2} - 3") # [0, 9]
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400") # [0, 399]
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${CMAKE_MATCH_3} - 1") # [0, 365]
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100
                        + ${day_of_year}") # [0, 146096]
  # 719468: the days from 0000-03-01 to 1970-01-01
  math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# The same tree makes the same package: CPack dates its entries by
# SOURCE_DATE_EPOCH, which it reads as it runs, here midnight UTC of the
# release day, as the changelog dates the release.
korvel_epoch(${KORVEL_RELEASE_DATE} epoch)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake
     CONTENT "set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # ${KORVEL_RELEASE_DATE}\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
# The folders' modes, which CPack packs as the umask made them, are set first.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/package_folders.cmake)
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

# How the tree's targets are made. Each module declares its sources once, with
# korvel_module; the same list builds the host library and goes into
# KORVEL.COM (cmake/DosBuild.cmake reads the global property
# KORVEL_PROGRAM_SOURCES after every folder has been added).

# Warnings and sanitizers for the host build, applied per target so that the
# 16-bit DOS objects never inherit them.
function(korvel_host_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KORVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(NOT KORVEL_FUZZ)
    korvel_harden(${target})
  endif()
endfunction()

# The hardening a Debian package's programs carry: checked string and memory
# calls (which need the optimiser, so not in a Debug build), a guarded stack,
# the relocations made read-only after start-up, and a position-independent
# program. The sanitizer and fuzzing builds have checks of their own.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
function(korvel_harden target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
                                           -fstack-protector-strong)
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
endfunction()

# The fuzzing build instruments the code under test for coverage as well;
# whatever links an instrumented library needs the sanitizer runtimes.
function(korvel_fuzz_instrument target)
  if(KORVEL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# Sources of the program itself (not of tests or the memory image), to be
# compiled into KORVEL.COM; relative names are taken from the calling folder.
function(korvel_program_sources)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KORVEL_PROGRAM_SOURCES ${path})
  endforeach()
endfunction()

# korvel_module(NAME SOURCES file... [DEPENDS library...]): the static library
# korvel_NAME of one module, for the host build, whose sources KORVEL.COM is
# built from as well. Every module may use the shared seam (korvel_seam).
function(korvel_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  add_library(korvel_${name} STATIC ${arg_SOURCES})
  target_link_libraries(korvel_${name} PUBLIC korvel_seam ${arg_DEPENDS})
  korvel_host_target(korvel_${name})
  korvel_program_sources(${arg_SOURCES})
endfunction()

# Libraries that a sanitized test links must carry the sanitizer link flags too.
if(KORVEL_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()

# korvel_optional_part(RESULT OPTION TEXT PACKAGE...): sets RESULT to whether
# the part that OPTION (AUTO, ON or OFF) selects is built. With AUTO it is
# built where every package is found, and the configure output names what
# left it out; with ON a missing package stops the configure. A macro, so
# that what find_package sets is seen where the part is added.
macro(korvel_optional_part result option text)
  set(${result} OFF)
  if(${option} STREQUAL "AUTO" OR ${option})
    set(korvel_missing "")
    foreach(korvel_package ${ARGN})
      if(${option} STREQUAL "AUTO")
        korvel_find_package(${korvel_package} QUIET)
      else()
        korvel_find_package(${korvel_package} REQUIRED)
      endif()
      if(NOT ${korvel_package}_FOUND)
        list(APPEND korvel_missing ${korvel_package})
      endif()
    endforeach()
    if(korvel_missing AND ${option} STREQUAL "AUTO")
      list(JOIN korvel_missing ", " korvel_missing)
      message(STATUS "Not building ${text}: ${korvel_missing} not found "
                     "(install it, or give -D${option}=ON to require it)")
    else()
      set(${result} ON)
    endif()
  endif()
endmacro()

# Python3 is wanted as its interpreter only.
macro(korvel_find_package package mode)
  if("${package}" STREQUAL "Python3")
    find_package(Python3 ${mode} COMPONENTS Interpreter)
  else()
    find_package(${package} ${mode})
  endif()
endmacro()

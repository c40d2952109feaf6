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
  endif()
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

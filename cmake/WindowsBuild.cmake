# KORVEL.EXE, the Windows console program: the same module sources as the
# other builds with the Windows side of the platform seam, compiled by the
# mingw-w64 cross compiler, each object by its own command with the flags
# below only (as KORVEL.COM is built), so no host flag reaches it.

set(KORVEL_WIN_SRC ${PROJECT_SOURCE_DIR}/src)
set(KORVEL_WIN_PLATFORM ${KORVEL_WIN_SRC}/platform/windows)

find_program(KORVEL_WIN_OBJDUMP NAMES x86_64-w64-mingw32-objdump)
if(NOT KORVEL_WIN_OBJDUMP)
  message(STATUS "KORVEL.EXE is not built: x86_64-w64-mingw32-objdump not found")
  return()
endif()
find_program(KORVEL_WIN_WINDRES NAMES x86_64-w64-mingw32-windres)
if(NOT KORVEL_WIN_WINDRES)
  message(STATUS "KORVEL.EXE is not built: x86_64-w64-mingw32-windres not found")
  return()
endif()

# A console program for 64-bit Windows 7 and later (CancelSynchronousIo is
# Vista's). The C library is the system's msvcrt.dll with its own printf
# (mingw's would be linked in whole), and libstdc++ and libgcc go in
# statically, as little as is called: no DLL beside KORVEL.EXE. No
# exceptions, RTTI or static constructors, as in KORVEL.COM.
set(KORVEL_WIN_CXX_FLAGS
    -std=c++20 -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -D__USE_MINGW_ANSI_STDIO=0 -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 -municode
    -ffunction-sections -fdata-sections -Wall -Wextra -I ${KORVEL_WIN_SRC})
# The C library calls that the platform wraps: fopen (UTF-16 names, devices
# refused), strerror (a device's reason of its own) and every output call the
# program makes or the compiler makes of one (each stream in its reader's
# encoding); check_objects.cmake refuses an object that calls another output
# call. The image carries no link time stamp, so the same sources make the
# same bytes.
set(KORVEL_WIN_WRAPPED printf vprintf fprintf vfprintf puts fputs putchar putc fputc fwrite)
list(JOIN KORVEL_WIN_WRAPPED ",--wrap=" win_wraps)
set(KORVEL_WIN_LINK_FLAGS
    -municode -static -static-libgcc -static-libstdc++ -s
    -Wl,--gc-sections,--wrap=fopen,--wrap=strerror,--wrap=${win_wraps},--no-insert-timestamp,--build-id=none)

# The modules' sources (korvel_module and the front's main), without the
# DOS platform and its runtime, and the Windows platform.
get_property(program_sources GLOBAL PROPERTY KORVEL_PROGRAM_SOURCES)
set(win_sources ${KORVEL_WIN_PLATFORM}/platform_windows.cpp)
foreach(source ${program_sources})
  file(RELATIVE_PATH relative ${KORVEL_WIN_SRC} ${source})
  if(NOT relative MATCHES "^platform/dos/")
    list(APPEND win_sources ${source})
  endif()
endforeach()

set(win_dir ${CMAKE_BINARY_DIR}/windows)
set(win_objects "")
foreach(source ${win_sources})
  file(RELATIVE_PATH relative ${KORVEL_WIN_SRC} ${source})
  set(object ${win_dir}/obj/${relative}.o)
  get_filename_component(object_dir ${object} DIRECTORY)
  file(MAKE_DIRECTORY ${object_dir})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${KORVEL_MINGW_CXX} ${KORVEL_WIN_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Windows: compiling src/${relative}"
    VERBATIM)
  list(APPEND win_objects ${object})
endforeach()

# The version resource, with the project's version, and the manifest. The
# resource directory windres writes carries no time stamp.
set(win_resources ${win_dir}/obj/platform/windows/korvel.rc.o)
add_custom_command(
  OUTPUT ${win_resources}
  COMMAND ${KORVEL_WIN_WINDRES} -I ${KORVEL_WIN_PLATFORM}
          -DKORVEL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
          -DKORVEL_VERSION_MINOR=${PROJECT_VERSION_MINOR} -i ${KORVEL_WIN_PLATFORM}/korvel.rc
          -o ${win_resources}
  DEPENDS ${KORVEL_WIN_PLATFORM}/korvel.rc ${KORVEL_WIN_PLATFORM}/korvel.manifest
  COMMENT "Windows: compiling the version resource and the manifest"
  VERBATIM)

set(win_exe ${CMAKE_BINARY_DIR}/KORVEL.EXE)
add_custom_command(
  OUTPUT ${win_exe}
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KORVEL_WIN_OBJDUMP} "-DOBJECTS=${win_objects}"
          "-DWRAPPED=${KORVEL_WIN_WRAPPED}" -P ${KORVEL_WIN_PLATFORM}/check_objects.cmake
  COMMAND ${KORVEL_MINGW_CXX} ${KORVEL_WIN_LINK_FLAGS} -o ${win_exe} ${win_objects}
          ${win_resources}
  COMMAND ${CMAKE_COMMAND} -DEXE=${win_exe} -P ${KORVEL_WIN_PLATFORM}/report_size.cmake
  DEPENDS ${win_objects} ${win_resources} ${KORVEL_WIN_PLATFORM}/check_objects.cmake
          ${KORVEL_WIN_PLATFORM}/report_size.cmake
  COMMENT "Windows: linking KORVEL.EXE"
  VERBATIM)
add_custom_target(korvel_exe ALL DEPENDS ${win_exe})

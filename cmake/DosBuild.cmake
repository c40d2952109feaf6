# KORVEL.COM, the MS-DOS program: the same module sources as the host build,
# compiled by the machine's g++ for 16-bit real mode and linked by GNU ld
# into a tiny-model .COM image. Every object is built by its own command with
# the flags below only, so no host flag (warnings, sanitizers, build type)
# reaches the 16-bit code.

set(KORVEL_DOS_SRC ${PROJECT_SOURCE_DIR}/src)
set(KORVEL_DOS_PLATFORM ${KORVEL_DOS_SRC}/platform/dos)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KORVEL_DOS_CXX ${CMAKE_CXX_COMPILER})
else()
  find_program(KORVEL_DOS_CXX NAMES g++)
endif()
find_program(KORVEL_DOS_OBJCOPY NAMES objcopy)
find_program(KORVEL_DOS_NM NAMES nm)
find_program(KORVEL_DOS_OBJDUMP NAMES objdump)
foreach(tool KORVEL_DOS_CXX KORVEL_DOS_OBJCOPY KORVEL_DOS_NM KORVEL_DOS_OBJDUMP)
  if(NOT ${tool})
    message(STATUS "KORVEL.COM is not built: ${tool} not found")
    return()
  endif()
endforeach()

# gcc's own freestanding headers (stdint.h, stddef.h, stdarg.h); the C
# library headers come from the DOS runtime, never from the host.
execute_process(COMMAND ${KORVEL_DOS_CXX} -print-file-name=include
                OUTPUT_VARIABLE dos_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)

# Real-mode code for a 386 (tuned for a 486: that only chooses among the 386's
# instructions, and happened to choose shorter ones, measured). The size flags
# matter: every 32-bit operation and address carries a prefix byte in 16-bit
# code, so the image is kept
# small with -Oz, register arguments, no frame pointer, no stack or data
# alignment beyond what the 386 needs, and link-time optimisation across all
# modules (which also drops what nothing calls). Shrink-wrapping, which saves
# registers only on the paths that use them, copies saves and restores onto
# several paths; the image is smaller without it. The callee pops its stack
# arguments (-mrtd) and small records come back in registers: both conventions
# hold for every object, since nothing outside this build calls into it, and
# so does -fpack-struct: records keep no padding, which the constant tables of
# records carry in the image, and the 386 reads a misaligned field with the
# same instructions. EBX is a scratch register (-fcall-used-ebx): the small
# functions that use it no longer save and restore it, which outweighs the
# callers that now keep a value elsewhere across a call (measured; ESI and EDI
# the same way made the image larger). The passes turned off below each made
# the image larger (measured one by one). -funroll-loops, which also renames
# registers and splits webs, -fira-region=mixed and -fgraphite-identity happen
# to make it smaller (measured one by one, not reasoned).
# KORVEL_DOS_EXTRA_FLAGS (a CMake list) adds flags for a size experiment.
set(KORVEL_DOS_CXX_FLAGS
    -m16 -march=i386 -mtune=i486 -Oz -std=c++20
    -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics -fno-stack-protector -fno-use-cxa-atexit
    -mregparm=3 -mrtd -freg-struct-return -mpreferred-stack-boundary=2 -fomit-frame-pointer
    -malign-data=abi -fno-shrink-wrap -fpack-struct -fcall-used-ebx
    -fno-tree-fre -fno-ssa-phiopt -fno-tree-slsr -fno-guess-branch-probability
    -fno-tree-loop-ivcanon -fno-tree-loop-im -fno-tree-tail-merge -fno-tree-ch
    -fno-move-loop-invariants -flive-range-shrinkage -fno-tree-copy-prop -fno-tree-phiprop
    -fno-tree-dse -fno-tree-sra -fno-early-inlining
    -funroll-loops -fira-region=mixed -fgraphite-identity
    ${KORVEL_DOS_EXTRA_FLAGS}
    -ffunction-sections -fdata-sections -flto
    -Wall -Wextra
    -nostdinc -isystem ${dos_gcc_include} -isystem ${KORVEL_DOS_PLATFORM}/runtime/include
    -I ${KORVEL_DOS_SRC})

# Every source the modules and the DOS platform declared (korvel_module and
# korvel_program_sources in cmake/Targets.cmake).
get_property(dos_sources GLOBAL PROPERTY KORVEL_PROGRAM_SOURCES)

set(dos_dir ${CMAKE_BINARY_DIR}/dos)
set(dos_objects "")
foreach(source ${dos_sources})
  file(RELATIVE_PATH relative ${KORVEL_DOS_SRC} ${source})
  set(object ${dos_dir}/obj/${relative}.o)
  get_filename_component(object_dir ${object} DIRECTORY)
  file(MAKE_DIRECTORY ${object_dir})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${KORVEL_DOS_CXX} ${KORVEL_DOS_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "DOS: compiling src/${relative}"
    VERBATIM)
  list(APPEND dos_objects ${object})
endforeach()

set(dos_script ${KORVEL_DOS_PLATFORM}/korvel.ld)
set(dos_elf ${dos_dir}/KORVEL.elf)
set(dos_com ${CMAKE_BINARY_DIR}/KORVEL.COM)
set(dos_map ${CMAKE_BINARY_DIR}/KORVEL.map)
set(dos_sizes ${CMAKE_BINARY_DIR}/KORVEL.sizes)
# g++ drives GNU ld so that the link-time optimiser runs; nothing of the
# host's start files or libraries comes in.
add_custom_command(
  OUTPUT ${dos_com} ${dos_map} ${dos_sizes}
  BYPRODUCTS ${dos_elf}
  COMMAND ${KORVEL_DOS_CXX} ${KORVEL_DOS_CXX_FLAGS} -nostdlib -static -no-pie -T ${dos_script}
          -Wl,--gc-sections,--orphan-handling=error,--no-undefined,--no-warn-rwx-segments,--build-id=none
          -Wl,-Map,${dos_map} -o ${dos_elf} ${dos_objects}
  COMMAND ${CMAKE_COMMAND} -DELF=${dos_elf} -DNM=${KORVEL_DOS_NM} -DOBJDUMP=${KORVEL_DOS_OBJDUMP}
          -DSIZES=${dos_sizes} -P ${KORVEL_DOS_PLATFORM}/check_image.cmake
  COMMAND ${KORVEL_DOS_OBJCOPY} -O binary -j .text -j .rodata -j .data ${dos_elf} ${dos_com}
  DEPENDS ${dos_objects} ${dos_script} ${KORVEL_DOS_PLATFORM}/check_image.cmake
  COMMENT "DOS: linking KORVEL.COM"
  VERBATIM)
add_custom_target(korvel_com ALL DEPENDS ${dos_com})

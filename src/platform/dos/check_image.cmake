# Refuses a linked KORVEL.COM that would misbehave without a word: code that
# expects a static constructor to have run, a call that nothing defines, an
# entry that is not the first byte of the image. Writes the symbol sizes for
# the size report.
#   cmake -DELF=... -DNM=... -DOBJDUMP=... -DSIZES=... -P check_image.cmake

execute_process(COMMAND ${NM} -u ${ELF} OUTPUT_VARIABLE undefined RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ELF}")
endif()
if(NOT undefined STREQUAL "")
  message(FATAL_ERROR "KORVEL.COM has undefined symbols (64-bit arithmetic needs libgcc, "
                      "which the DOS build has not):\n${undefined}")
endif()

# The linker script gathers every constructor and destructor table here.
execute_process(COMMAND ${OBJDUMP} -h ${ELF} OUTPUT_VARIABLE sections)
if(sections MATCHES "ctors_check +([0-9a-f]+)" AND NOT CMAKE_MATCH_1 MATCHES "^0+$")
  message(FATAL_ERROR "KORVEL.COM has static constructors or destructors, which never run:\n${sections}")
endif()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
if(NOT symbols MATCHES "(^|\n)0*100 T _start\n")
  message(FATAL_ERROR "the entry _start is not at offset 100h")
endif()

execute_process(COMMAND ${NM} --size-sort --print-size --radix=d -C ${ELF} OUTPUT_FILE ${SIZES})

# Refuses objects of KORVEL.EXE that hold static constructors or destructors:
# the program is written to need none, as KORVEL.COM, whose start-up runs none.
#   cmake -DOBJDUMP=... -DOBJECTS=a.o;b.o;... -P check_objects.cmake

foreach(object ${OBJECTS})
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections
                  RESULT_VARIABLE objdump_result)
  if(NOT objdump_result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${object}")
  endif()
  if(sections MATCHES "[ \t]\\.(ctors|dtors|init_array|fini_array)[ \t.]")
    message(FATAL_ERROR "${object} has static constructors or destructors:\n${sections}")
  endif()
endforeach()

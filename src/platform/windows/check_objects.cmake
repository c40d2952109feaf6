# Refuses objects of KORVEL.EXE that hold static constructors or destructors
# (the program is written to need none, as KORVEL.COM, whose start-up runs
# none), or that call a C library output function the link does not wrap: a
# text that reached the stream unwrapped would go out in UTF-8, where its
# reader expects the console's code page.
#   cmake -DOBJDUMP=... -DOBJECTS=a.o;b.o;... -DWRAPPED=printf;fputs;... -P check_objects.cmake
cmake_minimum_required(VERSION 3.25)

# msvcrt's calls that write to a stream, a descriptor or the console, by
# family, so that a kin of a wrapped call (fputws, _putc_nolock) is not missed.
set(output_families
    "(__ms_|__mingw_)?_?v?c?f?w?printf(_[a-z_]+)?" # formatted: printf, _vcprintf, fwprintf_s
    "_?f?putw?(s|c|w|ch|char)(_nolock)?"             # text and characters: puts, _putws, fputwc
    "_?cputw?s"                                      # the console's own: _cputs, _cputws
    "_?(fwrite|write)(_nolock)?"                     # bytes: fwrite, _write
    "_?w?perror"                                     # the error line of errno
    "_flsw?buf")                                     # where the stream macros write
list(JOIN output_families "|" output_pattern)

foreach(object ${OBJECTS})
  execute_process(COMMAND ${OBJDUMP} -h -t ${object} OUTPUT_VARIABLE headers
                  RESULT_VARIABLE objdump_result)
  if(NOT objdump_result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${object}")
  endif()
  if(headers MATCHES "[ \t]\\.(ctors|dtors|init_array|fini_array)[ \t.]")
    message(FATAL_ERROR "${object} has static constructors or destructors:\n${headers}")
  endif()
  # The undefined symbols: section 0 of the symbol table.
  string(REGEX MATCHALL "\\(sec +0\\)[^\n]* [^ \n]+" undefined "${headers}")
  foreach(line ${undefined})
    string(REGEX REPLACE ".* " "" symbol "${line}")
    # A call through the import table, which --wrap does not redirect.
    string(REGEX REPLACE "^__imp_" "" called "${symbol}")
    if(called MATCHES "^(${output_pattern})$" AND (NOT called IN_LIST WRAPPED OR
                                                     NOT called STREQUAL symbol))
      message(FATAL_ERROR "${object} calls ${symbol}, a C library output call that the link "
                          "does not wrap: add it to KORVEL_WIN_WRAPPED and to the platform")
    endif()
  endforeach()
endforeach()

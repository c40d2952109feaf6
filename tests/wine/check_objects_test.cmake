# check_objects.cmake over small objects, each compiled with KORVEL.EXE's own
# flags (the compiler turns calls into others as it does for the program):
# an output call that the link wraps passes, any other fails the build.
#   cmake -DCXX=... -DFLAGS=... -DOBJDUMP=... -DCHECK=check_objects.cmake -DFOLDER=... -P ...
cmake_minimum_required(VERSION 3.25)

# name | the expression in f(const char *s, char *t) | the calls wrapped | passes: 1, fails: 0
set(rows
    "wrapped calls|fprintf(stderr, \"%s\", s), fputs(s, stdout)|fprintf fputs|1"
    "an unwrapped call|perror(s)|fprintf fputs|0"
    "the puts that the compiler makes of a printf|printf(\"%s\\n\", s)|printf|0"
    "a call through the import table, which --wrap passes by|_fputchar(*s)|_fputchar|0"
    "a wide kin of a wrapped call|fputws(L\"x\", stdout), fputs(s, stdout)|fputs|0"
    "formatting into memory, no output|snprintf(t, 8, \"%s\", s)|fputs|1")

file(MAKE_DIRECTORY ${FOLDER})
set(failed 0)
set(number 0)
foreach(row ${rows})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 body)
  list(GET fields 2 wrapped)
  string(REPLACE " " ";" wrapped "${wrapped}")
  list(GET fields 3 passes)
  math(EXPR number "${number} + 1")
  set(source ${FOLDER}/row${number}.cpp)
  file(WRITE ${source} "#include <stdio.h>\nvoid f(const char *s, char *t) { ${body}; }\n")
  execute_process(COMMAND ${CXX} ${FLAGS} -c ${source} -o ${source}.o RESULT_VARIABLE compiled
                  ERROR_VARIABLE compiler_errors)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "${name}: ${source} does not compile:\n${compiler_errors}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DOBJECTS=${source}.o
                          "-DWRAPPED=${wrapped}" -P ${CHECK}
                  RESULT_VARIABLE checked OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(checked EQUAL 0)
    set(outcome 1)
  else()
    set(outcome 0)
  endif()
  if(outcome EQUAL passes)
    message("ok   ${name}")
  else()
    message("FAIL ${name}: the check ${said}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} rows failed")
endif()

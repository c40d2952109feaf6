# Prints the size of KORVEL.COM and fails above the budget, naming the largest
# symbols so that a failure says where the bytes went.
#   cmake -DIMAGE=... -DSIZES=... -DBUDGET=... -P check_size.cmake

if(NOT EXISTS ${IMAGE})
  message(FATAL_ERROR "${IMAGE} is missing: build the target korvel_com first")
endif()
file(SIZE ${IMAGE} size)
message("KORVEL.COM: ${size} bytes (budget ${BUDGET})")
if(size GREATER BUDGET)
  set(largest "")
  if(EXISTS ${SIZES})
    file(STRINGS ${SIZES} lines)
    list(FILTER lines EXCLUDE REGEX "^[0-9]+ [0-9]+ [bB] ") # .bss takes no room in the file
    list(REVERSE lines)
    list(SUBLIST lines 0 15 largest)
    list(JOIN largest "\n  " largest)
  endif()
  message(FATAL_ERROR "KORVEL.COM is ${size} bytes, over the budget of ${BUDGET}; largest symbols:\n  ${largest}")
endif()

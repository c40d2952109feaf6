# The size line of the build output.
#   cmake -DEXE=... -P report_size.cmake
file(SIZE ${EXE} size)
message("KORVEL.EXE: ${size} bytes")

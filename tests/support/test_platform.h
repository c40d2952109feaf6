// A platform for unit tests: the process end becomes an exception that the
// test catches, and the clock, the file stamps, the keys and the DOS memory
// are whatever the test sets.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/platform.h"

// Thrown by platform_exit; the streams have been flushed.
struct ProcessExit {
    int16_t status;
};

struct TestPlatform {
    SystemDate today{1991, 6, 5};
    FileDateResult file_result = FILE_DATE_CANNOT_OPEN;
    uint16_t file_packed_date = 0;
    std::string file_path_asked; // the last path handed to platform_file_date
    std::string keys;            // bytes that platform_read_key hands out, in order
    size_t keys_read = 0;
    int clear_screen_calls = 0;
    int line_inputs = 0;       // typed lines begun (platform_begin_line_input)
    bool stop_in_line = false; // a Ctrl-C arrives while each line is typed
    const DosMemory *memory = nullptr;
    std::string unreadable;       // bytes that the shell's code page cannot hold
    int output_errors_caught = 0; // calls of platform_catch_output_errors
};

// The one test platform; reset_test_platform() puts it back to its defaults.
TestPlatform &test_platform();
void reset_test_platform();

// Runs the callable and returns the status it ended the process with, or -1
// when it returned normally.
template <typename F> int16_t exit_status_of(F &&run) {
    try {
        run();
    } catch (const ProcessExit &e) {
        return e.status;
    }
    return -1;
}

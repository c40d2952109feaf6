#include "test_platform.h"

#include <stdio.h>

#include "platform/exit_status.h"

TestPlatform &test_platform() {
    static TestPlatform platform;
    return platform;
}

void reset_test_platform() {
    test_platform() = TestPlatform{};
}

SystemDate platform_today() {
    return test_platform().today;
}

FileDateResult platform_file_date(const char *path, uint16_t *packed_date) {
    TestPlatform &p = test_platform();
    p.file_path_asked = path;
    if (p.file_result == FILE_DATE_OK) *packed_date = p.file_packed_date;
    return p.file_result;
}

int16_t platform_read_key() {
    TestPlatform &p = test_platform();
    if (p.keys_read >= p.keys.size()) return KEY_END_OF_INPUT;
    return static_cast<unsigned char>(p.keys[p.keys_read++]);
}

void platform_begin_line_input() {
    ++test_platform().line_inputs;
}

void platform_end_line_input() {
    if (test_platform().stop_in_line) platform_exit(STATUS_STOPPED);
}

void platform_clear_screen() {
    ++test_platform().clear_screen_calls;
}

void platform_exit(int16_t status) {
    fflush(stdout);
    fflush(stderr);
    throw ProcessExit{status};
}

const DosMemory *platform_dos_memory() {
    return test_platform().memory;
}

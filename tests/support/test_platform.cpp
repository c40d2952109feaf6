#include "test_platform.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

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

// The host's forms, with a line of its own, so a test sees the platform's.
HelpRequest platform_help_request(const char *argument) {
    if (strcmp(argument, "--help") == 0) return HELP_USAGE;
    if (strcmp(argument, "--version") == 0) return HELP_VERSION;
    return HELP_NONE;
}

const char PLATFORM_MANUAL_LINE[] = "Manual: the test manual\n";

// As on the host: the captured standard error ends and the captured standard
// output receives what follows (the capture restores both descriptors).
void platform_errors_to_output() {
    fflush(stdout);
    fflush(stderr);
    dup2(STDOUT_FILENO, STDERR_FILENO);
}

void platform_catch_output_errors() {
    ++test_platform().output_errors_caught;
}

bool platform_shell_can_read(const char *text) {
    const std::string &unreadable = test_platform().unreadable;
    return unreadable.empty() || strpbrk(text, unreadable.c_str()) == nullptr;
}

void platform_exit(int16_t status) {
    fflush(stdout);
    fflush(stderr);
    throw ProcessExit{status};
}

const DosMemory *platform_dos_memory() {
    return test_platform().memory;
}

// A text of its own, so a test sees the platform's.
const char PLATFORM_NO_DOS_MEMORY[] = "ENVtype 1 and 2 need the test platform's DOS memory\n";

// The tests write through the host's streams, which add no CR.
const char PLATFORM_LINE_END[] = "\r\n";

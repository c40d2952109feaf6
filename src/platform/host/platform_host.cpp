// The platform seam over Linux: the local clock, file times and the terminal.
// The only code of the program that touches Linux itself.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_date.h"
#include "platform/exit_status.h"
#include "platform/platform.h"

namespace {

constexpr unsigned char ESCAPE = 0x1B;

// The bytes of one escape sequence arrive together; a gap this long (in
// milliseconds) ends it.
constexpr int SEQUENCE_GAP_MS = 50;

// The terminal's own mode, saved while a key is read in raw mode. Every way
// out of the process puts it back: the normal return, platform_exit, exit
// from anywhere (atexit) and the signals that end a process.
termios saved_mode;
volatile sig_atomic_t raw_mode_active = 0;

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction saved_actions[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]];

void restore_terminal() {
    if (!raw_mode_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raw_mode_active = 0;
}

void end_by_signal(int signal_number) {
    restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void catch_ending_signals() {
    struct sigaction action = {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
        sigaction(ENDING_SIGNALS[i], &action, &saved_actions[i]);
}

void release_ending_signals() {
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
        sigaction(ENDING_SIGNALS[i], &saved_actions[i], nullptr);
}

// Ctrl-C (SIGINT) while a line is typed: the handler only notes it and closes
// standard input, both safe in a handler. The read it interrupts returns
// (no SA_RESTART), and one that had not begun yet fails at once, so the stop
// never waits for a line end; platform_end_line_input then ends the run
// through the normal exit. A SIGINT that the caller ignores stays ignored.
volatile sig_atomic_t stop_typed = 0;
struct sigaction saved_interrupt;

void note_stop(int) {
    stop_typed = 1;
    close(STDIN_FILENO);
}

bool byte_arrives(int fd) {
    pollfd wait = {fd, POLLIN, 0};
    return poll(&wait, 1, SEQUENCE_GAP_MS) > 0 && (wait.revents & POLLIN) != 0;
}

// Like DOS function 07h: no echo, no line editing, no signals (Ctrl-C is the
// byte 3), no flow control, Enter as CR.
int16_t read_terminal_key(const termios &mode) {
    static bool restore_registered = false;
    if (!restore_registered) restore_registered = atexit(restore_terminal) == 0;
    saved_mode = mode;
    termios raw = mode;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    catch_ending_signals();
    raw_mode_active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // The prompt shows only now, so a key pressed once it is seen is never echoed.
    fflush(stdout);

    unsigned char byte = 0;
    ssize_t count;
    do
        count = read(STDIN_FILENO, &byte, 1);
    while (count < 0 && errno == EINTR);
    int16_t key = count == 1 ? int16_t(byte) : KEY_END_OF_INPUT;
    if (key == ESCAPE && byte_arrives(STDIN_FILENO)) {
        // A function or cursor key: its whole sequence goes, so that nothing
        // of it is left for the next read or for the shell.
        unsigned char rest[32];
        while (byte_arrives(STDIN_FILENO) && read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
        tcflush(STDIN_FILENO, TCIFLUSH);
        key = KEY_EXTENDED;
    }

    restore_terminal();
    release_ending_signals();
    return key;
}

} // namespace

const char PLATFORM_LINE_END[] = "\r\n";

SystemDate platform_today() {
    time_t now = time(nullptr);
    tm local;
    if (!localtime_r(&now, &local)) return SystemDate{DOS_FIRST_YEAR, 1, 1};
    return SystemDate{int16_t(local.tm_year + 1900), int16_t(local.tm_mon + 1),
                      int16_t(local.tm_mday)};
}

FileDateResult platform_file_date(const char *path, uint16_t *packed_date) {
    // Non-blocking, so that a FIFO does not wait for a writer.
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FILE_DATE_CANNOT_OPEN;
    struct stat status;
    bool stamped = fstat(fd, &status) == 0;
    close(fd);
    if (!stamped) return FILE_DATE_NO_STAMP;
    // DOS cannot open a directory as a file; neither does this build.
    if (S_ISDIR(status.st_mode)) return FILE_DATE_CANNOT_OPEN;
    tm local;
    if (!localtime_r(&status.st_mtime, &local)) return FILE_DATE_NO_STAMP;
    *packed_date = pack_dos_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return FILE_DATE_OK;
}

int16_t platform_read_key() {
    termios mode;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) return read_terminal_key(mode);
    fflush(stdout); // the prompt must be out before the wait
    // Through the stream, so that keys and a typed date are read in order.
    int c = getchar();
    return c == EOF ? KEY_END_OF_INPUT : int16_t(c & 0xFF);
}

void platform_begin_line_input() {
    sigaction(SIGINT, nullptr, &saved_interrupt);
    if (saved_interrupt.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void platform_end_line_input() {
    sigaction(SIGINT, &saved_interrupt, nullptr);
    if (stop_typed) platform_exit(STATUS_STOPPED);
}

void platform_clear_screen() {
    // Output into a file or a pipe stays as it is.
    if (!isatty(STDOUT_FILENO)) return;
    fputs("\033[H\033[2J", stdout);
    fflush(stdout);
}

HelpRequest platform_help_request(const char *argument) {
    if (strcmp(argument, "--help") == 0) return HELP_USAGE;
    if (strcmp(argument, "--version") == 0) return HELP_VERSION;
    return HELP_NONE;
}

const char PLATFORM_MANUAL_LINE[] = "Manual: man korvel\n";

// What standard output holds goes out first, so the order stays.
void platform_errors_to_output() {
    fflush(stdout);
    fflush(stderr);
    dup2(STDOUT_FILENO, STDERR_FILENO);
}

// A reader that has gone (a closed pipe) then fails the write with EPIPE.
void platform_catch_output_errors() {
    signal(SIGPIPE, SIG_IGN);
}

// A shell on Linux takes the name's bytes as they are.
bool platform_shell_can_read(const char *) {
    return true;
}

void platform_exit(int16_t status) {
    fflush(nullptr);
    restore_terminal();
    exit(status);
}

const DosMemory *platform_dos_memory() {
    return nullptr;
}

const char PLATFORM_NO_DOS_MEMORY[] =
    "ENVtype 1 and 2 need MS-DOS memory; use ENVtype 3 on this system\n";

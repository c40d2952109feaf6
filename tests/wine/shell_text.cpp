// The Windows seam's texts, as a test program of the platform alone (built
// as KORVEL.EXE is, its output calls wrapped the same way):
//
//   shell_text.exe read    a line per UTF-8 text on standard input: "page
//                          CONSOLE OEM", then 1 or 0 per text, whether
//                          platform_shell_can_read holds it
//   shell_text.exe calls   each output call of the C library writes a line
//                          with a U with diaeresis, on standard output and
//                          standard error
//   shell_text.exe edges   in a console: the writer's edges (an empty text,
//                          the line end, a refused write), a line per case,
//                          "EDGES-DONE n failed"; status 1 if any failed
#include <io.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

void read_texts() {
    printf("page %u %u\n", GetConsoleOutputCP(), GetOEMCP());
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        printf("%d\n", platform_shell_can_read(line) ? 1 : 0);
    }
}

void vfprintf_line(FILE *stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stream, format, arguments);
    va_end(arguments);
}

void vprintf_line(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

// Each call once, in a form the compiler keeps as it is.
void write_calls() {
    const char name[] = "\xC3\x9C"; // U+00DC in UTF-8, as KORVEL.EXE holds texts
    char line[64];
    printf("printf %s\n", name);
    fprintf(stdout, "fprintf %s\n", name);
    vprintf_line("vprintf %s\n", name);
    vfprintf_line(stdout, "vfprintf %s\n", name);
    snprintf(line, sizeof line, "fputs %s\n", name);
    fputs(line, stdout);
    snprintf(line, sizeof line, "puts %s", name);
    puts(line);
    snprintf(line, sizeof line, "fwrite %s\n", name);
    fwrite(line, 1, strlen(line), stdout);
    fputc('c', stdout);
    putc('c', stdout);
    putchar('\n');
    fprintf(stderr, "stderr %s\n", name);
}

int failed = 0;

void report(bool ok, const char *name) {
    if (!ok) ++failed;
    printf("%s %s\n", ok ? "ok  " : "FAIL", name);
}

// With the console's processing off its screen keeps a line end's
// characters as they were written.
bool console_line_end_is_cr_lf() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleMode(output, &mode) || !GetConsoleScreenBufferInfo(output, &screen))
        return false;
    SetConsoleMode(output, mode & ~DWORD(ENABLE_PROCESSED_OUTPUT));
    fputs("a\nb", stdout);
    SetConsoleMode(output, mode);
    fputs("\n", stdout);
    wchar_t shown[4] = {};
    DWORD count = 0;
    ReadConsoleOutputCharacterW(output, shown, 4, screen.dwCursorPosition, &count);
    return count == 4 && wmemcmp(shown, L"a\r\nb", 4) == 0;
}

// The console's input takes no text: a stream over it is a console that
// refuses the write.
void check_edges() {
    report(fputs("", stdout) >= 0 && !ferror(stdout), "an empty text is written");
    report(console_line_end_is_cr_lf(), "a line end is CR LF in a console too");
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    FILE *refusing =
        GetConsoleMode(input, &mode) ? _fdopen(_open_osfhandle(intptr_t(input), 0), "w") : nullptr;
    report(refusing && fputs("refused", refusing) == EOF && ferror(refusing),
           "a refused console write fails and marks the stream");
    printf("EDGES-DONE %d failed\n", failed);
}

} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "read") == 0) {
        read_texts();
    } else if (strcmp(mode, "calls") == 0) {
        write_calls();
    } else if (strcmp(mode, "edges") == 0) {
        check_edges();
    } else {
        fputs("shell_text.exe read | calls | edges\n", stderr);
        return 2;
    }
    fflush(stdout);
    return failed ? 1 : 0;
}

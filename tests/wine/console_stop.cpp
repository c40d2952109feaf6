// Ctrl-C sent to the console (GenerateConsoleCtrlEvent) while KORVEL.EXE
// waits at a question of its dialogue, which this program answers through
// the console's input as a user's keys (or leaves to a pipe that gives
// none): the run ends with status 5, NAME.bat stays empty and the console's
// mode is its own again. Wine sends no Ctrl-Break (its console server
// implements Ctrl-C alone); KORVEL.EXE's handler takes both alike, by the
// rule that tests/wine/stop_rule_test.cpp holds. Run in a console (a
// terminal under Wine), in an empty folder, one case a console: under Wine
// the read of a program that ended while it waited stays behind and takes
// the console's next key.
//     console_stop.exe KORVEL.EXE CASE
// prints the case's line; the status is 0 when it passed, 1 when it failed,
// NO_SUCH_CASE past the last.
#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace {

// Long enough for Wine to start a program; only a hung run waits so long.
constexpr DWORD RUN_DEADLINE_MS = 30000;
constexpr DWORD POLL_MS = 10;
constexpr int NO_SUCH_CASE = 3;

struct StopCase {
    const char *name;
    bool piped;             // the keys come from a pipe that stays open, not the console
    const char *typed_date; // typed after N at the first question, or null
    bool stop;              // Ctrl-C at the question that follows; else Y Y
    DWORD status;
    const char *batch; // what STOP.bat holds afterwards
};

const StopCase CASES[] = {
    {"Ctrl-C at the first question", false, nullptr, true, 5, ""},
    // The fault: the line's end stayed marked, the stop was taken as
    // handled, and Y Y went on to store the date.
    {"Ctrl-C at the question after a typed date", false, "2/29/1992", true, 5, ""},
    // Without the stop the same keys store the date: the stop is what ends
    // the runs above.
    {"Y Y after a typed date", false, "2/29/1992", false, 0, "set STOP=0229\r\n"},
    // Windows' own handler, which was in place while keys were read from a
    // pipe, ends the run with 0xC000013A (Wine's with 0), which IF
    // ERRORLEVEL 1 takes for a success.
    {"Ctrl-C at a question, keys from a pipe", true, nullptr, true, 5, ""},
};

// A letter's key is its capital; a digit's is the digit.
WORD virtual_key(wchar_t character) {
    if (character == '\r') return VK_RETURN;
    if (character == '/') return VK_OEM_2;
    return character >= 'a' && character <= 'z' ? WORD(character - ('a' - 'A')) : WORD(character);
}

// The key's press alone: its release is no key to either read.
void type_key(HANDLE input, wchar_t character) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key(character);
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    DWORD written = 0;
    WriteConsoleInputW(input, &record, 1, &written);
}

// Until the console's mode is 0 (KORVEL.EXE reads a key) or not (the key
// was taken); false when the run ended first or never got there.
bool wait_for_key_read(HANDLE input, HANDLE run, bool reading) {
    for (DWORD waited = 0; waited < RUN_DEADLINE_MS; waited += POLL_MS) {
        DWORD mode = 0;
        GetConsoleMode(input, &mode);
        if ((mode == 0) == reading) return true;
        if (WaitForSingleObject(run, POLL_MS) == WAIT_OBJECT_0) return false;
    }
    return false;
}

// Until the first question shows in the run's output; false when the
// output ends first.
bool question_shown(HANDLE output) {
    static const char QUESTION[] = "Any other key will cause this program to stop.";
    char shown[4096];
    DWORD length = 0;
    DWORD count = 0;
    while (length < sizeof shown - 1 &&
           ReadFile(output, shown + length, sizeof shown - 1 - length, &count, nullptr) &&
           count > 0) {
        length += count;
        shown[length] = '\0';
        if (strstr(shown, QUESTION)) return true;
    }
    return false;
}

// The dialogue up to the question where the case stops or answers.
bool answer(const StopCase &c, HANDLE input, HANDLE run) {
    if (!wait_for_key_read(input, run, true)) return false;
    if (!c.typed_date) return true;
    type_key(input, 'n');
    if (!wait_for_key_read(input, run, false)) return false;
    for (const char *p = c.typed_date; *p; ++p)
        type_key(input, wchar_t(*p));
    type_key(input, '\r');
    return wait_for_key_read(input, run, true);
}

// Its bytes, "(none)" when there is no such file.
void read_file(const char *name, char *text, size_t size) {
    FILE *file = fopen(name, "rb");
    if (!file) {
        snprintf(text, size, "(none)");
        return;
    }
    text[fread(text, 1, size - 1, file)] = '\0';
    fclose(file);
}

// One line into the report; false when the case failed.
bool run_case(const StopCase &c, HANDLE input, const wchar_t *korvel, char *report, size_t size) {
    DeleteFileW(L"STOP.bat");
    FlushConsoleInputBuffer(input);
    DWORD mode_before = 0;
    GetConsoleMode(input, &mode_before);
    wchar_t command[MAX_PATH + 32];
    swprintf(command, sizeof command / sizeof command[0], L"\"%ls\" STOP C ENV 3", korvel);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    // The pipes' far ends are KORVEL.EXE's standard streams; the keys' pipe
    // stays open, and empty, until the run has ended.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE keys_read = nullptr, keys_write = nullptr, output_read = nullptr, output_write = nullptr;
    if (c.piped) {
        CreatePipe(&keys_read, &keys_write, &inherited, 0);
        CreatePipe(&output_read, &output_write, &inherited, 0);
        SetHandleInformation(keys_write, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = keys_read;
        start.hStdOutput = output_write;
        start.hStdError = output_write;
    }
    PROCESS_INFORMATION process;
    bool started = CreateProcessW(korvel, command, nullptr, nullptr, c.piped, 0, nullptr, nullptr,
                                  &start, &process);
    if (c.piped) {
        CloseHandle(keys_read);
        CloseHandle(output_write);
    }
    if (!started) {
        snprintf(report, size, "FAIL %s: KORVEL.EXE did not start (%lu)\n", c.name, GetLastError());
        return false;
    }
    bool reached = c.piped ? question_shown(output_read) : answer(c, input, process.hProcess);
    if (reached) {
        if (c.stop) {
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        } else {
            type_key(input, 'y');
            type_key(input, 'y');
        }
    }
    bool ended = WaitForSingleObject(process.hProcess, RUN_DEADLINE_MS) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (c.piped) {
        CloseHandle(keys_write);
        CloseHandle(output_read);
    }
    DWORD mode_after = 0;
    GetConsoleMode(input, &mode_after);
    char batch[64];
    read_file("STOP.bat", batch, sizeof batch);
    bool ok = reached && ended && status == c.status && mode_after == mode_before &&
              strcmp(batch, c.batch) == 0;
    snprintf(report, size, "%s %s: %s, status %lu (%lu), mode %lx (%lx), STOP.bat %s\n",
             ok ? "ok  " : "FAIL", c.name,
             !reached ? "no question"
             : ended  ? "ended"
                      : "hung",
             status, c.status, mode_after, mode_before,
             strcmp(batch, c.batch) == 0 ? "ok" : "wrong");
    return ok;
}

// The Ctrl-C sent to the console reaches this program too.
BOOL WINAPI ignore_stop(DWORD event) {
    return event == CTRL_C_EVENT;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (argc != 3 || !GetConsoleMode(input, &mode)) {
        printf("FAIL usage: console_stop.exe KORVEL.EXE CASE, with standard input a console\n");
        return 1;
    }
    size_t number = size_t(_wtoi(argv[2]));
    if (number >= sizeof CASES / sizeof CASES[0]) {
        printf("no case %u\n", unsigned(number));
        return NO_SUCH_CASE;
    }
    SetConsoleCtrlHandler(ignore_stop, TRUE);
    // KORVEL.EXE clears the screen: the line follows once it has ended.
    char report[256];
    bool ok = run_case(CASES[number], input, argv[1], report, sizeof report);
    fputs(report, stdout);
    return ok ? 0 : 1;
}

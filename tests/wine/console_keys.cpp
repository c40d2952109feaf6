// Keys as the Windows console gives them, put into the console's input and
// read through the seam: a Shift pressed alone is no key, a function or
// cursor key is KEY_EXTENDED, and the console's mode is its own again after
// each read. Run in a console (a terminal under Wine); prints one line per
// case and ends with status 1 if any failed.
#include <stdio.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

INPUT_RECORD key(WORD virtual_key, wchar_t character, bool down = true) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

struct KeyCase {
    const char *name;
    INPUT_RECORD events[3];
    DWORD count;
    int16_t expected;
};

} // namespace

int main(int, char **) {
    const KeyCase cases[] = {
        {"Shift, then Y", {key(VK_SHIFT, 0), key('Y', L'Y'), key('Y', L'Y', false)}, 3, 'Y'},
        {"a key's release, then n", {key('X', L'x', false), key('N', L'n')}, 2, 'n'},
        {"F5", {key(VK_F5, 0)}, 1, KEY_EXTENDED},
        {"Up", {key(VK_UP, 0)}, 1, KEY_EXTENDED},
    };
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode_before = 0;
    if (!GetConsoleMode(input, &mode_before)) {
        printf("FAIL standard input is no console\n");
        return 1;
    }
    int failed = 0;
    for (const KeyCase &c : cases) {
        FlushConsoleInputBuffer(input);
        DWORD written = 0;
        WriteConsoleInputW(input, c.events, c.count, &written);
        int16_t got = platform_read_key();
        DWORD mode_after = 0;
        GetConsoleMode(input, &mode_after);
        bool ok = written == c.count && got == c.expected && mode_after == mode_before;
        if (!ok) ++failed;
        printf("%s %s: key %d (expected %d), mode %lx (before %lx)\n", ok ? "ok  " : "FAIL", c.name,
               got, c.expected, mode_after, mode_before);
    }
    printf("KEYS-DONE %d failed\n", failed);
    return failed ? 1 : 0;
}

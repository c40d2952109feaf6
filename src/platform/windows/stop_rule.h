// What KORVEL.EXE does with Ctrl-C and Ctrl-Break, by where the dialogue
// stands: plain C++ without windows.h, so that a host test drives the rule
// the console's handler follows. The handler runs on a thread of its own
// beside the dialogue's reads; both threads change the one phase through
// stop_step, each by a compare-and-swap, so that neither misses the other's
// step.
#pragma once

#include <stdint.h>

// 32 bits: the word that the interlocked calls change.
enum DialoguePhase : int32_t {
    PHASE_IDLE = 0,         // no key or line is read
    PHASE_KEY = 1,          // a key is read
    PHASE_LINE = 2,         // a line is read
    PHASE_LINE_STOPPED = 3, // a line is read, and a stop came meanwhile
};

// The console's events by Windows' own numbers (CTRL_C_EVENT ...), as the
// handler is given them, then the dialogue's steps.
enum DialogueEvent : uint32_t {
    EVENT_CTRL_C = 0,
    EVENT_CTRL_BREAK = 1,
    EVENT_CONSOLE_CLOSED = 2,
    EVENT_LOGOFF = 5,
    EVENT_SHUTDOWN = 6,
    EVENT_KEY_BEGINS = 0x100,
    EVENT_KEY_ENDS = 0x101,
    EVENT_LINE_BEGINS = 0x102,
    EVENT_LINE_ENDS = 0x103,
};

enum StopAction : int16_t {
    STOP_NONE = 0,        // the run goes on; an event that is no stop is Windows' to handle
    STOP_AT_LINE_END = 1, // the line's read is given a moment to return: its end ends the run
    STOP_NOW = 2,         // the run ends here with STATUS_STOPPED
};

struct StopStep {
    DialoguePhase phase; // after the event
    StopAction action;
};

// The phase after the event and what is done. A stop is left to the dialogue
// only while a line is read, whose end looks for it; anywhere else the
// dialogue has no later step that would, so the handler ends the run. Where
// a line was read earlier does not count: the line's end once stayed marked,
// and a Ctrl-Break at the next Y/N question was taken as handled.
constexpr StopStep stop_step(DialoguePhase phase, DialogueEvent event) {
    switch (event) {
    case EVENT_KEY_BEGINS:
        return {PHASE_KEY, STOP_NONE};
    case EVENT_LINE_BEGINS:
        return {PHASE_LINE, STOP_NONE};
    case EVENT_KEY_ENDS:
        return {PHASE_IDLE, STOP_NONE};
    case EVENT_LINE_ENDS:
        return {PHASE_IDLE, phase == PHASE_LINE_STOPPED ? STOP_NOW : STOP_NONE};
    case EVENT_CTRL_C:
    case EVENT_CTRL_BREAK:
        if (phase == PHASE_LINE || phase == PHASE_LINE_STOPPED)
            return {PHASE_LINE_STOPPED, STOP_AT_LINE_END};
        return {phase, STOP_NOW};
    default: // closing the console, logging off, shutting down
        return {phase, STOP_NONE};
    }
}

// KORVEL.EXE's rule for Ctrl-C and Ctrl-Break (src/platform/windows/
// stop_rule.h), on the host: the events of a run in the order they come, the
// dialogue's own steps and the console's, from the first phase on, as the
// two threads take them one at a time through stop_step.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/windows/stop_rule.h"

namespace {

struct Sequence {
    const char *label;
    std::vector<DialogueEvent> events;
    StopAction last_action; // what the last event does
    DialoguePhase phase;    // after the last event
};

void PrintTo(const Sequence &s, std::ostream *os) {
    *os << s.label;
}

constexpr DialogueEvent KEY = EVENT_KEY_BEGINS;
constexpr DialogueEvent KEY_END = EVENT_KEY_ENDS;
constexpr DialogueEvent LINE = EVENT_LINE_BEGINS;
constexpr DialogueEvent LINE_END = EVENT_LINE_ENDS;
constexpr DialogueEvent BREAK = EVENT_CTRL_BREAK;
constexpr DialogueEvent CTRL_C = EVENT_CTRL_C;

const Sequence SEQUENCES[] = {
    // no stop: the dialogue goes on
    {"a key read", {KEY, KEY_END}, STOP_NONE, PHASE_IDLE},
    {"a line read", {LINE, LINE_END}, STOP_NONE, PHASE_IDLE},
    // a stop at the Y/N questions: nothing later would look for it
    {"Ctrl-Break at a question", {KEY, BREAK}, STOP_NOW, PHASE_KEY},
    {"Ctrl-C sent at a question (typed, it is the byte 3)", {KEY, CTRL_C}, STOP_NOW, PHASE_KEY},
    {"Ctrl-Break at the second question", {KEY, KEY_END, KEY, BREAK}, STOP_NOW, PHASE_KEY},
    // a typed date, then a stop at the question that follows; the fault: the
    // line's end stayed marked, the handler took the Ctrl-Break as handled,
    // and Y Y stored the date with status 0
    {"Ctrl-Break at the question after a typed date",
     {KEY, KEY_END, LINE, LINE_END, KEY, BREAK},
     STOP_NOW,
     PHASE_KEY},
    {"Ctrl-C sent at the question after a typed date",
     {LINE, LINE_END, KEY, CTRL_C},
     STOP_NOW,
     PHASE_KEY},
    {"Ctrl-Break after a second typed date",
     {LINE, LINE_END, KEY, KEY_END, LINE, LINE_END, KEY, BREAK},
     STOP_NOW,
     PHASE_KEY},
    // a stop while the date is typed: the line's end ends the run
    {"Ctrl-C while the date is typed", {LINE, CTRL_C}, STOP_AT_LINE_END, PHASE_LINE_STOPPED},
    {"Ctrl-Break while the date is typed", {LINE, BREAK}, STOP_AT_LINE_END, PHASE_LINE_STOPPED},
    {"the line's end after a stop", {LINE, CTRL_C, LINE_END}, STOP_NOW, PHASE_IDLE},
    {"two stops while the date is typed",
     {LINE, CTRL_C, BREAK},
     STOP_AT_LINE_END,
     PHASE_LINE_STOPPED},
    {"the next line after a stopped one ended",
     {LINE, CTRL_C, LINE_END, LINE, LINE_END},
     STOP_NONE,
     PHASE_IDLE},
    // between the reads: the line's end has looked already, or no read began
    {"a stop just after the line's end", {LINE, LINE_END, BREAK}, STOP_NOW, PHASE_IDLE},
    {"a stop just after a key", {KEY, KEY_END, CTRL_C}, STOP_NOW, PHASE_IDLE},
    {"a stop before any read", {BREAK}, STOP_NOW, PHASE_IDLE},
    // no stop: the console closed, logoff, shutdown are Windows' to handle
    {"the console closed at a question", {KEY, EVENT_CONSOLE_CLOSED}, STOP_NONE, PHASE_KEY},
    {"logoff while the date is typed", {LINE, EVENT_LOGOFF}, STOP_NONE, PHASE_LINE},
    {"shutdown, then the line's end", {LINE, EVENT_SHUTDOWN, LINE_END}, STOP_NONE, PHASE_IDLE},
    {"an event number Windows may add", {KEY, DialogueEvent(9)}, STOP_NONE, PHASE_KEY},
};

class StopRuleTest : public testing::TestWithParam<Sequence> {};

TEST_P(StopRuleTest, LastEventActsByThePhaseTheEventsLeft) {
    const Sequence &s = GetParam();
    StopStep step = {PHASE_IDLE, STOP_NONE};
    for (DialogueEvent event : s.events)
        step = stop_step(step.phase, event);
    EXPECT_EQ(step.action, s.last_action);
    EXPECT_EQ(step.phase, s.phase);
}

INSTANTIATE_TEST_SUITE_P(Sequences, StopRuleTest, testing::ValuesIn(SEQUENCES));

// Wherever the dialogue stands, a stop is never taken as handled: the run
// ends now, or at the end of the line being read.
TEST(StopRule, EveryPhaseEndsTheRunOnAStop) {
    for (DialoguePhase phase : {PHASE_IDLE, PHASE_KEY, PHASE_LINE, PHASE_LINE_STOPPED}) {
        for (DialogueEvent stop : {CTRL_C, BREAK}) {
            StopStep step = stop_step(phase, stop);
            bool reading_line = phase == PHASE_LINE || phase == PHASE_LINE_STOPPED;
            EXPECT_EQ(step.action, reading_line ? STOP_AT_LINE_END : STOP_NOW)
                << "phase " << phase << ", event " << stop;
            if (reading_line) {
                EXPECT_EQ(stop_step(step.phase, LINE_END).action, STOP_NOW)
                    << "phase " << phase << ", event " << stop;
            }
        }
    }
}

} // namespace

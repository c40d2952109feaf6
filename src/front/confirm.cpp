// The confirmation dialogue of Cflag: the user accepts the date with Y twice,
// types another after N, or stops the run with any other key. One loop, so
// every pass through it costs the same as the first.
#include <stdio.h>

#include "calendar/calendar.h"
#include "front/front.h"
#include "platform/exit_status.h"
#include "platform/platform.h"

namespace {

// Holds the longest long date text with room to spare.
constexpr int LONG_DATE_BUFFER_SIZE = 30;
static_assert(LONG_DATE_BUFFER_SIZE >= LONG_DATE_TEXT_SIZE);

// The end of both questions.
const char PICK_ANOTHER_OR_STOP[] = "If you wish to pick another date, press N.\n"
                                    "Any other key will cause this program to stop.\n";

// The end of input and function keys are neither Y nor N, so they stop the run.
int16_t read_upper_key() {
    int16_t key = platform_read_key();
    return key >= 'a' && key <= 'z' ? int16_t(key - ('a' - 'A')) : key;
}

// The typed date, unchecked: the numbers not read stay 0 and a two-digit year
// stays a two-digit year. The prompt goes to the dialogue's stream, which
// the caller has at hand (message_stream).
DayNumber ask_for_date(FILE *screen) {
    int month = 0;
    int day = 0;
    int year = 0;
    platform_clear_screen();
    fputs("Please enter the date for which you wish to use data\n"
          "in the format:\n\n  mm/dd/yyyy     example: 12/31/1988\n\n",
          screen);
    // Only standard output keeps what it was given (standard error writes at
    // once), and the prompt must be out before the wait.
    fflush(stdout);
    platform_begin_line_input();
    // How many numbers were read is not needed: those not read stay 0.
    [[maybe_unused]] int numbers = scanf("%d/%d/%d", &month, &day, &year);
    // The line end, and whatever did not fit the format, is not the next key.
    int c;
    do
        c = getchar();
    while (c != '\n' && c != EOF);
    platform_end_line_input();
    platform_clear_screen();
    return day_number(uint16_t(int16_t(month)), uint16_t(int16_t(day)), uint16_t(int16_t(year)));
}

} // namespace

DayNumber confirm_date(DayNumber date, char *name) {
    upper_case_name(name);
    FILE *screen = message_stream();
    for (;;) {
        char text[LONG_DATE_BUFFER_SIZE];
        long_date_text(date, text);
        fprintf(screen,
                "\n\n%s will be set for %s.\n\n"
                "If you wish to continue using this date, press Y. \n%s",
                name, text, PICK_ANOTHER_OR_STOP);
        int16_t key = read_upper_key();
        if (key == 'Y') {
            fprintf(screen,
                    "\nYou pressed Y to use the data for\n\n %s \n\n"
                    "Please confirm by pressing Y again.\n%s",
                    text, PICK_ANOTHER_OR_STOP);
            key = read_upper_key();
            if (key == 'Y') return date;
        }
        if (key != 'N') platform_exit(STATUS_STOPPED);
        date = ask_for_date(screen);
    }
}

DayNumber enter_date(char *name) {
    return confirm_date(ask_for_date(message_stream()), name);
}

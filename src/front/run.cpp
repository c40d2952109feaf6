// One run: the banner, the command line, the date, up to three values and
// the place they are stored. Every failure ends the process where it is met.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "calendar/calendar.h"
#include "envwriter/envwriter.h"
#include "front/front.h"
#include "front/picture.h"
#include "parseargs/parseargs.h"
#include "parseargs/syserr.h"
#include "platform/exit_status.h"
#include "platform/letter_case.h"
#include "platform/platform.h"

namespace {

const char BANNER[] = "KORVEL  1.4 (c) KORVEL developers\n";

// The text on standard output. Out of line, so that each of the run's
// fixed texts costs KORVEL.COM a call with the text alone.
__attribute__((noinline)) void put_output(const char *text) {
    fputs(text, stdout);
}

// Writable only because a string option is a char *; nothing writes them.
char NO_WEEKDAY[] = "NOTDOW";
char NO_FILE[] = "NOFILE";

struct Options {
    char *variable;
    int16_t difference;
    int16_t svar;
    char *dow;
    uint8_t cflag;
    char *filename;
    uint8_t wdflag;
    uint8_t yflag;
    int16_t envtype;
    char *picture; // FMT; null: the digits of Yflag's rule
    uint8_t print;
    uint8_t quiet;
};

// The defaults are in static storage before the parser runs, as a process
// starts (reset_run puts them back for the next run in the same process).
constexpr Options DEFAULT_OPTIONS = {
    nullptr, 0, 0, NO_WEEKDAY, 0, NO_FILE, 0, 0, ENV_PARENT, nullptr, 0, 0,
};
constinit Options options = DEFAULT_OPTIONS;

} // namespace

// The row order is also the order of the usage text.
constinit ArgSpec option_table[] = {
    {' ', SPEC_REQUIRED, convert_variable_name, &options.variable, "VARiable"},
    {'c', 0, convert_int, &options.difference, "DIFference"},
    {'g', 0, convert_int, &options.svar, "SVAR"},
    {'d', 0, convert_string, &options.dow, "DOW"},
    {'x', 0, convert_bool, &options.cflag, "Cflag"},
    {'f', 0, convert_string, &options.filename, "FILEname"},
    {'w', 0, convert_bool, &options.wdflag, "WDflag"},
    {'y', 0, convert_bool, &options.yflag, "Yflag"},
    {'e', 0, convert_int, &options.envtype, "ENVtype"},
    {'t', 0, convert_picture, &options.picture, "FMT"},
    {'p', 0, convert_bool, &options.print, "PRINT"},
    {'q', 0, convert_bool, &options.quiet, "Quiet"},
    {0, 0, nullptr, nullptr, nullptr},
};

namespace {

// What each option does, after the usage text of a help request: a line per
// keyword row of option_table, in its order, beginning with what the usage
// text shows of the row (a test holds the two together); then how a batch
// file reads the outcome. Terse, as every byte is in KORVEL.COM: the manual
// that the last line names says the rest.
const char OPTION_HELP[] = "DIF\tdays on\n"
                           "SVAR\tvariable2: days on\n"
                           "DOW\tback to weekday\n"
                           "C\tconfirm date\n"
                           "FILE\tage in variableF\n"
                           "WD\tweekday name\n"
                           "Y\tYYMMDD (not with FMT)\n"
                           "ENV\t1 parent 2 root 3 variable.BAT\n"
                           "FMT\tYYYY MM DD YY JJJ WW GGGG - . _ / :\n"
                           "PRINT\tvariable=value lines; no store\n"
                           "Q\tno banner\n"
                           "ERRORLEVEL 0: all stored; 1 or more: failed\n";

// "Cannot write ", what, name, ": " and the system's reason: both write
// failures in one format, so KORVEL.COM makes one call and looks up one
// reason.
[[noreturn]] void write_failed(const char *what, const char *name, int16_t status) {
    fprintf(stderr, "Cannot write %s%s: %s\n", what, name, strerror(errno));
    platform_exit(status);
}

// Standard output takes the run's result under PRINT or the help: one that
// did not get there must not end in a status that says it did.
[[noreturn]] void output_failed() {
    write_failed("to standard output", "", STATUS_NO_OUTPUT);
}

// Copies the VARiable text into out and returns the copy's end, where a
// suffix goes. Out of line: one loop for the three names made from it, where
// strcpy and strlen were two calls at each.
__attribute__((noinline)) char *put_variable(char *out) {
    for (const char *p = options.variable; (*out = *p++) != '\0';)
        ++out;
    return out;
}

// ENVtype 3 only. The name is the VARiable text as typed, before any
// upper-casing, so it is kept apart from the text.
FILE *batch_file = nullptr;
char batch_name[VARIABLE_NAME_MAX + sizeof(".bat")];

// With the system's reason: a missing folder, no right to write, a device's
// name, a full disk.
[[noreturn]] void batch_write_failed() {
    write_failed("batch file ", batch_name, STATUS_CANNOT_WRITE_BATCH);
}

void open_batch_file() {
    // ".bat" a byte at a time after NAME: the compiler makes two stores of
    // them, where strcat is two calls in KORVEL.COM.
    char *end = put_variable(batch_name);
    end[0] = '.';
    end[1] = 'b';
    end[2] = 'a';
    end[3] = 't';
    end[4] = '\0';
    FILE *file = fopen(batch_name, "w");
    if (!file) batch_write_failed();
    batch_file = file;
}

// A line that did not reach the file, now or when the buffer is flushed,
// must not end in a status that says it was stored: fclose reports a failed
// flush as well as a failed close.
void close_batch_file() {
    FILE *file = batch_file;
    batch_file = nullptr;
    if (fclose(file) != 0) batch_write_failed();
}

// Only the ENVtype check comes before, so the platform's lack of DOS memory
// ends the run before a file is made or a clock is read.
void check_envtype() {
    if (options.envtype < ENV_PARENT || options.envtype > ENV_BATCH) {
        put_output("ENVtype must be 1,2, or 3");
        platform_exit(STATUS_BAD_ENVTYPE);
    }
    if (options.envtype != ENV_BATCH && !platform_dos_memory())
        fatal_exit(PLATFORM_NO_DOS_MEMORY, STATUS_NO_DOS_MEMORY);
}

// What a DOW value that names no weekday is told: the first three letters of
// each weekday, from Sunday, which are also what the value is compared with.
constexpr char BAD_WEEKDAY[] = "DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT";
constexpr int16_t FIRST_WEEKDAY_LETTERS = 18; // "SUN", then one every 4 bytes
static_assert(BAD_WEEKDAY[FIRST_WEEKDAY_LETTERS] == 'S' &&
              BAD_WEEKDAY[FIRST_WEEKDAY_LETTERS + 4 * 6 + 3] == '\0');

// The index of the first weekday whose first three letters the text begins
// with, in either case; ends the run when there is none. The text's NUL
// matches no letter of the list. The text is upper-cased in place, once, as
// nothing shows it.
int16_t weekday_named(char *text) {
    upper_case_name(text);
    for (int16_t i = 0; i < 7; ++i)
        if (strncmp(text, BAD_WEEKDAY + FIRST_WEEKDAY_LETTERS + 4 * i, 3) == 0) return i;
    fatal_exit(BAD_WEEKDAY, STATUS_BAD_WEEKDAY);
}

// The latest day on or before date that falls on the weekday.
DayNumber move_back_to_weekday(DayNumber date, int16_t weekday) {
    int16_t back = int16_t(day_of_week(date) - weekday); // [-6, 6]
    if (back < 0) back = int16_t(back + 7);
    return date - back;
}

// The upper-case weekday name into value. A typed date can lie outside the
// calendar's range, where the digits and the confirmation screen show the
// nearest day of the range: the weekday name is that day's too, so all three
// agree.
void make_weekday_name(DayNumber date, char *value) {
    strcpy(value, weekday_name(day_of_week(clamp_to_range(date))));
    upper_case_name(value);
}

// The digits of a value into value (PICTURE_MAX + 1 bytes): as the FMT
// picture lays them out, or else MMDD, YYMMDD with Yflag.
void make_digits(DayNumber date, char *value) {
    const char *picture = options.picture;
    if (!picture) picture = options.yflag ? "YYMMDD" : "MMDD";
    picture_text(picture, date, value);
}

// The VARiable text followed by one letter; its length is bounded by
// convert_variable_name.
char *derived_name(char *out, char suffix) {
    char *end = put_variable(out);
    end[0] = suffix;
    end[1] = 0;
    return out;
}

// The environment checks that DOS memory exists before anything is stored.
// A batch file is open exactly for ENVtype 3. PRINT stores nothing: the
// line goes to standard output, for the caller to capture.
void store_variable(char *name, const char *value) {
    upper_case_name(name);
    if (options.print) {
        // fprintf, as everywhere: KORVEL.COM then carries no printf.
        if (fprintf(stdout, "%s=%s\n", name, value) < 0) output_failed();
    } else if (batch_file) {
        if (fprintf(batch_file, "set %s=%s%s", name, value, PLATFORM_LINE_END) < 0)
            batch_write_failed();
    } else if (options.envtype == ENV_PARENT) {
        parent_env_set(*platform_dos_memory(), name, value);
    } else {
        root_env_set(*platform_dos_memory(), name, value);
    }
}

// How the file stands to the date, by whole days of its DOS date stamp.
void store_file_age(DayNumber date) {
    uint16_t packed = 0;
    FileDateResult result = platform_file_date(options.filename, &packed);
    if (result == FILE_DATE_CANNOT_OPEN) {
        fprintf(message_stream(), "Error opening file: %s\n", options.filename);
        platform_exit(STATUS_CANNOT_OPEN_FILE);
    }
    if (result != FILE_DATE_OK) {
        fprintf(message_stream(), "Error reading date of file: %s\n", options.filename);
        platform_exit(STATUS_NO_FILE_DATE);
    }
    DayNumber file_day = day_number(uint16_t(packed >> 5 & 0x0F), uint16_t(packed & 0x1F),
                                    uint16_t((packed >> 9) + 1980));
    const char *age = date < file_day ? "NEWER" : date == file_day ? "SAME" : "OLDER";
    char name[VARIABLE_NAME_MAX + 2];
    store_variable(derived_name(name, 'F'), age);
}

// The first argument alone may ask for help instead of a run: "/?" and
// "-?" in every build, and the system's own forms.
HelpRequest help_request(const char *first) {
    if (!first) return HELP_NONE;
    if ((first[0] == '/' || first[0] == '-') && first[1] == '?' && first[2] == '\0')
        return HELP_USAGE;
    return platform_help_request(first);
}

// The banner, then for the usage help the usage text, on standard output,
// what the options do and where the manual is.
void print_help(HelpRequest help, const char *program) {
    platform_catch_output_errors();
    put_output(BANNER);
    if (help == HELP_USAGE) {
        program_name = program;
        platform_errors_to_output();
        print_usage(option_table);
        put_output(OPTION_HELP);
        put_output(PLATFORM_MANUAL_LINE);
    }
    // The usage text went through standard error, which is standard output now.
    if (fflush(stdout) != 0 || ferror(stdout) || ferror(stderr)) output_failed();
}

// The name becomes a file name and the name of a set line that COMMAND.COM
// or cmd.exe runs, or of an assignment a POSIX shell evaluates (PRINT): a
// byte that one of them reads as a path, redirection, pipe, quote, escape,
// variable, wildcard, command separator or group would make the line run
// something else. DEL is one of the listed bytes. The control bytes are
// refused before the list is searched, so a NUL never meets the list's own.
bool is_unsafe_name_byte(unsigned char c) {
    return c < 0x20 || strchr("\\/:=<>|%\" *?&^()!';$`\x7F", c) != nullptr;
}

} // namespace

void reset_run() {
    if (batch_file) {
        fclose(batch_file);
        batch_file = nullptr;
    }
    options = DEFAULT_OPTIONS;
}

void upper_case_name(char *text) {
    for (; *text; ++text)
        *text = to_upper_letter(*text);
}

bool convert_variable_name(ArgSpec *row, char *text) {
    size_t length = strlen(text);
    // A name that begins with '-' is an option mistyped ("-h"), not a name.
    bool safe = length > 0 && length <= size_t(VARIABLE_NAME_MAX) && text[0] != '-';
    // Why, where it can be said: the byte refused where it is printable. In
    // static storage, where the byte is put before each use: a fresh copy on
    // the stack at every call cost KORVEL.COM more than the buffer.
    static char refused[] = ": ' ' is not allowed";
    const char *why = "";
    for (const char *p = text; safe && *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!is_unsafe_name_byte(c)) continue;
        safe = false;
        if (c >= 0x20 && c != 0x7F) {
            refused[3] = char(c);
            why = refused;
        }
    }
    if (safe && !platform_shell_can_read(text)) {
        safe = false;
        why = ": not in the console's code page";
    }
    if (safe) return convert_string(row, text);
    report_diagnostic("invalid variable name '%s'%s", text, why);
    return false;
}

// Out of line: a copy of the test at each of its callers costs KORVEL.COM
// more than the calls.
__attribute__((noinline)) FILE *message_stream() {
    return options.print ? stderr : stdout;
}

int korvel_main(char **argv) {
    char **arguments = argv[0] ? argv + 1 : argv; // element 0 may be missing
    HelpRequest help = help_request(arguments[0]);
    if (help != HELP_NONE) {
        print_help(help, argv[0]);
        return 0; // help that was asked for is a success
    }
    // Quiet and PRINT leave the banner out on every status, so the command line
    // is read before anything is said; without them the banner comes first, as
    // always, and a command line that fails is read again to be reported.
    bool parsed = try_parse_arguments(argv, option_table);
    if (!options.quiet && !options.print) put_output(BANNER);
    // The parser's diagnostics report whatever errno holds: only what its own
    // conversions set, not what came before (a stream's device query, say).
    errno = 0;
    if (!parsed) parse_arguments(argv, option_table);
    if (options.print) {
        platform_catch_output_errors();
    } else {
        check_envtype();
        if (options.envtype == ENV_BATCH) open_batch_file();
    }

    SystemDate today = platform_today();
    DayNumber date = day_number(uint16_t(today.month), uint16_t(today.day), uint16_t(today.year));
    if (strcmp(options.dow, NO_WEEKDAY) != 0)
        date = move_back_to_weekday(date, weekday_named(options.dow));
    date += int32_t(options.difference);
    // A date typed in the dialogue replaces the date whole, offset included.
    if (options.cflag) date = confirm_date(date, options.variable);

    if (strcmp(options.filename, NO_FILE) != 0) store_file_age(date);

    char value[PICTURE_MAX + 1]; // a picture's digits, or "WEDNESDAY"
    if (options.wdflag)
        make_weekday_name(date, value);
    else
        make_digits(date, value);
    store_variable(options.variable, value);

    if (options.svar != 0) {
        make_digits(date + int32_t(options.svar), value);
        char name[VARIABLE_NAME_MAX + 2];
        store_variable(derived_name(name, '2'), value);
    }

    if (batch_file) close_batch_file();
    if (options.print && fflush(stdout) != 0) output_failed();
    return 0;
}

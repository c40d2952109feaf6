#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// An independent reference: the leap rule, month lengths and name texts, so
// that the exhaustive walks do not test the calendar against itself.

bool is_leap(int year) {
    // Negative years work as well, because the remainder of an exact multiple is 0 whatever the
    // sign: -400 is a leap year and -100 is not. The test of year lengths starts at -399 and
    // relies on this.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, since it indexes LENGTHS directly; rolled-over months such as 13 are
// for day_number only.
int month_length(int month, int year) {
    static const int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (month == 2 && is_leap(year)) ? 29 : LENGTHS[month - 1];
}

const char *const WEEKDAYS[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char *const MONTHS[12] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};

// (n + 5) mod 7, floored, in 64 bits so that no n overflows.
int reference_weekday(DayNumber n) {
    // A C++ remainder takes the sign of its dividend, hence the added 7 and the second remainder.
    // For n = -6 the steps give -1, then 6, then 6, a Saturday; for n = 1 they give 6, then 13,
    // then 6 again.
    return static_cast<int>(((int64_t{n} + 5) % 7 + 7) % 7);
}

struct Ymd {
    int month, day, year;
};

std::ostream &operator<<(std::ostream &os, const Ymd &d) {
    return os << d.month << '/' << d.day << '/' << d.year;
}

// Appends the last two digits of v, so a full year can be passed: 1988 gives 198 % 10 = 8 and 1988
// % 10 = 8, hence "88". A single digit gets a leading zero. v must not be negative.
void put2(std::string &s, int v) {
    s += static_cast<char>('0' + v / 10 % 10);
    s += static_cast<char>('0' + v % 10);
}

// Covers forms 1 to 4 by two properties: forms 3 and 4 have slashes, and the even forms write the
// century. For 12/31/1988 form 1 gives "123188", form 2 "12311988", form 3 "12/31/88" and form 4
// "12/31/1988".
std::string reference_form_text(const Ymd &d, int form) {
    std::string s;
    put2(s, d.month);
    if (form >= 3) s += '/';
    put2(s, d.day);
    if (form >= 3) s += '/';
    if (form % 2 == 0) put2(s, d.year / 100);
    put2(s, d.year);
    return s;
}

// The day is written without padding but the year always takes four digits within 0 to 9999: year
// 88 becomes "00" and "88", as in "December 31, 0088".
std::string reference_long_text(const Ymd &d, int weekday) {
    std::string s = std::string(WEEKDAYS[weekday]) + ' ' + MONTHS[d.month - 1] + ' ' +
                    std::to_string(d.day) + ", ";
    put2(s, d.year / 100);
    put2(s, d.year);
    return s;
}

// ---------------------------------------------------------------------------
// Calls with a canary behind the output: a larger buffer filled with a known
// byte, checked after the call for bytes written past the size callers give.

constexpr unsigned char CANARY = 0xA5;
// Must stay larger than every size the tests hand out, or no canary bytes would remain behind the
// output to be checked.
constexpr size_t ARENA = 64;

// Counts digits, slashes and the closing NUL: six digits and a NUL make 7, while eight digits, two
// slashes and a NUL make 11. Any other form yields a record, so its size is that of the structure.
size_t form_size(int16_t form) {
    switch (form) {
    case DATE_FORM_MMDDYY:
        return 7;
    case DATE_FORM_MMDDYYYY:
    case DATE_FORM_MM_DD_YY:
        return 9;
    case DATE_FORM_MM_DD_YYYY:
        return 11;
    default:
        return sizeof(CalendarDate);
    }
}

// First byte at or after `from` that is not the canary, or ARENA.
size_t first_written(const unsigned char *arena, size_t from) {
    while (from < ARENA && arena[from] == CANARY)
        ++from;
    return from;
}

// Uses EXPECT checks, here and in the text helpers, because the ASSERT macros return without a
// value and cannot stand in a function that returns one. The date therefore comes back even after
// a failed check.
Ymd date_of(DayNumber n) {
    // The arena is handed over as a CalendarDate, so it needs that type's alignment; a plain byte
    // array does not promise it.
    alignas(CalendarDate) unsigned char arena[ARENA];
    memset(arena, CANARY, sizeof arena);
    void *back = day_to_date(n, arena, DATE_FORM_RECORD);
    EXPECT_EQ(back, static_cast<void *>(arena));
    EXPECT_EQ(first_written(arena, sizeof(CalendarDate)), ARENA) << "record of " << n;
    CalendarDate d;
    memcpy(&d, arena, sizeof d);
    return {d.month, d.day, d.year};
}

std::string form_text(DayNumber n, int16_t form) {
    char arena[ARENA];
    memset(arena, CANARY, sizeof arena);
    void *back = day_to_date(n, arena, form);
    EXPECT_EQ(back, static_cast<void *>(arena));
    size_t size = form_size(form);
    EXPECT_EQ(first_written(reinterpret_cast<unsigned char *>(arena), size), ARENA)
        << "form " << form << " of " << n << " wrote past " << size << " bytes";
    // Must come before the string is built: without a NUL the constructor would read on through
    // the canary bytes and past the arena. The returned words match no expected text, so the
    // caller's comparison fails.
    if (memchr(arena, '\0', size) == nullptr) return "<no NUL within the size>";
    std::string text(arena);
    // The digit forms have a fixed width, so the NUL must sit exactly in the last byte of the
    // size, not merely somewhere inside it.
    EXPECT_EQ(text.size(), size - 1) << "form " << form << " of " << n;
    return text;
}

std::string long_text(DayNumber n) {
    char arena[ARENA];
    memset(arena, CANARY, sizeof arena);
    int16_t length = long_date_text(n, arena);
    if (memchr(arena, '\0', LONG_DATE_TEXT_SIZE) == nullptr) return "<no NUL within the size>";
    std::string text(arena);
    EXPECT_EQ(length, static_cast<int16_t>(text.size())) << "length of " << n;
    // Stricter than checking past LONG_DATE_TEXT_SIZE: the length varies, and a short text must
    // leave even the unused rest of its own buffer alone.
    EXPECT_EQ(first_written(reinterpret_cast<unsigned char *>(arena), text.size() + 1), ARENA)
        << "long date text of " << n << " wrote past its NUL";
    return text;
}

// The casts wrap modulo 65536, which lets the tables write negative values: month -1 is passed as
// 65535 and year -400 as 65136.
DayNumber dn(int month, int day, int year) {
    return day_number(static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                      static_cast<uint16_t>(year));
}

// ---------------------------------------------------------------------------
// Anchors: known dates, their day numbers and weekdays.

struct AnchorRow {
    Ymd date;
    DayNumber n;
    int weekday;
};

// Year 0 counts as a leap year, which the first rows show: 1 March is 31 + 29 + 1 = 61, and 1
// January of year 1 is 366 + 1 = 367. Weekdays run from 0 for Sunday to 6 for Saturday.
const AnchorRow ANCHORS[] = {
    {{1, 1, 0}, 1, 6},           {{3, 1, 0}, 61, 3},           {{1, 1, 1}, 367, 1},
    {{1, 1, 1900}, 693962, 1},   {{1, 1, 1970}, 719529, 4},    {{1, 1, 1980}, 723181, 2},
    {{12, 31, 1988}, 726468, 6}, {{1, 1, 2000}, 730486, 6},    {{2, 29, 2000}, 730545, 2},
    {{12, 31, 2107}, 769931, 6}, {{12, 31, 9999}, 3652425, 5},
};

// Each row is checked in both directions against literal numbers, so errors in day_number and
// day_to_date that cancel out in a round trip are still caught.
TEST(Calendar, AnchorsBothWays) {
    for (const AnchorRow &row : ANCHORS) {
        SCOPED_TRACE(testing::Message() << "anchor " << row.date);
        EXPECT_EQ(dn(row.date.month, row.date.day, row.date.year), row.n);
        EXPECT_EQ(day_of_week(row.n), row.weekday);
        Ymd back = date_of(row.n);
        EXPECT_EQ(back.month, row.date.month);
        EXPECT_EQ(back.day, row.date.day);
        EXPECT_EQ(back.year, row.date.year);
    }
}

// ---------------------------------------------------------------------------
// day_number: fixed values, and dates that must fall on the same day.

struct NumberRow {
    Ymd date;
    DayNumber n;
    const char *why;
};

// Expected numbers are worked out from neighbouring dates. Month 15 of 2107 is March 2108, so the
// largest stamp is 769931 for 31 December 2107 plus 31, 29 and 31 days. For 0/0/0, month 0 is
// December of year -1 and its day 0 is 30 November, 32 days before day 1, hence -31.
const NumberRow NUMBERS[] = {
    // leap rule
    {{2, 29, 2000}, 730545, "2000 is a leap year"},
    {{2, 29, 1900}, 694021, "1900 is common: 29 February is 1 March"},
    {{3, 1, 1900}, 694021, ""},
    // DOS date stamp fields
    {{0, 0, 1980}, 723149, "all-zero stamp: 30 November 1979"},
    {{15, 31, 2107}, 769931 + 31 + 29 + 31, "largest stamp fields: 31 March 2108"},
    // before the supported range
    {{0, 0, 0}, -31, "typed 0/0/0: 30 November of year -1"},
    {{1, 1, 65535}, -364, "year 65535 is year -1 as 16 bits"},
    {{3, 1, 65136}, 61 - 146097, "1 March of year -400, the formula's first exact day"},
};

TEST(DayNumber, FixedValues) {
    for (const NumberRow &row : NUMBERS) {
        SCOPED_TRACE(testing::Message() << row.date << " (" << row.why << ")");
        EXPECT_EQ(dn(row.date.month, row.date.day, row.date.year), row.n);
    }
}

struct SameDayRow {
    Ymd given, normal;
    const char *why;
};

// Both columns go through day_number, so these rows prove only that two spellings agree; the
// absolute values come from the anchors and NUMBERS. Months are carried into the year first and
// the days are then counted from that month's start.
const SameDayRow SAME_DAYS[] = {
    // days out of range
    {{3, 0, 1991}, {2, 28, 1991}, "day 0 is the last day of the month before"},
    {{1, 0, 1980}, {12, 31, 1979}, "day 0 of January is in the year before"},
    {{2, 30, 1991}, {3, 2, 1991}, "typed 2/30/1991"},
    {{2, 29, 1991}, {3, 1, 1991}, "29 February of a common year"},
    {{1, 32, 1991}, {2, 1, 1991}, ""},
    {{1, 365, 1991}, {12, 31, 1991}, "days count on across months"},
    // months out of range
    {{13, 1, 1991}, {1, 1, 1992}, "month 13 is January of the next year"},
    {{25, 1, 1991}, {1, 1, 1993}, ""},
    {{0, 1, 1991}, {12, 1, 1990}, "month 0 is December of the year before"},
    {{-1, 1, 1991}, {11, 1, 1990}, "month -1 as 16 bits is November of the year before"},
    {{-9, 1, 1991}, {3, 1, 1990}, "month -9 as 16 bits is March of the year before"},
    {{15, 31, 2107}, {3, 31, 2108}, "largest DOS stamp fields"},
    {{0, 0, 1980}, {11, 30, 1979}, "all-zero DOS stamp"},
};

TEST(DayNumber, RollOverGivesTheNormalDate) {
    for (const SameDayRow &row : SAME_DAYS) {
        SCOPED_TRACE(testing::Message()
                     << row.given << " as " << row.normal << " (" << row.why << ")");
        EXPECT_EQ(dn(row.given.month, row.given.day, row.given.year),
                  dn(row.normal.month, row.normal.day, row.normal.year));
    }
}

TEST(DayNumber, NegativeDayCountsFarAhead) {
    // A 16-bit day of -1 is 65535: it does not count back.
    EXPECT_EQ(dn(1, -1, 1991), dn(1, 0, 1991) + 65535);
}

struct NextDayRow {
    Ymd day, next;
};

// These pairs sit where the month or the year turns over. Either leap rule slipping would show
// here: 1900 and 2100 go from 28 February straight to 1 March, while 2000 has a day between.
const NextDayRow NEXT_DAYS[] = {
    {{12, 31, 1991}, {1, 1, 1992}}, // January joins the March-based year before
    {{2, 29, 1992}, {3, 1, 1992}},  // the leap day ends a March-based year
    {{2, 28, 1900}, {3, 1, 1900}},  {{2, 28, 2100}, {3, 1, 2100}},
    {{2, 28, 2000}, {2, 29, 2000}}, {{12, 31, 9999}, {1, 1, 10000}},
};

TEST(DayNumber, NeighbouringDaysAreOneApart) {
    for (const NextDayRow &row : NEXT_DAYS) {
        SCOPED_TRACE(testing::Message() << row.day << " then " << row.next);
        EXPECT_EQ(dn(row.day.month, row.day.day, row.day.year) + 1,
                  dn(row.next.month, row.next.day, row.next.year));
    }
}

// The formula stays exact far beyond the texts' range: every year length from
// year -399 (as 16 bits) to year 65135 is right.
TEST(DayNumber, YearLengthsAcrossTheWholeExactRange) {
    // Year -399 is passed as 65137. The last step also needs 1 January 65136, which still counts
    // as the far end of the range, whereas 1 March 65136 is already year -400 in NUMBERS.
    for (int year = -399; year <= 65135; ++year) {
        int length = dn(1, 1, year + 1) - dn(1, 1, year);
        ASSERT_EQ(length, is_leap(year) ? 366 : 365) << "year " << year;
    }
}

// ---------------------------------------------------------------------------
// day_to_date form 0: the dates where the year estimate needs its corrections.

struct DateRow {
    DayNumber n;
    Ymd date;
    const char *why;
};

// Rows with a literal number test day_to_date alone. Those that use dn are round trips and hold
// only as long as day_number is right for the same date.
const DateRow DATES[] = {
    {694020, {2, 28, 1900}, "1900 has no 29 February"},
    {730545, {2, 29, 2000}, "estimate one year high"},
    {60, {2, 29, 0}, "estimate one year high, year 0"},
    {366, {12, 31, 0}, "typed 12/31 with no year"},
    {dn(3, 1, 1963), {3, 1, 1963}, "estimate one year low"},
    {dn(3, 1, 2203), {3, 1, 2203}, "estimate one year low"},
    {dn(3, 1, 1902), {3, 1, 1902}, "estimate one year low"},
};

TEST(DayToDate, YearEstimateCorrections) {
    for (const DateRow &row : DATES) {
        SCOPED_TRACE(testing::Message() << row.n << " (" << row.why << ")");
        Ymd got = date_of(row.n);
        EXPECT_EQ(got.month, row.date.month);
        EXPECT_EQ(got.day, row.date.day);
        EXPECT_EQ(got.year, row.date.year);
    }
}

// ---------------------------------------------------------------------------
// Exhaustive: walking every date of the supported range in order, each date is
// the next day number and comes back from it, with the next weekday and its
// texts; so every day number of the range round-trips too.

TEST(Calendar, EveryDayOfTheRange) {
    // n and weekday are carried along by counting and never recomputed from the date, so a skipped
    // or repeated day would put all later days out of step. ASSERT stops at the first mismatch
    // rather than reporting millions.
    DayNumber n = DAY_NUMBER_FIRST;
    int weekday = 6; // 1 January of year 0 is a Saturday
    int16_t shortest = INT16_MAX, longest = 0;
    char text[ARENA];
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= month_length(month, year); ++day, ++n) {
                Ymd want{month, day, year};
                ASSERT_EQ(dn(month, day, year), n) << want;
                CalendarDate got;
                day_to_date(n, &got, DATE_FORM_RECORD);
                ASSERT_TRUE(got.month == month && got.day == day && got.year == year)
                    << n << " gave " << Ymd{got.month, got.day, got.year} << ", not " << want;
                ASSERT_EQ(day_of_week(n), weekday) << want;

                for (int16_t form = 1; form <= 4; ++form) {
                    // The canary has to be planted anew before each call because the buffer is
                    // reused: the previous day's long text, or a longer form, has already written
                    // over this position.
                    text[form_size(form)] = static_cast<char>(CANARY);
                    day_to_date(n, text, form);
                    ASSERT_EQ(std::string(text), reference_form_text(want, form))
                        << want << " form " << form;
                    ASSERT_EQ(text[form_size(form)], static_cast<char>(CANARY))
                        << want << " form " << form;
                }
                text[LONG_DATE_TEXT_SIZE] = static_cast<char>(CANARY);
                int16_t length = long_date_text(n, text);
                ASSERT_EQ(std::string(text), reference_long_text(want, weekday)) << want;
                ASSERT_EQ(length, static_cast<int16_t>(strlen(text))) << want;
                ASSERT_EQ(text[LONG_DATE_TEXT_SIZE], static_cast<char>(CANARY)) << want;
                if (length < shortest) shortest = length;
                if (length > longest) longest = length;
                // Must come after the day's checks, as weekday belongs to the current day while
                // the for statement advances day and n only afterwards.
                weekday = (weekday + 1) % 7;
            }
        }
    }
    // n was raised once more after 31 December 9999, hence the minus 1.
    EXPECT_EQ(n - 1, DAY_NUMBER_LAST);
    EXPECT_EQ(shortest, 18); // "Monday May 1, 1995"
    // The longest text has a nine-letter weekday, a nine-letter month and a two-digit day, as
    // "Wednesday September 29, 1999": 9 + 1 + 9 + 1 + 3 + 1 + 4 = 28 characters. With the NUL it
    // must fill LONG_DATE_TEXT_SIZE exactly, so the constant is neither too small nor wasteful.
    EXPECT_EQ(longest, LONG_DATE_TEXT_SIZE - 1);
}

// ---------------------------------------------------------------------------
// Digit forms.

struct FormRow {
    Ymd date;
    int16_t form;
    const char *text;
};

// A year below 100 gets no century added: year 88 prints as "0088" in a four-digit form. In a
// two-digit form 88 and 1988 give the same text, so that form cannot be turned back into a date.
const FormRow FORMS[] = {
    {{1, 1, 2000}, DATE_FORM_MMDDYY, "010100"},
    {{1, 1, 2000}, DATE_FORM_MMDDYYYY, "01012000"},
    {{1, 1, 2000}, DATE_FORM_MM_DD_YY, "01/01/00"},
    {{1, 1, 2000}, DATE_FORM_MM_DD_YYYY, "01/01/2000"},
    {{12, 31, 1988}, DATE_FORM_MMDDYY, "123188"},
    {{12, 31, 1988}, DATE_FORM_MM_DD_YY, "12/31/88"},
    // a two-digit year stays what it is
    {{12, 31, 88}, DATE_FORM_MMDDYYYY, "12310088"},
    {{12, 31, 88}, DATE_FORM_MMDDYY, "123188"},
    // ends of the range
    {{1, 1, 0}, DATE_FORM_MM_DD_YYYY, "01/01/0000"},
    {{12, 31, 9999}, DATE_FORM_MM_DD_YYYY, "12/31/9999"},
    {{12, 31, 9999}, DATE_FORM_MMDDYY, "123199"},
};

TEST(DayToDate, DigitForms) {
    for (const FormRow &row : FORMS) {
        SCOPED_TRACE(testing::Message() << row.date << " form " << row.form);
        EXPECT_EQ(form_text(dn(row.date.month, row.date.day, row.date.year), row.form), row.text);
    }
}

TEST(DayToDate, OtherFormsFillARecordAsFormZero) {
    // Values next to the valid forms, negatives and both limits of 16 bits; -4 would be a valid
    // form if the sign were dropped.
    const int16_t OTHER_FORMS[] = {5, 6, 100, INT16_MAX, -1, -4, INT16_MIN};
    const DayNumber n = dn(9, 29, 1999);
    for (int16_t form : OTHER_FORMS) {
        SCOPED_TRACE(testing::Message() << "form " << form);
        alignas(CalendarDate) unsigned char arena[ARENA];
        memset(arena, CANARY, sizeof arena);
        EXPECT_EQ(day_to_date(n, arena, form), static_cast<void *>(arena));
        EXPECT_EQ(first_written(arena, sizeof(CalendarDate)), ARENA);
        CalendarDate d;
        memcpy(&d, arena, sizeof d);
        EXPECT_EQ(d.month, 9);
        EXPECT_EQ(d.day, 29);
        EXPECT_EQ(d.year, 1999);
    }
}

// ---------------------------------------------------------------------------
// Long date texts.

struct LongRow {
    DayNumber n;
    const char *text;
};

// The weekday in the text can be checked by the remainder rule: day 366 gives 371 % 7 = 0, Sunday,
// and day 1 gives 6, Saturday.
const LongRow LONG_TEXTS[] = {
    {723181, "Tuesday January 1, 1980"},
    {726468, "Saturday December 31, 1988"},
    {dn(9, 29, 1999), "Wednesday September 29, 1999"}, // the longest
    {dn(6, 5, 1991), "Wednesday June 5, 1991"},
    {dn(12, 31, 88), "Friday December 31, 0088"},
    {1, "Saturday January 1, 0000"},
    {366, "Sunday December 31, 0000"},
    {DAY_NUMBER_LAST, "Friday December 31, 9999"},
};

TEST(Names, EveryWeekdayAndMonth) {
    const char *weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
    const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    // Weekdays count from 0 but months from 1, hence the m - 1 when looking up the expected month.
    for (int16_t w = 0; w < 7; ++w)
        EXPECT_STREQ(weekday_name(w), weekdays[w]);
    for (int16_t m = 1; m <= 12; ++m)
        EXPECT_STREQ(month_name(m), months[m - 1]);
}

TEST(LongDateText, Examples) {
    for (const LongRow &row : LONG_TEXTS) {
        SCOPED_TRACE(testing::Message() << "day " << row.n);
        EXPECT_EQ(long_text(row.n), row.text);
    }
}

// ---------------------------------------------------------------------------
// day_of_week for every day number, the range's neighbours and the extremes.

struct WeekdayRow {
    DayNumber n;
    int weekday;
};

// Rows cluster around -5, where n + 5 changes sign, and around the 32-bit limits, where adding 5
// to n in 32 bits would overflow: INT32_MAX + 5 is only representable in a wider type.
const WeekdayRow WEEKDAY_ROWS[] = {
    {1, 6},   {723181, 2}, {726468, 6},    {0, 5},         {-5, 0},
    {-6, 6}, // below -5 the truncated remainder would be negative
    {-31, 2}, {-364, 5},   {INT32_MAX, 6}, {INT32_MIN, 3}, {INT32_MIN + 1, 4},
};

TEST(DayOfWeek, FixedValues) {
    for (const WeekdayRow &row : WEEKDAY_ROWS) {
        EXPECT_EQ(day_of_week(row.n), row.weekday) << "day " << row.n;
    }
}

TEST(DayOfWeek, AlwaysTheFlooredRemainder) {
    // Four windows of two million consecutive days: from the lowest number, wholly below the
    // range, across the upper end of the range, and up to the highest number.
    const DayNumber STARTS[] = {INT32_MIN, -3000000, DAY_NUMBER_LAST - 1000000,
                                INT32_MAX - 2000000};
    for (DayNumber start : STARTS) {
        for (DayNumber k = 0; k < 2000000; ++k) {
            DayNumber n = start + k;
            ASSERT_EQ(day_of_week(n), reference_weekday(n)) << "day " << n;
        }
    }
    // The last window ends at INT32_MAX - 1, so that start + k never overflows; the highest value
    // is checked by itself here.
    EXPECT_EQ(day_of_week(INT32_MAX), reference_weekday(INT32_MAX));
}

// ---------------------------------------------------------------------------
// Days of the year and ISO 8601 weeks, at the turns of the year and the leap
// rule; every day of the range is checked against Python's datetime by
// days_test.py.

struct YearDayRow {
    Ymd date;
    int16_t day;
    const char *why;
};

const YearDayRow YEAR_DAYS[] = {
    // the leap rule
    {{12, 31, 2024}, 366, "leap year"},
    {{12, 31, 2000}, 366, "divisible by 400: leap"},
    {{12, 31, 1900}, 365, "divisible by 100 only: common"},
    {{12, 31, 2023}, 365, "common year"},
    {{2, 29, 2000}, 60, "the leap day"},
    {{3, 1, 2000}, 61, "after the leap day of a year divisible by 400"},
    {{3, 1, 2400}, 61, ""},
    {{3, 1, 1900}, 60, "no leap day in a year divisible by 100 only"},
    {{3, 1, 2100}, 60, ""},
    {{3, 1, 2023}, 60, "common year"},
    {{1, 1, 2026}, 1, ""},
    // ends of the range
    {{1, 1, 0}, 1, "first day"},
    {{3, 1, 0}, 61, "year 0 is a leap year"},
    {{12, 31, 0}, 366, ""},
    {{1, 1, 9999}, 1, ""},
    {{12, 31, 9999}, 365, "last day"},
};

TEST(DayOfYear, TurnsOfTheYearAndTheLeapRule) {
    for (const YearDayRow &row : YEAR_DAYS) {
        SCOPED_TRACE(testing::Message() << row.date << " (" << row.why << ")");
        EXPECT_EQ(day_of_year(dn(row.date.month, row.date.day, row.date.year)), row.day);
    }
}

struct WeekRow {
    Ymd date;
    IsoWeek week;
    const char *why;
};

// Weekdays of 1 January: 2020 Wednesday, 2021 Friday, 2000 Saturday, 2026 and
// 2032 Thursday, 2027 Friday, 2025 Wednesday, 2005 Saturday, 9999 Friday.
const WeekRow WEEKS[] = {
    // 53 weeks: the year begins on a Thursday, or is a leap year beginning on a Wednesday
    {{12, 31, 2020}, {2020, 53}, "leap year from Wednesday: Thursday 31 December"},
    {{1, 3, 2021}, {2020, 53}, "Sunday: still the week of 31 December 2020"},
    {{1, 4, 2021}, {2021, 1}, "first Monday"},
    {{1, 1, 2026}, {2026, 1}, "a Thursday is in week 1 of its year"},
    {{12, 28, 2026}, {2026, 53}, "Monday of the 53rd week"},
    {{1, 1, 2027}, {2026, 53}, "Friday: its Thursday is 31 December 2026"},
    {{1, 3, 2027}, {2026, 53}, ""},
    {{1, 4, 2027}, {2027, 1}, ""},
    {{12, 31, 2032}, {2032, 53}, "leap year from Thursday"},
    {{1, 2, 2033}, {2032, 53}, ""},
    {{1, 3, 2033}, {2033, 1}, ""},
    {{1, 2, 2005}, {2004, 53}, "2004: leap year from Thursday"},
    // 29 December to 4 January
    {{12, 28, 2025}, {2025, 52}, "Sunday"},
    {{12, 29, 2025}, {2026, 1}, "Monday of the week of Thursday 1 January 2026"},
    {{1, 4, 2026}, {2026, 1}, "Sunday of week 1"},
    {{12, 29, 2024}, {2024, 52}, "Sunday"},
    {{12, 30, 2024}, {2025, 1}, "Monday of the week of Wednesday 1 January 2025"},
    {{12, 31, 2024}, {2025, 1}, "day 366 in week 1 of the next year"},
    {{1, 1, 2000}, {1999, 52}, "Saturday: its Thursday is 30 December 1999"},
    {{1, 2, 2000}, {1999, 52}, ""},
    {{1, 3, 2000}, {2000, 1}, "first Monday"},
    // ends of the range
    {{1, 1, 0}, {-1, 52}, "Saturday: its Thursday is 30 December of year -1"},
    {{1, 2, 0}, {-1, 52}, "Sunday"},
    {{1, 3, 0}, {0, 1}, "first Monday of year 0"},
    {{12, 31, 0}, {0, 52}, "Sunday"},
    {{1, 1, 9999}, {9998, 53}, "Friday: year 9998 begins on a Thursday"},
    {{12, 31, 9999}, {9999, 52}, "Friday: its Thursday is 30 December 9999"},
};

TEST(IsoWeek, TurnsOfTheYear) {
    for (const WeekRow &row : WEEKS) {
        SCOPED_TRACE(testing::Message() << row.date << " (" << row.why << ")");
        IsoWeek got = iso_week(dn(row.date.month, row.date.day, row.date.year));
        EXPECT_EQ(got.year, row.week.year);
        EXPECT_EQ(got.week, row.week.week);
    }
}

// ---------------------------------------------------------------------------
// Outside the supported range: the texts show the nearest end of the range,
// keep their widths and stay inside the sizes the callers give.

struct OutsideRow {
    DayNumber n;
    const char *why;
};

const OutsideRow BELOW[] = {
    {dn(0, 0, 0), "typed 0/0/0, unreadable input"},
    {0, "31 December of year -1"},
    {-5, ""},
    {-6, "first with a negative truncated weekday"},
    {dn(12, 31, 65535), "year 65535"},
    {-146037, "smallest day_number result"},
    {INT32_MIN + 1, ""},
    {INT32_MIN, ""},
};

// Year 65136 is split by the 16-bit year: its January and February come out above the range, as
// here, while its 1 March is the year -400 row of NUMBERS.
const OutsideRow ABOVE[] = {
    {DAY_NUMBER_LAST + 1, "1 January 10000"},
    {dn(1, 1, 10000), "typed year 10000"},
    {5222672, "largest with 400*N in 32 bits"},
    {5222673, "400*N would overflow"},
    {dn(2, 28, 65136), "largest exact day_number result"},
    {dn(1, 1, 65136), "Y = 65535: January of year 65136"},
    {dn(2, 65535, 65136), "largest day_number result"},
    {INT32_MAX, ""},
};

// end and the texts describe the nearest end of the range, not the row's own day. forms holds the
// texts of forms 1 to 4 at indexes 0 to 3.
void expect_shown_as(const OutsideRow &row, const Ymd &end, const char *const forms[4],
                     const char *long_form) {
    SCOPED_TRACE(testing::Message() << "day " << row.n << " (" << row.why << ")");
    Ymd got = date_of(row.n);
    EXPECT_EQ(got.month, end.month);
    EXPECT_EQ(got.day, end.day);
    EXPECT_EQ(got.year, end.year);
    for (int16_t form = 1; form <= 4; ++form) {
        EXPECT_EQ(form_text(row.n, form), forms[form - 1]) << "form " << form;
    }
    EXPECT_EQ(long_text(row.n), long_form);
    // day_of_week is not clamped, so it can differ from the weekday in the long text: day 0 gives
    // 5, a Friday, while its text shows Saturday for 1 January of year 0.
    int16_t w = day_of_week(row.n);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 6);
    EXPECT_EQ(w, reference_weekday(row.n));
}

// Outside the range the nearest end stands in; inside, every day is itself.
TEST(OutsideTheRange, ClampGivesTheNearestDayOfTheRange) {
    for (const OutsideRow &row : BELOW)
        EXPECT_EQ(clamp_to_range(row.n), DAY_NUMBER_FIRST) << row.n << " " << row.why;
    for (const OutsideRow &row : ABOVE)
        EXPECT_EQ(clamp_to_range(row.n), DAY_NUMBER_LAST) << row.n << " " << row.why;
    for (DayNumber n : {DAY_NUMBER_FIRST, DAY_NUMBER_FIRST + 1, dn(12, 22, 2026),
                        DAY_NUMBER_LAST - 1, DAY_NUMBER_LAST})
        EXPECT_EQ(clamp_to_range(n), n);
}

TEST(OutsideTheRange, BelowShowsTheFirstDay) {
    const char *const FORMS_FIRST[4] = {"010100", "01010000", "01/01/00", "01/01/0000"};
    for (const OutsideRow &row : BELOW) {
        // Guards the table itself: a row computed by dn that fell inside the range would otherwise
        // fail later with a misleading text mismatch. A failure here ends the test and skips the
        // remaining rows.
        ASSERT_LT(row.n, DAY_NUMBER_FIRST) << row.why;
        expect_shown_as(row, {1, 1, 0}, FORMS_FIRST, "Saturday January 1, 0000");
    }
}

// The day of the year and the week are those of the range's nearest end.
TEST(OutsideTheRange, YearDaysAndWeeksOfTheNearestEnd) {
    for (const OutsideRow &row : BELOW) {
        SCOPED_TRACE(testing::Message() << "day " << row.n << " (" << row.why << ")");
        EXPECT_EQ(day_of_year(row.n), 1);
        IsoWeek week = iso_week(row.n);
        EXPECT_EQ(week.year, -1);
        EXPECT_EQ(week.week, 52);
    }
    for (const OutsideRow &row : ABOVE) {
        SCOPED_TRACE(testing::Message() << "day " << row.n << " (" << row.why << ")");
        EXPECT_EQ(day_of_year(row.n), 365);
        IsoWeek week = iso_week(row.n);
        EXPECT_EQ(week.year, 9999);
        EXPECT_EQ(week.week, 52);
    }
}

TEST(OutsideTheRange, AboveShowsTheLastDay) {
    const char *const FORMS_LAST[4] = {"123199", "12319999", "12/31/99", "12/31/9999"};
    for (const OutsideRow &row : ABOVE) {
        ASSERT_GT(row.n, DAY_NUMBER_LAST) << row.why;
        expect_shown_as(row, {12, 31, 9999}, FORMS_LAST, "Friday December 31, 9999");
    }
}

} // namespace

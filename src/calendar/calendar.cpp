// Day numbers of the proleptic Gregorian calendar, and the texts made from them.
//
// Derivation. The computations count in March-based years: a March-based year
// starts on 1 March and takes in January and February of the next calendar
// year, so the leap day is the last day of its year and the months March to
// January have lengths that repeat 31 30 31 30 31 in steps of five months.
// That makes the days from 1 March to the first of month m (0 = March ..
// 11 = February) the closed form (153*m + 2) div 5, and the days before
// March-based year Y the sum 365*Y + Y div 4 - Y div 100 + Y div 400.
//
// Both directions shift the year by 400 (one full cycle of 146097 days), so
// that every date from 1 March of year -400 on has a non-negative shifted year
// and all divisions work on non-negative numbers. 1 March of year 0 then opens
// shifted year 400, after 146097 days; 1 January of year 0, day 1 of the
// count, is 60 days earlier, hence the offset 146097 - 60 = 146037.
//
// The way back estimates the shifted year as 400*N div 146097 from the mean
// year length. The estimate is off by at most one year, in either direction,
// and only next to a year boundary; a short search from the year above it
// repairs it. The day within the year then gives month and day by inverting
// the month term.
//
// Width. Everything fits 32 bits: the shifted years fit 16 bits, and 400*N
// stays below 2^31 for the whole supported range. The DOS build has no
// runtime support for 64-bit operations, so none may appear here.
//
// Weeks. An ISO 8601 week runs from Monday to Sunday and belongs to the year
// that holds its Thursday, so week 1 is the week of the year's first Thursday
// and a year's first or last days can lie in a week of the year beside it.
// The Thursday of n's week lies in the week's year, and as the Thursday of
// week 1 is one of that year's days 1..7, the Thursday's day of the year d
// gives the week, (d + 6) div 7. A day of the year is the day number less
// that of day 0 of January, which day_number's roll-over gives for any year.
//
// Outside the supported range. day_of_week is a floored remainder and gives the
// true weekday, 0..6, for every day number. day_to_date, long_date_text,
// day_of_year and iso_week work on the day number clamped into
// [DAY_NUMBER_FIRST, DAY_NUMBER_LAST]: a day before 1 January 0000 (a typed
// 0/0/0 is day -31) shows as 1 January 0000, one after 31 December 9999 as
// 31 December 9999. So every text keeps its width, every name index stays in
// its table and 400*N cannot overflow. The week of 1 January 0000 has its
// Thursday in year -1, the one day before the range that the way back meets.
#include "calendar/calendar.h"

static_assert(sizeof(DayNumber) == 4, "day numbers are 32-bit");

namespace {

constexpr int32_t DAYS_PER_400_YEARS = 146097;
// From the shifted count to day numbers: 1 March of year 0 is 146098 there, 61 here.
constexpr int32_t SHIFT_OFFSET = DAYS_PER_400_YEARS - 60; // 146037

// Largest shifted day count the way back meets; 400 times it must be a
// 32-bit signed product, and the year estimate a 16-bit number.
constexpr int32_t SHIFTED_LAST = DAY_NUMBER_LAST + SHIFT_OFFSET; // 3798462
static_assert(SHIFTED_LAST <= INT32_MAX / 400, "400*N overflows 32 bits");
static_assert(400 * SHIFTED_LAST / DAYS_PER_400_YEARS < INT16_MAX, "year estimate exceeds 16 bits");

// Days before shifted March-based year y: [0, 23936166]. Out of line, as is
// day_of_week: a copy in each caller costs KORVEL.COM more than the calls.
// y is [0, 65535], taken in a full register, which the way back fills.
__attribute__((noinline)) constexpr int32_t days_before_year(uint32_t y) {
    // 365*y + y div 4 in one product (1461 = 4 * 365 + 1), below 2^27; and
    // y div 100 - y div 400, which is c - c div 4 for c = y div 100, as
    // (3*c + 3) div 4, so that one division serves both.
    uint16_t c = static_cast<uint16_t>(y) / 100;
    return static_cast<int32_t>(1461 * y / 4) - static_cast<uint16_t>(3 * c + 3) / 4;
}

// day_number's largest sum must read back as a positive signed number.
static_assert(days_before_year(UINT16_MAX) + 337 + UINT16_MAX <= INT32_MAX,
              "day sum exceeds 31 bits");

// The name and a blank after it; returns the place after the blank. Out of
// line, as the long date text's two copies cost more than the calls.
__attribute__((noinline)) char *put_name(char *p, const char *name) {
    while ((*p++ = *name++) != '\0') {
    }
    p[-1] = ' ';
    return p;
}

// The number 0..99 as two digits; returns the place after them.
__attribute__((noinline)) char *put_two_digits(char *p, int16_t number) {
    uint8_t n = static_cast<uint8_t>(number); // one byte-wide division gives both
    // Tens in the low byte, ones in the high one, as the division leaves them,
    // and both made digits by one addition; the two stores merge into one.
    uint16_t digits = static_cast<uint16_t>((n / 10 | n % 10 << 8) + ('0' | '0' << 8));
    p[0] = static_cast<char>(digits);
    p[1] = static_cast<char>(digits >> 8);
    return p + 2;
}

} // namespace

// Out of line: the texts and the front share one copy in KORVEL.COM.
__attribute__((noinline)) DayNumber clamp_to_range(DayNumber n) {
    if (n < DAY_NUMBER_FIRST) return DAY_NUMBER_FIRST;
    if (n > DAY_NUMBER_LAST) return DAY_NUMBER_LAST;
    return n;
}

namespace {

// The names end to end, each with its NUL: no padding and no pointers.
constexpr char NAMES[] = "Sunday\0Monday\0Tuesday\0Wednesday\0Thursday\0Friday\0Saturday\0"
                         "January\0February\0March\0April\0May\0June\0July\0August\0"
                         "September\0October\0November\0December";
constexpr int16_t FIRST_MONTH_NAME = 7;

const char *name_at(int16_t index) {
    const char *p = NAMES;
    for (; index > 0; --index)
        while (*p++ != '\0') {
        }
    return p;
}

} // namespace

const char *weekday_name(int16_t weekday) {
    return name_at(weekday);
}

const char *month_name(int16_t month) {
    return name_at(static_cast<int16_t>(FIRST_MONTH_NAME - 1 + month));
}

// Returns the day number of month/day/year, read as unsigned 16-bit numbers.
// Exact for months 1..12 and valid days from 1 March of year -400 (year 65136
// as 16 bits) to February of year 65136. Nothing is refused: month 0 or 13 and
// day 0 or 32 count into the neighbouring month or year, and months 65527..65535
// (-9..-1 as 16 bits) count back into the previous year.
DayNumber day_number(uint16_t month, uint16_t day, uint16_t year) {
    uint16_t s = static_cast<uint16_t>(month + 9);                // wraps for months -9..-1
    uint16_t y = static_cast<uint16_t>(year + 399 + s / 12);      // shifted March-based year
    uint16_t m = s % 12;                                          // [0, 11], 0 = March
    uint16_t month_days = static_cast<uint16_t>(153 * m + 2) / 5; // [0, 337], in 16 bits
    // Formed in 32 bits unsigned and read as signed: [-146037, 23856001].
    uint32_t sum = static_cast<uint32_t>(days_before_year(y)) + month_days + day;
    return static_cast<DayNumber>(sum - SHIFT_OFFSET);
}

// Returns the weekday of n, 0 Sunday .. 6 Saturday, for every n: day 1 is a
// Saturday. (n + 5) mod 7, floored, and formed without overflowing at INT32_MAX.
__attribute__((noinline)) int16_t day_of_week(DayNumber n) {
    return static_cast<int16_t>((n % 7 + 12) % 7); // n % 7 + 12 in [6, 18]
}

namespace {

// The date of n, for n from 1 March of year -400 (day -146036) to the end of
// the supported range: the texts give it n clamped, iso_week a Thursday that
// can be the day before the range. Apart from the texts, so that the
// program's one text form carries no code for the others.
__attribute__((noinline)) void date_of(DayNumber n, CalendarDate *date) {
    int32_t shifted = n + SHIFT_OFFSET; // [1, 3798462]
    // The year is the last one that begins before the day. The estimate is
    // never below it by more than one, so the search starts a year above
    // the estimate and steps down at most twice: each year's own length,
    // leap day or not, is in days_before_year.
    uint32_t y = static_cast<uint32_t>(400 * shifted / DAYS_PER_400_YEARS + 1); // [1, 10400]
    int32_t r;
    while ((r = shifted - days_before_year(y)) <= 0) // r: day of year y from 1
        --y;
    // r is now [1, 366]
    // Unsigned, as they are never negative: the divisions need no sign.
    uint16_t l = static_cast<uint16_t>(5 * r - 3);           // [2, 1827]
    uint16_t k = static_cast<uint16_t>(l / 153 + 2);         // [2, 13], 2 = March
    uint16_t year = static_cast<uint16_t>(y - 400 + k / 12); // [-400, 9999] as 16 bits
    int16_t month = static_cast<int16_t>(k % 12 + 1);        // [1, 12]
    int16_t day = static_cast<int16_t>(l % 153 / 5 + 1);     // [1, 31]

    *date = CalendarDate{month, day, static_cast<int16_t>(year)};
}

// The day of n's calendar year, [1, 366], and that year, for date_of's days:
// n counted from day 0 of January, which day_number gives for every year the
// texts and the weeks meet, year -1 (65535 as 16 bits) included. Inline in
// both callers: KORVEL.COM takes both into the picture's value, where the
// copies cost less than the calls.
__attribute__((always_inline)) inline int16_t day_in_year(DayNumber n, int16_t *year) {
    CalendarDate date;
    date_of(n, &date);
    *year = date.year;
    return static_cast<int16_t>(n - day_number(1, 0, static_cast<uint16_t>(date.year)));
}

} // namespace

// Writes the date of n as form asks (see DATE_FORM_*) and returns out. Exact in
// the supported range; n outside it is clamped to the range's nearest end.
void *day_to_date(DayNumber n, void *out, int16_t form) {
    n = clamp_to_range(n);
    if (form < DATE_FORM_MMDDYY || form > DATE_FORM_MM_DD_YYYY) {
        date_of(n, static_cast<CalendarDate *>(out));
        return out;
    }
    CalendarDate date;
    date_of(n, &date);

    // MM, DD, then YY or YYYY, with slashes between them in forms 3 and 4.
    const bool slashes = form >= DATE_FORM_MM_DD_YY;
    uint16_t year = static_cast<uint16_t>(date.year); // [0, 9999]: unsigned divisions
    char *p = static_cast<char *>(out);
    p = put_two_digits(p, date.month);
    if (slashes) *p++ = '/';
    p = put_two_digits(p, date.day);
    if (slashes) *p++ = '/';
    if (!(form & 1)) p = put_two_digits(p, static_cast<int16_t>(year / 100));
    p = put_two_digits(p, static_cast<int16_t>(year % 100));
    *p = '\0';
    return out;
}

// Writes the long date text of n ("Tuesday January 1, 1980") with its NUL into
// out, which holds LONG_DATE_TEXT_SIZE bytes, and returns its length, [18, 28].
// n outside the supported range shows as the range's nearest end, weekday
// included, so the text is always a real date.
int16_t long_date_text(DayNumber n, char *out) {
    n = clamp_to_range(n);
    CalendarDate date;
    date_of(n, &date);

    // The weekday name and the month name, each followed by a blank; the day
    // without a leading zero; the year with all four digits.
    char *p = put_name(out, weekday_name(day_of_week(n)));
    p = put_name(p, month_name(date.month));
    p = put_two_digits(p, date.day);
    if (p[-2] == '0') { // days 1..9 lose the leading zero
        p[-2] = p[-1];
        --p;
    }
    *p++ = ',';
    *p++ = ' ';
    uint16_t year = static_cast<uint16_t>(date.year); // [0, 9999]: unsigned divisions
    p = put_two_digits(p, static_cast<int16_t>(year / 100));
    p = put_two_digits(p, static_cast<int16_t>(year % 100));
    *p = '\0';
    return static_cast<int16_t>(p - out);
}

// Returns the day of n's year, 1..366, for n clamped to the supported range.
int16_t day_of_year(DayNumber n) {
    int16_t year;
    return day_in_year(clamp_to_range(n), &year);
}

// Returns the ISO 8601 week of n clamped to the supported range: the year and
// the week of its Thursday. 1 and 2 January 0000 are in week 52 of year -1.
IsoWeek iso_week(DayNumber n) {
    n = clamp_to_range(n);
    // Monday is as many days back as the day before n is after a Sunday.
    DayNumber thursday = n - day_of_week(n - 1) + 3; // [-1, DAY_NUMBER_LAST]
    int16_t year;
    uint16_t days = static_cast<uint16_t>(day_in_year(thursday, &year) + 6); // [7, 372]
    return IsoWeek{year, static_cast<int16_t>(days / 7)};                    // week [1, 53]
}

// Pictures. At each place of a picture stands the longest token that its
// letters spell, in either case, or a byte that the value copies; anything
// else refuses the picture. One walk makes the value, and the check is that
// walk reaching the picture's end.
#include "front/picture.h"

#include <stddef.h>
#include <string.h>

#include "parseargs/parseargs.h"
#include "parseargs/syserr.h"

namespace {

// What the tokens show, made once per value: every field [0, 9999], so that
// unsigned 16-bit divisions make the digits.
struct PictureValues {
    CalendarDate date; // 0h month, 2h day, 4h year
    int16_t year_day;  // 6h
    IsoWeek week;      // 8h week-year, 0Ah week
};

struct PictureToken {
    char letter;   // in lower case; the token is `width` of it, in either case
    uint8_t width; // the value's last `width` digits
    uint8_t field; // the value's offset in PictureValues
};

// A letter's longer token first, so that YYYY is not read as YY twice.
constexpr PictureToken TOKENS[] = {
    {'y', 4, offsetof(PictureValues, date.year)},  {'y', 2, offsetof(PictureValues, date.year)},
    {'m', 2, offsetof(PictureValues, date.month)}, {'d', 2, offsetof(PictureValues, date.day)},
    {'j', 3, offsetof(PictureValues, year_day)},   {'w', 2, offsetof(PictureValues, week.week)},
    {'g', 4, offsetof(PictureValues, week.year)},
};

// 3 January 0000, the first Monday: 1 and 2 January 0000 lie in a week of
// year -1, which has no four digits, and show this day's week instead.
constexpr DayNumber FIRST_MONDAY = 3;

// The token that begins at p, or null. A letter's two cases differ in bit 5
// (20h) alone, so a byte with that bit set is the table's letter exactly when
// it is that letter in either case; a NUL is no letter, so the match never
// reads past the picture's end.
const PictureToken *token_at(const char *p) {
    for (const PictureToken &token : TOKENS) {
        const char *q = p;
        uint8_t left = token.width;
        while ((*q++ | 0x20) == token.letter)
            if (--left == 0) return &token;
    }
    return nullptr;
}

// "-./0123456789:" is one run of ASCII, 2Dh..3Ah; "_" stands apart. A byte
// 128-255 lies outside both, whether char is signed or not.
bool is_copied(char c) {
    return (c >= '-' && c <= ':') || c == '_';
}

// Writes the value of the picture at p into out, each token as the last digits
// of its value, with a NUL; returns where the walk stopped: the picture's NUL
// when every place was a token or a copied byte. out takes as many bytes as
// the walk read, and the NUL.
const char *put_picture(const char *p, const PictureValues &values, char *out) {
    for (;;) {
        if (is_copied(*p)) {
            *out++ = *p++;
            continue;
        }
        const PictureToken *token = token_at(p);
        if (!token) break;
        uint16_t number = *reinterpret_cast<const uint16_t *>(
            reinterpret_cast<const char *>(&values) + token->field);
        uint8_t width = token->width;
        p += width;
        out += width;
        char *q = out;
        do {
            *--q = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (--width != 0);
    }
    *out = '\0';
    return p;
}

} // namespace

bool convert_picture(ArgSpec *row, char *text) {
    size_t length = strlen(text);
    char value[PICTURE_MAX + 1];
    // The length first: the walk writes as many bytes as the picture holds.
    // The check is picture_text's own walk, for any day: it needs the shape
    // of the value, not its digits, and KORVEL.COM then carries one walk.
    if (length > 0 && length <= size_t(PICTURE_MAX) &&
        *picture_text(text, DAY_NUMBER_FIRST, value) == '\0')
        return convert_string(row, text);
    report_diagnostic("invalid picture '%s' for %s", text, row->keyword);
    return false;
}

// Every field comes from n clamped to the supported range, as every text does;
// below it, n is 1 January 0000, whose week is that of FIRST_MONDAY.
const char *picture_text(const char *picture, DayNumber n, char *out) {
    PictureValues values;
    day_to_date(n, &values.date, DATE_FORM_RECORD);
    values.year_day = day_of_year(n);
    values.week = iso_week(n < FIRST_MONDAY ? FIRST_MONDAY : n);
    return put_picture(picture, values, out);
}

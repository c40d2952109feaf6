// The FMT picture: which texts the converter takes and what it says of the
// others, and the value of each kind of token on the days where it turns.
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "calendar/calendar.h"
#include "front/picture.h"
#include "image_fixture.h"
#include "parseargs/parseargs.h"

namespace {

// Drives the FMT picture code in two halves. The first hands texts to convert_picture through
// convert(), which fakes the parser's row and gathers the verdict, the stored pointer and the
// diagnostic. The second passes accepted pictures and a day number to picture_text and checks the
// written bytes, the returned stop and the rest of the buffer. Cases sit in tables whose last text
// only labels a failure. NOT_STORED is a sentinel recognised by its address, so a converter that
// stores nothing can be told from one that stores a pointer.
char NOT_STORED[] = "not stored";

// The stored pointer may point into the string given to convert(), so it is good only while that
// string lives unchanged.
struct Converted {
    bool accepted;
    const char *stored;
    std::string err;
};

// One call of the converter as the parser makes it: a row of keyword FMT,
// the program's name in front of the diagnostic and errno at 0.
Converted convert(std::string &text) {
    // Stays at the sentinel unless the converter writes through the row, which holds the address
    // of this local.
    char *stored = NOT_STORED;
    ArgSpec row{'t', 0, convert_picture, &stored, "FMT"};
    // program_name is global; it is put back below so that later tests in the process don't see
    // this one's value.
    const char *saved_name = program_name;
    program_name = "korvel";
    errno = 0;
    // The capture has to end before the return, since GoogleTest allows one stderr capture at a
    // time.
    testing::internal::CaptureStderr();
    bool accepted = convert_picture(&row, text.data());
    std::string err = testing::internal::GetCapturedStderr();
    program_name = saved_name;
    return {accepted, stored, err};
}

// Four times YYYYMMDD: as long as a picture may be.
const std::string LONGEST = "YYYYMMDDYYYYMMDDYYYYMMDDYYYYMMDD";

struct PictureRow {
    std::string picture;
    const char *why;
};

// Tokens are taken greedily from the left: YYYYYY splits into YYYY and YY, so nothing is left
// over.
const PictureRow ACCEPTED[] = {
    // the common ones
    {"YYYYMMDD", ""},
    {"YYYY-MM-DD", ""},
    {"DD.MM.YYYY", ""},
    {"YY/MM/DD", ""},
    {"GGGG-WW", ""},
    {"YYYY-JJJ", ""},
    // either case
    {"yyyy-mm-dd", "small letters"},
    {"gggg-ww-jjj", ""},
    {"YyYy-mM-Dd", "mixed"},
    // longest token first, then the rest
    {"YYYYYY", "YYYY then YY"},
    {"DDDD", "DD twice"},
    {"JJJJJJ", "JJJ twice"},
    {"GGGGGGGG", "GGGG twice"},
    // copied bytes
    {"0123456789-._/:", "every copied byte, no token"},
    {"-", "one byte"},
    {"20YY_MM:DD", ""},
    // length
    {LONGEST, "32 bytes"},
};

TEST(Picture, AcceptedPicturesAreStoredAsGiven) {
    for (const PictureRow &row : ACCEPTED) {
        std::string text = row.picture;
        SCOPED_TRACE(testing::Message() << "'" << text << "' (" << row.why << ")");
        Converted c = convert(text);
        EXPECT_TRUE(c.accepted);
        // Compares addresses, not characters: a copy with equal text would fail here.
        EXPECT_EQ(c.stored, text.data()) << "the text's own reference, as convert_string stores";
        EXPECT_EQ(c.err, "");
    }
}

// A run fails when the greedy split leaves a remainder: YYYYY gives YYYY and then a lone Y, which
// is no token.
const PictureRow REFUSED[] = {
    // lone letters and the runs that leave one
    {"Y", ""},
    {"M", ""},
    {"D", ""},
    {"J", ""},
    {"W", ""},
    {"G", ""},
    {"YYY", "YY then a lone Y"},
    {"YYYYY", "YYYY then a lone Y"},
    {"DDD", "DD then a lone D"},
    {"MMM", ""},
    {"WWW", ""},
    {"JJ", "J has only JJJ"},
    {"JJJJ", "JJJ then a lone J"},
    {"GG", "G has only GGGG"},
    {"GGG", ""},
    {"yyyy-mm-d", "a lone small letter at the end"},
    // other letters
    {"A", ""},
    {"HH:MM", ""},
    {"YYYY-MM-DDx", "after a valid picture"},
    {"YYYYQ", ""},
    // other bytes
    {"%Y", ""},
    {"YYYY+MM", ""},
    {"YYYY MM", "a blank"},
    {"YYYY,MM", ""},
    {"YYYY\tMM", "a control byte"},
    {"\x01", ""},
    {"YYYY\x7F", "DEL"},
    {"YYYY\x80", "bytes 128-255"},
    {"\xE9", ""},
    {"\xFF", ""},
    {"\xD9\xD9", "Y with bit 7 set"},
    // length
    {"", "empty"},
    {LONGEST + "-", "33 bytes"},
    {LONGEST + LONGEST, "64 bytes"},
};

TEST(Picture, RefusedPicturesAreReportedAndNotStored) {
    for (const PictureRow &row : REFUSED) {
        std::string text = row.picture;
        SCOPED_TRACE(testing::Message() << "'" << show_bytes(text) << "' (" << row.why << ")");
        Converted c = convert(text);
        EXPECT_FALSE(c.accepted);
        EXPECT_EQ(c.stored, NOT_STORED);
        // The message carries the picture's raw bytes, control and high ones included; show_bytes
        // serves only the trace.
        EXPECT_EQ(c.err, "korvel: invalid picture '" + row.picture + "' for FMT\n");
        EXPECT_EQ(text, row.picture) << "the text is left as it was";
    }
}

// ---------------------------------------------------------------------------
// Values. Each expected value is the day's calendar fact, written out.

constexpr unsigned char CANARY = 0xA5;
// Larger than the longest value and its NUL (32 + 1 bytes), which leaves at least 31 bytes to show
// an overrun.
constexpr size_t ARENA = 64;

// Takes month, day, year, unlike dos_date. The casts to 16 bits would turn a negative year into a
// large one.
DayNumber dn(int month, int day, int year) {
    return day_number(static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                      static_cast<uint16_t>(year));
}

struct ValueRow {
    std::string picture;
    DayNumber n;
    std::string value;
    const char *why;
};

// Day numbers outside the calendar are clamped to its nearest end: 0 and INT32_MIN both read as 1
// January 0000, giving 0000, 01, 01, 001, 0000, 01 run together. In year 0, 1 and 2 January share
// week 01 with Monday the 3rd, so week 02 starts on the 10th.
const ValueRow VALUES[] = {
    // YYYY and YY
    {"YYYY", dn(1, 1, 0), "0000", "year 0"},
    {"YYYY", dn(12, 31, 999), "0999", "three-digit year"},
    {"YYYY", dn(1, 1, 1000), "1000", ""},
    {"YYYY", dn(12, 31, 9999), "9999", ""},
    {"YY", dn(1, 1, 2000), "00", ""},
    {"YY", dn(12, 31, 1999), "99", ""},
    {"YY", dn(6, 5, 5), "05", "year 5"},
    {"YYYYYY", dn(6, 5, 2026), "202626", "YYYY then YY"},
    // MM and DD
    {"MM-DD", dn(1, 1, 2026), "01-01", ""},
    {"MM-DD", dn(12, 31, 2026), "12-31", ""},
    {"DD.MM", dn(2, 29, 2000), "29.02", "the leap day"},
    {"DD.MM", dn(3, 1, 1900), "01.03", "1900 has no 29 February"},
    {"mm/dd", dn(9, 9, 1999), "09/09", ""},
    // JJJ
    {"JJJ", dn(1, 1, 2026), "001", ""},
    {"JJJ", dn(4, 9, 2026), "099", "31 + 28 + 31 + 9"},
    {"JJJ", dn(4, 10, 2026), "100", ""},
    {"JJJ", dn(12, 31, 2023), "365", "common year"},
    {"JJJ", dn(12, 31, 2024), "366", "leap year"},
    {"YYYY-JJJ", dn(3, 1, 2000), "2000-061", "after 29 February"},
    {"YYYY-JJJ", dn(3, 1, 1900), "1900-060", "no 29 February in 1900"},
    // GGGG and WW: the week of the week's Thursday
    {"GGGG-WW", dn(12, 29, 2025), "2026-01", "Monday before Thursday 1 January 2026"},
    {"GGGG-WW", dn(1, 9, 2026), "2026-02", ""},
    {"GGGG-WW", dn(12, 31, 2026), "2026-53", "2026 begins on a Thursday"},
    {"GGGG-WW", dn(1, 1, 2027), "2026-53", "Friday after Thursday 31 December 2026"},
    {"GGGG-WW", dn(1, 4, 2027), "2027-01", "first Monday of 2027"},
    {"GGGG-WW", dn(12, 31, 2024), "2025-01", "Tuesday before Wednesday 1 January 2025"},
    {"YYYY_GGGG-WW", dn(1, 1, 2000), "2000_1999-52", "Saturday: year and week-year differ"},
    {"gggg-ww", dn(12, 31, 2020), "2020-53", "leap year from a Wednesday"},
    // the range's ends
    {"GGGG-WW", dn(1, 1, 0), "0000-01", "week-year -1 has no four digits: Monday 3 January's"},
    {"GGGG-WW", dn(1, 2, 0), "0000-01", ""},
    {"GGGG-WW", dn(1, 3, 0), "0000-01", "first Monday of year 0"},
    {"GGGG-WW", dn(1, 10, 0), "0000-02", ""},
    {"GGGG-WW", dn(12, 31, 9999), "9999-52", ""},
    {"YYYYMMDDJJJGGGGWW", 0, "00000101001000001", "below the range: 1 January 0000"},
    {"YYYYMMDDJJJGGGGWW", INT32_MIN, "00000101001000001", ""},
    {"YYYYMMDDJJJGGGGWW", DAY_NUMBER_LAST + 1, "99991231365999952",
     "above the range: 31 December 9999"},
    {"YYYYMMDDJJJGGGGWW", INT32_MAX, "99991231365999952", ""},
    // copied bytes and the longest picture
    {"0123456789-._/:", dn(6, 5, 1991), "0123456789-._/:", ""},
    {"20YY", dn(6, 5, 1991), "2091", "a copied digit is only a digit"},
    {"DD.MM.YYYY", dn(6, 5, 1991), "05.06.1991", ""},
    {LONGEST, dn(6, 5, 1991), "19910605199106051991060519910605", ""},
};

TEST(Picture, ValuesOfTheTokensAtTheirTurns) {
    for (const ValueRow &row : VALUES) {
        std::string text = row.picture;
        SCOPED_TRACE(testing::Message()
                     << "'" << text << "' for day " << row.n << " (" << row.why << ")");
        // Fatal, so picture_text is not called with a picture the converter refused.
        ASSERT_TRUE(convert(text).accepted);
        char arena[ARENA];
        // The fill must be non-zero: over zeroed memory the NUL search below would succeed even if
        // picture_text wrote no terminator.
        memset(arena, CANARY, sizeof arena);
        const char *stop = picture_text(text.c_str(), row.n, arena);
        EXPECT_EQ(stop, text.c_str() + text.size()) << "the walk ends at the picture's NUL";
        // Each token in the table yields as many characters as it has letters, so a value is no
        // longer than its picture. This must stop the test on failure, because the string
        // construction and strlen below read up to a NUL.
        ASSERT_NE(memchr(arena, '\0', PICTURE_MAX + 1), nullptr) << "no NUL within the size";
        EXPECT_EQ(std::string(arena), row.value);
        size_t end = strlen(arena) + 1;
        // Every byte after the terminator must still hold the fill. The cast matters where char is
        // signed: 0xA5 would read back as a negative number and never equal CANARY.
        for (size_t i = end; i < ARENA; ++i)
            ASSERT_EQ(static_cast<unsigned char>(arena[i]), CANARY)
                << "written past the NUL at " << i;
    }
}

} // namespace

// How fast the calendar turns dates around; the DOS program calls it a handful
// of times per run, so these numbers guard against accidental slow paths.
#include "calendar/calendar.h"

#include <benchmark/benchmark.h>

namespace {

// Walk a stretch of ordinary dates (1980 on) so no single value is cached.
constexpr DayNumber FIRST = 723181; // 1 January 1980
constexpr DayNumber SPAN = 46751;   // to 2107

void BM_day_number(benchmark::State &state) {
    uint16_t k = 0;
    for (auto _ : state) {
        uint16_t month = static_cast<uint16_t>(k % 12 + 1);
        uint16_t day = static_cast<uint16_t>(k % 28 + 1);
        uint16_t year = static_cast<uint16_t>(1980 + k % 128);
        benchmark::DoNotOptimize(day_number(month, day, year));
        ++k;
    }
}
BENCHMARK(BM_day_number);

void BM_day_of_week(benchmark::State &state) {
    DayNumber k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(day_of_week(FIRST + k));
        k = (k + 1) % SPAN;
    }
}
BENCHMARK(BM_day_of_week);

void BM_day_to_date(benchmark::State &state) {
    const int16_t form = static_cast<int16_t>(state.range(0));
    char text[16];
    CalendarDate date;
    void *out = form == DATE_FORM_RECORD ? static_cast<void *>(&date) : text;
    DayNumber k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(day_to_date(FIRST + k, out, form));
        benchmark::ClobberMemory();
        k = (k + 1) % SPAN;
    }
}
BENCHMARK(BM_day_to_date)->DenseRange(DATE_FORM_RECORD, DATE_FORM_MM_DD_YYYY);

void BM_long_date_text(benchmark::State &state) {
    char text[LONG_DATE_TEXT_SIZE + 1];
    DayNumber k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(long_date_text(FIRST + k, text));
        benchmark::ClobberMemory();
        k = (k + 1) % SPAN;
    }
}
BENCHMARK(BM_long_date_text);

// The whole supported range there and back, as the exhaustive test does.
void BM_round_trip_whole_range(benchmark::State &state) {
    for (auto _ : state) {
        DayNumber bad = 0;
        for (DayNumber n = DAY_NUMBER_FIRST; n <= DAY_NUMBER_LAST; ++n) {
            CalendarDate d;
            day_to_date(n, &d, DATE_FORM_RECORD);
            bad += day_number(static_cast<uint16_t>(d.month), static_cast<uint16_t>(d.day),
                              static_cast<uint16_t>(d.year)) != n;
        }
        benchmark::DoNotOptimize(bad);
    }
    state.SetItemsProcessed(state.iterations() * DAY_NUMBER_LAST);
}
BENCHMARK(BM_round_trip_whole_range)->Unit(benchmark::kMillisecond);

} // namespace

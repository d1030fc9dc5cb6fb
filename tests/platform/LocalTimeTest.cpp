/*
 * Checks the calendar conversions and clocks in kr against fixed values, against each other and
 * against the C library's own clocks. File times count 100 ns units from 1601, so one millisecond
 * is 10000 units and one day 864000000000. The conversion tests are pure arithmetic, while the
 * LocalClock tests change the process-wide TZ variable and depend on the fixture to put it back.
 * Clock comparisons allow a margin because the two readings are taken one after the other.
 */
#include "LocalTime.h"
#include "MmClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>

namespace {

using kr::FILETIME;
using kr::SYSTEMTIME;

// Leaves the day of week at 0, so a test that compares whole records has to fill in the expected
// day itself.
SYSTEMTIME date(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0, uint16_t ms = 0) {
    return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

// One moment in both forms. The day of week stands apart from st because it is an output of the
// conversion back, counted from Sunday as 0.
struct KnownDate {
    SYSTEMTIME st;
    uint64_t fileTime;
    uint16_t dayOfWeek;
};

class KnownDates : public ::testing::TestWithParam<KnownDate> {};

TEST_P(KnownDates, ConvertBothWays) {
    const KnownDate& k = GetParam();
    FILETIME ft{};
    ASSERT_TRUE(kr::SystemTimeToFileTime(&k.st, &ft));
    EXPECT_EQ(kr::FileTimeToU64(ft), k.fileTime);

    SYSTEMTIME back{};
    ASSERT_TRUE(kr::FileTimeToSystemTime(&ft, &back));
    SYSTEMTIME expected = k.st;
    expected.wDayOfWeek = k.dayOfWeek;
    // Comparing the raw bytes covers all fields at once, including the day of week that the input
    // left at 0.
    EXPECT_EQ(0, std::memcmp(&back, &expected, sizeof back))
        << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek;
}

// The values can be worked out by hand: 1970 begins 134774 days after 1601, and 134774 *
// 864000000000 = 116444736000000000. 134774 leaves 3 when divided by 7, and Monday plus 3 is
// Thursday, 4.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownDates,
    ::testing::Values(
        // The epoch itself, a Monday.
        KnownDate{date(1601, 1, 1), 0, 1},
        KnownDate{date(1601, 1, 1, 0, 0, 0, 1), 10000, 1},
        // The Unix epoch and the start of 2025, both well-known values of the scale.
        KnownDate{date(1970, 1, 1), 116444736000000000ull, 4},
        KnownDate{date(2025, 1, 1), 133801632000000000ull, 3},
        KnownDate{date(2000, 1, 1), 125911584000000000ull, 6},
        // 2000 is a leap year (divisible by 400): 29 February exists, 1 March is 60 days in.
        KnownDate{date(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
        KnownDate{date(2000, 3, 1), 125963424000000000ull, 3},
        // 2024 leap, last moment of the year.
        KnownDate{date(2024, 12, 31, 23, 59, 59, 999), 133801631999990000ull, 2},
        // The last date the conversion takes.
        KnownDate{date(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ull, 5}));

TEST(SystemTimeToFileTime, RefusesFieldsOutOfRangeAndLeavesOutputAlone) {
    const SYSTEMTIME bad[] = {
        date(0, 0, 0),              // the all-zero record the Song Grabber passes
        date(1600, 12, 31),         // before the epoch
        date(30828, 1, 1),          // past the last year
        date(2025, 0, 1),  date(2025, 13, 1), date(2025, 1, 0), date(2025, 4, 31),
        date(1900, 2, 29),          // 1900 is not a leap year (divisible by 100, not 400)
        date(2100, 2, 29),  date(2023, 2, 29),
        date(2025, 1, 1, 24), date(2025, 1, 1, 0, 60), date(2025, 1, 1, 0, 0, 60), date(2025, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        // Nonzero marker values, so that a refused conversion that still wrote zeros or a partial
        // result would be noticed.
        FILETIME ft{0x11111111, 0x22222222};
        EXPECT_FALSE(kr::SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(ft.dwLowDateTime, 0x11111111u);
        EXPECT_EQ(ft.dwHighDateTime, 0x22222222u);
    }
    // The counterpart to 1900 and 2100 above: 2400 divides by 400, so its 29 February must be
    // accepted.
    SYSTEMTIME leap2400 = date(2400, 2, 29);
    FILETIME ft{};
    EXPECT_TRUE(kr::SystemTimeToFileTime(&leap2400, &ft));
}

TEST(SystemTimeToFileTime, IgnoresTheDayOfWeekField) {
    SYSTEMTIME a = date(2025, 6, 15, 8, 30);
    SYSTEMTIME b = a;
    b.wDayOfWeek = 6;
    FILETIME fa{}, fb{};
    ASSERT_TRUE(kr::SystemTimeToFileTime(&a, &fa));
    ASSERT_TRUE(kr::SystemTimeToFileTime(&b, &fb));
    EXPECT_EQ(kr::FileTimeToU64(fa), kr::FileTimeToU64(fb));
}

TEST(FileTimeToSystemTime, RefusesValuesWithTheTopBitSet) {
    // The smallest value with bit 63 set, which as a signed 64-bit number would be negative.
    FILETIME ft = kr::U64ToFileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(kr::FileTimeToSystemTime(&ft, &st));
}

TEST(FileTimeToSystemTime, RoundTripsMillisecondValuesAcrossTheRange) {
    // The fixed seed draws the same values on each run with a given library, so a failure can be
    // repeated.
    std::mt19937_64 rng(20250101);
    std::uniform_int_distribution<uint64_t> ms(0, 0x7FFF35F4F06C58F0ull / 10000);
    for (int i = 0; i < 20000; ++i) {
        // SYSTEMTIME holds nothing finer than a millisecond. Only multiples of 10000 can survive
        // the round trip exactly, so the draw is in milliseconds and scaled up.
        const uint64_t v = ms(rng) * 10000;
        FILETIME ft = kr::U64ToFileTime(v);
        SYSTEMTIME st{};
        ASSERT_TRUE(kr::FileTimeToSystemTime(&ft, &st));
        FILETIME back{};
        ASSERT_TRUE(kr::SystemTimeToFileTime(&st, &back)) << v;
        ASSERT_EQ(kr::FileTimeToU64(back), v);
        // Consecutive days step the day of week by one.
        FILETIME next = kr::U64ToFileTime(v + 864000000000ull);
        SYSTEMTIME stNext{};
        // A draw on the last day of 30827 has its next day in 30828, past the last year, so the
        // step is checked only if the conversion succeeds. The remainder takes Saturday, 6, to
        // Sunday, 0.
        if (kr::FileTimeToSystemTime(&next, &stNext)) {
            ASSERT_EQ(stNext.wDayOfWeek, (st.wDayOfWeek + 1) % 7);
        }
    }
}

// The local calendar is converted without a zone shift, so "now" on the local scale minus "now"
// in UTC is exactly the zone's offset.
class LocalClock : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Kept apart from the text because an unset TZ and an empty one are different states to
        // restore.
        hadTz_ = tz != nullptr;
        if (tz)
            savedTz_ = tz;
    }
    // gtest runs this after a failed ASSERT as well, so a zone set by one test does not reach the
    // next. The closing tzset makes the C library take up the restored value.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static uint64_t utcNowAsFileTime() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // Shifts the Unix epoch to 1601, then adds 10000000 units per second and one unit per 100
        // ns.
        return 116444736000000000ull + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100;
    }

  private:
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(LocalClock, LocalTimeIsWallClockOfTheZoneWithoutShift) {
    struct Zone {
        const char* tz;
        int64_t offsetSeconds;
    };
    // POSIX zone strings need no time zone database; the sign is west-positive.
    for (const Zone& z : {Zone{"UTC0", 0}, Zone{"KRT-05:30", 19800}, Zone{"KRW+08", -28800}}) {
        // The variable must be set before tzset, which reads it; the conversions that follow then
        // use this zone.
        setenv("TZ", z.tz, 1);
        tzset();
        const uint64_t utc = utcNowAsFileTime();
        const uint64_t local = kr::LocalNowAsFileTime();
        // West of Greenwich local is the smaller value and the unsigned difference wraps; the cast
        // makes it negative again. For KRW+08 that is about -28800 * 10000000.
        const int64_t diff = static_cast<int64_t>(local - utc);
        // The margin of 2e7 units is two seconds, far below the offset of either shifted zone.
        EXPECT_NEAR(static_cast<double>(diff), static_cast<double>(z.offsetSeconds) * 1e7, 2e7) << z.tz;
    }
}

TEST_F(LocalClock, GetLocalTimeFillsDayOfWeekAndMilliseconds) {
    setenv("TZ", "KRT-05:30", 1);
    tzset();
    SYSTEMTIME st{};
    kr::GetLocalTime(&st);
    time_t t = time(nullptr);
    tm expected{};
    localtime_r(&t, &expected);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the plain year and
    // months from 1.
    EXPECT_EQ(st.wYear, expected.tm_year + 1900);
    EXPECT_EQ(st.wMonth, expected.tm_mon + 1);
    EXPECT_EQ(st.wDay, expected.tm_mday);
    EXPECT_EQ(st.wDayOfWeek, expected.tm_wday);
    EXPECT_EQ(st.wHour, expected.tm_hour);
    EXPECT_LT(st.wMilliseconds, 1000);
    // Milliseconds move: two readings 30 ms apart differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SYSTEMTIME later{};
    kr::GetLocalTime(&later);
    FILETIME a{}, b{};
    ASSERT_TRUE(kr::SystemTimeToFileTime(&st, &a));
    ASSERT_TRUE(kr::SystemTimeToFileTime(&later, &b));
    // Subtracting whole file times carries across a second boundary: from 990 ms to 20 ms of the
    // next second is 30 ms, where the millisecond fields alone would seem to go back.
    EXPECT_GE(kr::FileTimeToU64(b) - kr::FileTimeToU64(a), 30u * 10000u);
}

TEST(TimeGetTime, IsTheMonotonicMillisecondCountCutTo32Bits) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is formed in 64 bits and cut afterwards, so it wraps just as the tested count does,
    // about every 49.7 days.
    const uint32_t expected =
        static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    const uint32_t got = kr::timeGetTime();
    // Unsigned subtraction holds across the wrap: expected 4294967290 and got 4 differ by 10. A
    // count behind the expected one would give a huge difference and fail.
    EXPECT_LE(static_cast<uint32_t>(got - expected), 50u);

    const uint32_t start = kr::timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const uint32_t elapsed = kr::timeGetTime() - start;
    EXPECT_GE(elapsed, 120u);
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace

// Date-times: the file-time scale of the list file and the helpers of the schedule rules.
#include "ScheduleTestSupport.h"

#include <random>

namespace kr::schedules::test {
namespace {

TEST(ScheduleDateTime, FileTimeIsTheLocalWallClockInEveryZone) {
    // 1 January 2025 00:00:00 local is written as the same number wherever the machine is.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"}) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        // The number counts steps of 100 ns from 1 January 1601. From there to 1 January 2025 are
        // 154863 days of 864,000,000,000 steps each, which gives 133801632000000000. A conversion
        // through UTC would change it by the zone's offset.
        EXPECT_EQ(FileTimeText(DT(2025, 1, 1)), QStringLiteral("133801632000000000"));
        EXPECT_EQ(ParseFileTimeText(u"133801632000000000"), DT(2025, 1, 1));
    }
}

TEST(ScheduleDateTime, FileTimeRangeEnds) {
    EXPECT_EQ(FileTimeText(DT(1601, 1, 1)), QStringLiteral("0"));
    EXPECT_EQ(ParseFileTimeText(u"0"), DT(1601, 1, 1));
    // One millisecond is 10000 steps, the smallest amount that a parsed value keeps.
    EXPECT_EQ(ParseFileTimeText(u"10000"), DT(1601, 1, 1, 0, 0, 0, 1));
    EXPECT_EQ(ParseFileTimeText(u"9999"), DT(1601, 1, 1)); // below a millisecond is dropped
    EXPECT_EQ(ParseFileTimeText(FileTimeText(DT(9999, 12, 31, 23, 59, 59, 999))),
              DT(9999, 12, 31, 23, 59, 59, 999));
    // Not file-time values: signs, blanks, letters, empty, past the year 9999, past 64 bits.
    for (const char16_t* bad : {u"", u"-1", u"+5", u" 5", u"5 ", u"12a", u"2650467744000000000",
                                u"18446744073709551616", u"99999999999999999999"})
        EXPECT_FALSE(ParseFileTimeText(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    // A moment before 1601 would need a negative count, which the parser refuses as well, so the
    // writer returns empty text. NaN is treated the same way.
    EXPECT_TRUE(FileTimeText(DT(1601, 1, 1) - 1.0).isEmpty());
    EXPECT_TRUE(FileTimeText(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

// Exact equality of doubles is intended. Near the year 9999 neighbouring doubles are about 40
// microseconds apart, so each millisecond has a value of its own, and every path has to arrive at
// the same one.
TEST(ScheduleDateTime, FileTimeRoundTripsEveryMillisecond) {
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    const auto first = ToMilliseconds(DT(1601, 1, 1)).value();
    const auto last = ToMilliseconds(DT(9999, 12, 31, 23, 59, 59, 999)).value();
    std::uniform_int_distribution<std::int64_t> pick(first, last);
    for (int i = 0; i < 20000; ++i) {
        const TDateTime dt = FromMilliseconds(pick(random));
        const auto parts = DecodeDateTime(dt).value();
        ASSERT_EQ(EncodeDateTime(parts), dt);
        ASSERT_EQ(ParseFileTimeText(FileTimeText(dt)), dt);
    }
}

TEST(ScheduleDateTime, EncodeRefusesImpossibleDates) {
    EXPECT_FALSE(EncodeDateTime({2025, 2, 29, 0, 0, 0, 0}));
    EXPECT_TRUE(EncodeDateTime({2024, 2, 29, 0, 0, 0, 0}));
    // A century year is a leap year only when 400 divides it: 1900 is not, 2000 is.
    EXPECT_FALSE(EncodeDateTime({1900, 2, 29, 0, 0, 0, 0}));
    EXPECT_TRUE(EncodeDateTime({2000, 2, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(EncodeDateTime({2025, 4, 31, 0, 0, 0, 0}));
    // Hour 24 is refused and not carried over into the next day.
    EXPECT_FALSE(EncodeDateTime({2025, 1, 1, 24, 0, 0, 0}));
    EXPECT_FALSE(EncodeDateTime({10000, 1, 1, 0, 0, 0, 0}));
}

TEST(ScheduleDateTime, DayCountsMatchTheCalendar) {
    // Day 0 is 30 December 1899, and the fraction is the part of the day gone by, so 06:00 adds
    // 0.25.
    EXPECT_EQ(DT(1899, 12, 30), 0.0);
    EXPECT_EQ(DT(2025, 1, 1, 6), 45658.25);
    // Week days count from 1 for Sunday to 7 for Saturday, unlike the week-day mask, whose bit 0
    // is Sunday.
    EXPECT_EQ(DayOfWeek(DayNumber(DT(2025, 3, 5))), 4); // a Wednesday
    EXPECT_EQ(DayOfWeek(DayNumber(DT(1899, 12, 30))), 7);
    EXPECT_EQ(DayOfWeek(DayNumber(DT(1601, 1, 1))), 2); // a Monday
    EXPECT_EQ(DayOfMonth(DayNumber(DT(2024, 2, 29, 23, 59))), 29);
    // Floor-based days: a time on a day before 1899 still belongs to that day.
    EXPECT_EQ(DayNumber(DT(1800, 6, 1, 18)), DayNumber(DT(1800, 6, 1)));
    // Days before 1899 have negative numbers, but the time is still added forwards: day -100 at
    // 18:00 is -99.25. Cutting that towards zero would give day -99, whereas the floor gives -100.
    EXPECT_EQ(DecodeDateTime(DT(1800, 6, 1) + TimeOf(DT(2025, 1, 1, 18, 30)))->hour, 18);
}

TEST(ScheduleDateTime, LocalTimeFromAMomentFollowsTheZone) {
    // 1 July 2025 10:00:00.250 UTC.
    const std::int64_t moment = 1751364000250;
    // In July Berlin is two hours ahead of UTC and New York four behind, so the cases need the
    // summer offset and not the standard one. The 250 ms must come through unchanged.
    const struct {
        const char* zone;
        TDateTime local;
    } cases[] = {
        {"UTC", DT(2025, 7, 1, 10, 0, 0, 250)},
        {"Europe/Berlin", DT(2025, 7, 1, 12, 0, 0, 250)},
        {"America/New_York", DT(2025, 7, 1, 6, 0, 0, 250)},
    };
    for (const auto& c : cases) {
        ScopedTimeZone tz(c.zone);
        EXPECT_EQ(LocalDateTimeFromEpochMs(moment), c.local) << c.zone;
    }
}

TEST(ScheduleDateTime, Helpers) {
    const TDateTime t = DT(2025, 3, 5, 6, 30, 15, 789);
    // A time alone is a date-time on day 0, so the expected value is written with the date 30
    // December 1899.
    EXPECT_EQ(TimeOf(t), DT(1899, 12, 30, 6, 30, 15, 789));
    EXPECT_EQ(DateOf(t), DT(2025, 3, 5));
    // The milliseconds are cut off, not rounded: 789 ms would otherwise turn 15 seconds into 16.
    EXPECT_EQ(DropMilliseconds(t), DT(2025, 3, 5, 6, 30, 15));
    EXPECT_EQ(AddTimeUnits(t, TimeUnit::Hours, 18), DT(2025, 3, 6, 0, 30, 15, 789));
    EXPECT_EQ(AddTimeUnits(t, TimeUnit::Minutes, -31), DT(2025, 3, 5, 5, 59, 15, 789));
    EXPECT_EQ(AddTimeUnits(t, TimeUnit::Seconds, 45), DT(2025, 3, 5, 6, 31, 0, 789));
    // 789 + 211 makes exactly 1000 ms, which has to carry into the seconds and leave no remainder.
    EXPECT_EQ(AddTimeUnits(t, TimeUnit::Milliseconds, 211), DT(2025, 3, 5, 6, 30, 16));
    EXPECT_EQ(SubTimeUnits(DT(2025, 3, 1), TimeUnit::Milliseconds, 1), DT(2025, 2, 28, 23, 59, 59, 999));
    EXPECT_EQ(AddTimeUnits(t, TimeUnit::Hours, 0), t);

    // The result is the first argument minus the second, so it is negative when the first is
    // earlier.
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 6, 6, 30), DT(2025, 3, 5, 6, 30)), 86400);
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 5), DT(2025, 3, 5, 0, 0, 1)), -1);
    // Halves go to the even neighbour.
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 5, 0, 0, 0, 500), DT(2025, 3, 5)), 0);
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 5, 0, 0, 1, 500), DT(2025, 3, 5)), 2);
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 5, 0, 0, 1, 499), DT(2025, 3, 5)), 1);

    EXPECT_EQ(FormatElapsed(0), QStringLiteral("000:00:00"));
    EXPECT_EQ(FormatElapsed(60'000), QStringLiteral("000:01:00"));
    // 3,723,999 ms is 1 hour, 2 minutes, 3 seconds and 999 ms; the rest is dropped and not rounded
    // up.
    EXPECT_EQ(FormatElapsed(3'723'999), QStringLiteral("001:02:03"));
    // Three digits are the least for the hours, not a limit, so a longer time widens the text
    // instead of losing digits.
    EXPECT_EQ(FormatElapsed(1000LL * 3600 * 1234 + 5000), QStringLiteral("1234:00:05"));
    EXPECT_EQ(FormatElapsed(3'723'000, false), QStringLiteral("0010203"));

    EXPECT_EQ(PadLeftZeros(QStringLiteral("7"), 3), QStringLiteral("007"));
    EXPECT_EQ(PadLeftZeros(QStringLiteral("1234"), 3), QStringLiteral("1234"));
    // Empty text passes, so a caller that needs a number has to check for emptiness itself.
    EXPECT_TRUE(IsAllDigits(u""));
    EXPECT_TRUE(IsAllDigits(u"0123456789"));
    EXPECT_FALSE(IsAllDigits(u"12 3"));
    EXPECT_FALSE(IsAllDigits(u"\u0661")); // an Arabic-Indic one is not 0 to 9
    EXPECT_EQ(AllWeekDays(), 127);
    // Each name is followed by a blank, the last one too. The mask 2 | 16 has the bits of Monday
    // and Thursday.
    EXPECT_EQ(WeekDayNames(2 | 16), QStringLiteral("Monday Thrusday "));
    EXPECT_EQ(WeekDayNames(127), QStringLiteral("Sunday Monday Tuesday Wednesday Thrusday Friday Saturday "));
    EXPECT_EQ(WeekDayNames(0), QString());
}

} // namespace
} // namespace kr::schedules::test

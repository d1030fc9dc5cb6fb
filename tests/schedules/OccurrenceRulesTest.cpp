// When items record: today's occurrence, the next start, the duration rules, and occurrences
// around daylight-saving changes.
#include "OccurrenceRules.h"
#include "ScheduleTestSupport.h"

namespace kr::schedules::test {
namespace {

// The few fields the rules of time depend on; LineOf fills in the rest. Tables below initialise it
// by position, so the order of the members matters. The default weekDays of 127 sets all seven day
// bits.
struct Item {
    const char* frequency;
    TDateTime start;
    TDateTime stop;
    TDateTime frequencyStop;
    int weekDays = 127;
};

// Starts from the shared MorningShow record and replaces only the fields under test, then turns it
// into a line, so the rules are exercised on text as they receive it. The frequency is passed on
// unchecked, which lets the tables use unknown names and other letter cases.
QString LineOf(const Item& item) {
    TScheduleRecord r = MorningShow();
    r.Frequency = QLatin1String(item.frequency);
    r.StartDateTime = item.start;
    r.StopDateTime = item.stop;
    r.FrequencyStopDate = item.frequencyStop;
    r.WeekDays = item.weekDays;
    return NewItemLine(r);
}

// Bit 0 is Sunday, so Monday is bit 1 (2) and Thursday bit 4 (16); together they give the mask 18.
constexpr int kMonday = 1 << 1, kThursday = 1 << 4;

TEST(OccurrenceToday, FollowsTheFrequencyRules) {
    // 5 March 2025 is a Wednesday.
    const Item daily{"Daily", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 4, 5)};
    // The stop falls on the day after the start, and that distance must move with the occurrence:
    // on 7 March it runs from 23:00 to 01:00 on 8 March.
    const Item midnight{"Daily", DT(2025, 3, 5, 23), DT(2025, 3, 6, 1), DT(2025, 4, 5)};
    // 26 March 2025 is a Wednesday. The table expects Wednesday 19 March to be due as well, so a
    // weekly item goes by its week day and is not held back by its start date, unlike a daily one.
    const Item weekly{"Weekly", DT(2025, 3, 26, 6, 30), DT(2025, 3, 26, 8), DT(2025, 4, 9)};
    // A month without a 31st has no occurrence at all; the date is not moved to the month's last
    // day.
    const Item monthly31{"Monthly", DT(2025, 1, 31, 20), DT(2025, 1, 31, 21), DT(2026, 1, 1)};
    // Only the day number 29 counts after the first start, so a common year skips February but
    // still has an occurrence on 29 March.
    const Item leapDay{"Monthly", DT(2024, 2, 29, 12), DT(2024, 2, 29, 13), DT(2028, 12, 31)};
    const Item weekDays{"Week Days", DT(2025, 3, 5, 18), DT(2025, 3, 5, 19), DT(2025, 3, 31),
                        kMonday | kThursday};
    // With no day bit set there is nothing to match, so the item is not due even on a Monday
    // inside its period.
    const Item noDays{"Week Days", DT(2025, 3, 5, 18), DT(2025, 3, 5, 19), DT(2025, 3, 31), 0};
    const Item once{"One Time Only", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 4, 5)};
    const Item unknown{"Hourly", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 4, 5)};
    const Item lowerCase{"daily", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 4, 5)};

    const struct {
        const char* what;
        // The rows refer to the Item objects above and hold no copies, so those objects must stay
        // alive as long as the table.
        const Item& item;
        TDateTime now;
        bool due;
        // Rows that are not due leave both times at 0; the loop below does not compare them.
        TDateTime start = 0;
        TDateTime stop = 0;
    } cases[] = {
        {"daily before its first day", daily, DT(2025, 3, 4, 6), false},
        {"daily on its first day", daily, DT(2025, 3, 5, 6), true, DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8)},
        {"daily at its start time", daily, DT(2025, 3, 10, 6, 30), true, DT(2025, 3, 10, 6, 30),
         DT(2025, 3, 10, 8)},
        {"daily a millisecond late", daily, DT(2025, 3, 10, 6, 30, 0, 1), false},
        {"daily on the frequency stop date", daily, DT(2025, 4, 5), true, DT(2025, 4, 5, 6, 30),
         DT(2025, 4, 5, 8)},
        {"daily after the frequency stop date", daily, DT(2025, 4, 6), false},
        {"across midnight", midnight, DT(2025, 3, 7, 22), true, DT(2025, 3, 7, 23), DT(2025, 3, 8, 1)},
        {"across a month end", midnight, DT(2025, 3, 31, 22), true, DT(2025, 3, 31, 23), DT(2025, 4, 1, 1)},
        {"weekly before its first week", weekly, DT(2025, 3, 19, 5), true, DT(2025, 3, 19, 6, 30),
         DT(2025, 3, 19, 8)},
        {"weekly on another week day", weekly, DT(2025, 3, 27, 5), false},
        {"weekly on its last week", weekly, DT(2025, 4, 9, 5), true, DT(2025, 4, 9, 6, 30),
         DT(2025, 4, 9, 8)},
        {"weekly after its frequency stop", weekly, DT(2025, 4, 16, 5), false},
        {"31st in a 30-day month", monthly31, DT(2025, 4, 30, 12), false},
        {"31st in February", monthly31, DT(2025, 2, 28, 12), false},
        {"31st in a 31-day month", monthly31, DT(2025, 5, 31, 12), true, DT(2025, 5, 31, 20),
         DT(2025, 5, 31, 21)},
        {"29 February in a common year", leapDay, DT(2025, 2, 28, 8), false},
        {"29th of a later month", leapDay, DT(2025, 3, 29, 8), true, DT(2025, 3, 29, 12),
         DT(2025, 3, 29, 13)},
        {"29 February of the next leap year", leapDay, DT(2028, 2, 29, 8), true, DT(2028, 2, 29, 12),
         DT(2028, 2, 29, 13)},
        {"week days: a Monday", weekDays, DT(2025, 3, 10, 9), true, DT(2025, 3, 10, 18), DT(2025, 3, 10, 19)},
        {"week days: a Tuesday", weekDays, DT(2025, 3, 11, 9), false},
        {"week days: a Thursday before the first start", weekDays, DT(2025, 2, 27, 9), true,
         DT(2025, 2, 27, 18), DT(2025, 2, 27, 19)},
        {"week days: empty set", noDays, DT(2025, 3, 10, 9), false},
        {"one-time items are not periodic", once, DT(2025, 3, 5, 6), false},
        {"unknown frequency", unknown, DT(2025, 3, 5, 6), false},
        {"frequency in other letter case", lowerCase, DT(2025, 3, 6, 6), true, DT(2025, 3, 6, 6, 30),
         DT(2025, 3, 6, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Occurrence o = OccurrenceToday(LineOf(c.item), c.now);
        EXPECT_EQ(o.due, c.due);
        if (c.due) {
            EXPECT_EQ(o.start, c.start);
            EXPECT_EQ(o.stop, c.stop);
        }
    }
}

TEST(OccurrenceToday, UnreadableTimesAreNeverDue) {
    // The frequency is valid, so the unreadable start is what keeps the item from being due.
    // NextStart reports the lack of any start as 0.0, and callers have to test for that value
    // before using it as a date.
    const QString line = LineWith(MorningShow(), {{Field::Frequency, "Daily"}, {Field::Start, "soon"}});
    EXPECT_FALSE(OccurrenceToday(line, DT(2025, 3, 5)).due);
    EXPECT_EQ(NextStart(line, DT(2025, 3, 5)), 0.0);
    EXPECT_FALSE(OccurrenceToday(QString(), DT(2025, 3, 5)).due);
}

// The result lies strictly after now: at exactly 06:30 a daily item moves on to the next day,
// although OccurrenceToday still calls it due at that moment. A result of 0.0 means that no start
// is left.
TEST(NextStart, FindsTheFirstStartAfterNow) {
    const Item daily{"Daily", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 4, 5)};
    // The frequency stop is the last date the calendar can hold. At 21:00 on that day the 20:00
    // start has passed and the next month would be in the year 10000, so the search has to end
    // with 0.0.
    const Item monthly31{"Monthly", DT(2025, 1, 31, 20), DT(2025, 1, 31, 21), DT(9999, 12, 31)};
    // The frequency stop of Monday 31 March is itself still allowed: from Friday 28 March the next
    // start is the 31st at 18:00, and an hour after that start there is none.
    const Item weekDays{"Week Days", DT(2025, 3, 5, 18), DT(2025, 3, 5, 19), DT(2025, 3, 31),
                        kMonday | kThursday};
    // The empty day set is paired with a stop date in 9999, so the search cannot lean on an early
    // stop date to come to an end.
    const Item noDays{"Week Days", DT(2025, 3, 5, 18), DT(2025, 3, 5, 19), DT(9999, 12, 31), 0};
    const Item weekly{"Weekly", DT(2025, 3, 26, 6, 30), DT(2025, 3, 26, 8), DT(2025, 4, 9)};
    // The frequency stop of 1 March lies before the start on 5 March, yet the start is expected: a
    // one-time item does not look at its frequency stop.
    const Item once{"One Time Only", DT(2025, 3, 5, 6, 30), DT(2025, 3, 5, 8), DT(2025, 3, 1)};
    const struct {
        const char* what;
        const Item& item;
        TDateTime now;
        TDateTime expected;
    } cases[] = {
        {"daily before its first day", daily, DT(2025, 3, 1, 12), DT(2025, 3, 5, 6, 30)},
        {"daily before today's start", daily, DT(2025, 3, 10, 6, 29, 59), DT(2025, 3, 10, 6, 30)},
        {"daily at today's start", daily, DT(2025, 3, 10, 6, 30), DT(2025, 3, 11, 6, 30)},
        {"daily on its last day after the start", daily, DT(2025, 4, 5, 7), 0.0},
        {"monthly 31st from April", monthly31, DT(2025, 4, 1), DT(2025, 5, 31, 20)},
        {"monthly 31st at the end of the calendar", monthly31, DT(9999, 12, 31, 21), 0.0},
        {"week days from a Friday", weekDays, DT(2025, 3, 14, 12), DT(2025, 3, 17, 18)},
        {"week days on the last day", weekDays, DT(2025, 3, 28, 12), DT(2025, 3, 31, 18)},
        {"week days past the frequency stop", weekDays, DT(2025, 3, 31, 19), 0.0},
        {"week days with no day", noDays, DT(2025, 3, 14, 12), 0.0},
        {"weekly before its first week", weekly, DT(2025, 3, 13, 12), DT(2025, 3, 19, 6, 30)},
        {"one-time item", once, DT(2025, 3, 1), DT(2025, 3, 5, 6, 30)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextStart(LineOf(c.item), c.now), c.expected) << c.what;
}

// A daily recording must be shorter than 24 hours and a weekly one shorter than 168, or it would
// run into its own next start. Reaching the limit exactly is already refused, with 30 for daily
// and 58 for weekly; 0 means accepted.
TEST(DurationCheck, DailyAndWeeklyLimits) {
    const struct {
        const char* what;
        const char* frequency;
        TDateTime start;
        TDateTime stop;
        int code;
    } cases[] = {
        {"daily 23:00 to 00:59", "Daily", DT(2025, 3, 5, 23), DT(2025, 3, 6, 0, 59), 0},
        {"daily 23:00 to 23:00", "Daily", DT(2025, 3, 5, 23), DT(2025, 3, 6, 23), 30},
        {"daily 22:30 to 22:29", "Daily", DT(2025, 3, 5, 22, 30), DT(2025, 3, 6, 22, 29, 59), 0},
        {"daily 22:30 to 22:30", "Daily", DT(2025, 3, 5, 22, 30), DT(2025, 3, 6, 22, 30), 30},
        {"daily 00:00 to 00:00", "Daily", DT(2025, 3, 5), DT(2025, 3, 6), 30},
        {"daily 00:00 to 23:59", "Daily", DT(2025, 3, 5), DT(2025, 3, 6, 23, 59), 30},
        {"daily 01:00 to 00:59", "Daily", DT(2025, 3, 5, 1), DT(2025, 3, 6, 0, 59), 0},
        {"daily over two days", "Daily", DT(2025, 3, 5, 23), DT(2025, 3, 7, 0, 1), 30},
        {"daily in other letter case", "DAILY", DT(2025, 3, 5, 23), DT(2025, 3, 6, 23), 30},
        {"weekly of exactly 168 hours", "Weekly", DT(2025, 3, 5, 10), DT(2025, 3, 12, 10), 58},
        {"weekly of 167:59", "Weekly", DT(2025, 3, 5, 10), DT(2025, 3, 12, 9, 59), 0},
        {"weekly over eight days", "Weekly", DT(2025, 3, 5, 23), DT(2025, 3, 13, 1), 58},
        {"monthly has no such limit", "Monthly", DT(2025, 3, 5, 10), DT(2025, 3, 20, 10), 0},
        {"week days have no such limit", "Week Days", DT(2025, 3, 5, 10), DT(2025, 3, 20, 10), 0},
    };
    // Times and dates go in separately, and the stop date comes before the start date. Swapping
    // the last two arguments would still compile, as both are date-times.
    for (const auto& c : cases)
        EXPECT_EQ(DurationCheck(QString::fromLatin1(c.frequency), TimeOf(c.start), TimeOf(c.stop),
                                DateOf(c.stop), DateOf(c.start)),
                  c.code)
            << c.what;
    // From 1 January to 11 February are 41 days, or 984 hours, and 16:00 brings that to 1000. One
    // second less gives 999, so a started hour is not counted.
    EXPECT_EQ(DurationHours(DT(2025, 1, 1), DT(2025, 2, 11, 15, 59, 59)), 999);
    EXPECT_EQ(DurationHours(DT(2025, 1, 1), DT(2025, 2, 11, 16)), 1000);
}

// Around a daylight-saving change the wall clock jumps; a periodic item still starts and stops at
// its wall-clock times, so the real time between two starts is 23 or 25 hours.
TEST(OccurrenceToday, KeepsWallClockTimesAcrossDaylightSavingChanges) {
    const struct {
        const char* zone;
        int year, month, day; // the day the clocks change
        int realHoursFromPreviousStart;
    } changes[] = {
        {"Europe/Berlin", 2025, 3, 30, 23},
        {"Europe/Berlin", 2025, 10, 26, 25},
        {"America/New_York", 2025, 3, 9, 23},
        {"America/New_York", 2025, 11, 2, 25},
    };
    const struct {
        // One item stays within a day and one crosses midnight. Both start well away from the hour
        // that is skipped or repeated at night, so each wall-clock start exists exactly once on
        // the day of the change.
        int startHour, startMinute, stopHour, stopMinute;
        bool stopsNextDay;
    } items[] = {{7, 0, 9, 30, false}, {23, 0, 1, 0, true}};

    for (const auto& change : changes) {
        // The zone holds until the end of this loop pass, and the conversions between local and
        // real time below depend on it. The check that follows uses the 181 days from 15 January
        // to 15 July: with no clock change the sum is 0, while in Berlin July's noon comes an hour
        // earlier in real time and leaves 3,600,000 ms.
        ScopedTimeZone tz(change.zone);
        // The zone must really be in force, or the test proves nothing.
        ASSERT_NE(
            EpochMsOfLocal(2025, 1, 15, 12, 0) - EpochMsOfLocal(2025, 7, 15, 12, 0) + 181LL * 86'400'000, 0)
            << change.zone;
        const TDateTime changeDay = DT(change.year, change.month, change.day);
        for (const auto& it : items) {
            SCOPED_TRACE(std::string(change.zone) + " " + std::to_string(change.month) + "/" +
                         std::to_string(change.day) + " start " + std::to_string(it.startHour));
            // The item runs for seven days with the change in the middle: three days before, the
            // day itself and three after. The last one is the frequency stop date, which still
            // counts.
            const TDateTime firstDay = changeDay - 3;
            // The year 2000 date is only a carrier, as TimeOf keeps nothing but the fraction of
            // the day. Adding it to a whole day number gives the wall-clock time on that day.
            const Item item{"Daily", firstDay + TimeOf(DT(2000, 1, 1, it.startHour, it.startMinute)),
                            firstDay + (it.stopsNextDay ? 1 : 0) +
                                TimeOf(DT(2000, 1, 1, it.stopHour, it.stopMinute)),
                            changeDay + 3};
            const QString line = LineOf(item);

            // Walk the real clock in 20-second steps over the week, as the scheduler's timer
            // would see it, and note each moment that lies within 400 ms of a due start.
            const DateTimeParts first = *DecodeDateTime(firstDay);
            const DateTimeParts end = *DecodeDateTime(firstDay + 7);
            // Both ends are local midnights turned into real time, with the end excluded. The span
            // is therefore 167 real hours in spring and 169 in autumn, not a fixed 168.
            const std::int64_t from = EpochMsOfLocal(first.year, first.month, first.day, 0, 0);
            const std::int64_t to = EpochMsOfLocal(end.year, end.month, end.day, 0, 0);
            std::vector<std::pair<std::int64_t, Occurrence>> starts;
            // Counting from local midnight, 07:00 and 23:00 are whole multiples of 20 seconds, and
            // an hour's shift keeps that true. One step therefore hits each start exactly, and its
            // neighbours, 20 seconds off, are outside the 400 ms window, so no start is noted
            // twice.
            for (std::int64_t moment = from; moment < to; moment += 20'000) {
                const TDateTime now = *LocalDateTimeFromEpochMs(moment);
                const Occurrence o = OccurrenceToday(line, now);
                if (o.due && std::llabs(MsOfDay(now) - MsOfDay(o.start)) <= 400)
                    starts.emplace_back(moment, o);
            }

            // The loop below takes the index as the number of days since firstDay, which holds
            // only if each day gave exactly one start. An ASSERT stops here before a missing or
            // doubled start could shift all later comparisons.
            ASSERT_EQ(starts.size(), 7u);
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const Occurrence& o = starts[i].second;
                const TDateTime day = firstDay + static_cast<double>(i);
                EXPECT_EQ(o.start, day + TimeOf(item.start));
                EXPECT_EQ(o.stop, day + (it.stopsNextDay ? 1 : 0) + TimeOf(item.stop));
                // The first start has no earlier one to measure from.
                if (i == 0)
                    continue;
                // This difference is in real time, while the checks above are on the wall clock.
                // Around 30 March in Berlin the starts are 23 hours apart, although both read
                // 07:00.
                const std::int64_t realHours = (starts[i].first - starts[i - 1].first) / 3'600'000;
                // Both days are whole numbers held in doubles, so comparing them for equality is
                // exact.
                EXPECT_EQ(realHours, day == changeDay ? change.realHoursFromPreviousStart : 24);
            }
        }
    }
}

} // namespace
} // namespace kr::schedules::test

/*
 * Works out when a schedule line records and whether its length is allowed. TimingOf turns the
 * line's text into day numbers and milliseconds of the day, and OccurrenceToday and NextStart
 * apply the frequency to those. Keeping day and time of day apart lets an occurrence move to
 * another date by whole days. DurationCheck is independent of this path and takes its values
 * directly.
 */
#include "OccurrenceRules.h"

#include "ScheduleLine.h"
#include "ScheduleMessageSink.h"

#include <algorithm>

namespace kr::schedules {

namespace {

// Every day of the month recurs within 62 days (31 January to 31 March is the longest gap).
constexpr std::int64_t kMonthlySearchDays = 62;

bool IsStartDay(const ItemTiming& timing, std::int64_t day) {
    switch (timing.frequency) {
    case Frequency::Daily:
        return day >= timing.startDay;
    case Frequency::Weekly:
        return DayOfWeek(day) == DayOfWeek(timing.startDay);
    case Frequency::Monthly:
        return DayOfMonth(day) == DayOfMonth(timing.startDay);
    case Frequency::WeekDays:
        // DayOfWeek counts from 1 for Sunday, hence the shift by one less. A mask of 34 has bits 1
        // and 5 set and so selects Monday and Friday.
        return (timing.weekDays & (1 << (DayOfWeek(day) - 1))) != 0;
    case Frequency::OneTimeOnly:
    case Frequency::Unknown:
        break;
    }
    return false;
}

TDateTime At(std::int64_t day, std::int64_t msOfDay) {
    return FromMilliseconds(day * kMsPerDay + msOfDay);
}

// The first start day on or after `from` (not bounded by the frequency stop date).
std::optional<std::int64_t> FirstStartDayFrom(const ItemTiming& timing, std::int64_t from) {
    if (timing.frequency == Frequency::Daily)
        return std::max(from, timing.startDay);
    // A week-day mask of 0 or an unknown frequency matches no day, so the bounded search ends
    // empty instead of running on. For day 31, a search from 1 February in a common year succeeds
    // after 58 days, on 31 March.
    for (std::int64_t day = from; day <= from + kMonthlySearchDays; ++day)
        if (IsStartDay(timing, day))
            return day;
    return std::nullopt;
}

} // namespace

std::optional<ItemTiming> TimingOf(QStringView line) {
    const auto fields = ScheduleFieldViews(line);
    // Field numbers start at 1, while the array starts at 0.
    auto field = [&fields](int n) { return fields[static_cast<std::size_t>(n - 1)]; };
    const auto start = ParseFileTimeText(field(Field::Start));
    const auto stop = ParseFileTimeText(field(Field::Stop));
    const auto frequencyStop = ParseFileTimeText(field(Field::FrequencyStop));
    if (!start || !stop || !frequencyStop)
        return std::nullopt;
    ItemTiming timing;
    timing.frequency = FrequencyOf(field(Field::Frequency));
    timing.startDay = DayNumber(*start);
    timing.startMs = MsOfDay(*start);
    timing.stopDay = DayNumber(*stop);
    timing.stopMs = MsOfDay(*stop);
    timing.frequencyStopDay = DayNumber(*frequencyStop);
    // Unreadable week days become 0, which matches no day, rather than making the whole line
    // invalid.
    timing.weekDays = ParseIntField(field(Field::WeekDays)).value_or(0);
    return timing;
}

Occurrence OccurrenceToday(QStringView line, TDateTime now) {
    const auto timing = TimingOf(line);
    if (!timing)
        return {};
    const std::int64_t today = DayNumber(now);
    // A start at exactly `now` is still due, and the frequency stop date itself still counts.
    if (!IsStartDay(*timing, today) || MsOfDay(now) > timing->startMs || today > timing->frequencyStopDay)
        return {};
    // The stop keeps its distance in days from the first start: first days 100 and 101 make an
    // occurrence on day 200 stop on day 201.
    return {true, At(today, timing->startMs), At(today + timing->stopDay - timing->startDay, timing->stopMs)};
}

TDateTime NextStart(QStringView line, TDateTime now) {
    const auto timing = TimingOf(line);
    if (!timing)
        return 0;
    // Returned even when it already lies in the past, so callers have to compare it with `now`
    // themselves.
    if (timing->frequency == Frequency::OneTimeOnly)
        return At(timing->startDay, timing->startMs);
    const std::int64_t today = DayNumber(now);
    // At exactly the start time the search moves on to tomorrow, whereas OccurrenceToday still
    // reports today's start as due.
    const std::int64_t from = MsOfDay(now) < timing->startMs ? today : today + 1;
    const auto day = FirstStartDayFrom(*timing, from);
    if (!day || *day > timing->frequencyStopDay)
        return 0;
    return At(*day, timing->startMs);
}

std::int64_t DurationHours(TDateTime start, TDateTime stop) {
    // The division drops the remainder: 90 minutes count as 1 hour.
    return SecondsBetween(stop, start) / 3600;
}

int DurationCheck(QStringView frequency, TDateTime startTime, TDateTime stopTime, TDateTime stopDate,
                  TDateTime startDate) {
    const std::int64_t startDay = DayNumber(startDate);
    const std::int64_t stopDay = DayNumber(stopDate);
    const std::int64_t startMs = MsOfDay(startTime);
    const std::int64_t stopMs = MsOfDay(stopTime);
    switch (FrequencyOf(frequency)) {
    case Frequency::Daily: {
        if (stopDay - startDay > 1)
            return kMsgDailyTooLong;
        if (stopDay == startDay + 1) {
            // Whole hours and minutes across midnight; seconds do not count.
            const std::int64_t sh = startMs / 3'600'000, sm = startMs / 60'000 % 60;
            const std::int64_t eh = stopMs / 3'600'000, em = stopMs / 60'000 % 60;
            // From 10:30 to 10:15 the next day this gives 13 + 10 + 45 / 60 = 23, which passes; to
            // 10:30 it gives 13 + 10 + 60 / 60 = 24, which is too long.
            const std::int64_t hours = sm > 0 ? (23 - sh) + eh + ((60 - sm) + em) / 60 : (24 - sh) + eh;
            if (hours > 23)
                return kMsgDailyTooLong;
        }
        return 0;
    }
    case Frequency::Weekly:
        // Seven days apart is allowed only with an earlier time of day, since a full 168 hours
        // already fails.
        if (stopDay - startDay > 7 || DurationHours(At(startDay, startMs), At(stopDay, stopMs)) >= 168)
            return kMsgWeeklyTooLong;
        return 0;
    default:
        return 0;
    }
}

} // namespace kr::schedules

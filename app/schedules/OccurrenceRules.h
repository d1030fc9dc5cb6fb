#pragma once
// When a schedule item records: its start days, each occurrence's start and stop, and the limits
// on how long an item may run. All date-times are local wall-clock times, so an occurrence keeps
// its wall-clock start and stop across daylight-saving changes.
#include "ScheduleDateTime.h"
#include "ScheduleRecord.h"

#include <QStringView>

#include <cstdint>
#include <optional>

namespace kr::schedules {

// The timing fields of a line: first start S, first stop E, frequency stop date F, week days W.
struct ItemTiming {
    Frequency frequency = Frequency::Unknown;
    std::int64_t startDay = 0; // Sd
    std::int64_t startMs = 0;  // St, milliseconds of the day
    std::int64_t stopDay = 0;  // Ed
    std::int64_t stopMs = 0;   // Et
    std::int64_t frequencyStopDay = 0;
    int weekDays = 0; // bit 0 Sunday ... bit 6 Saturday
};
// Empty when field 4, 5 or 6 is not a file-time value.
std::optional<ItemTiming> TimingOf(QStringView line);

struct Occurrence {
    bool due = false;
    TDateTime start = 0;
    TDateTime stop = 0;
};

// Today's occurrence of a periodic line at `now`: due when today is a start day, today's start
// time has not passed and today is not after the frequency stop date.
Occurrence OccurrenceToday(QStringView line, TDateTime now);
// The next start after `now` of a periodic line, 0 when none is left; a one-time item's start.
TDateTime NextStart(QStringView line, TDateTime now);

// Whole hours of the rounded number of seconds from start to stop.
std::int64_t DurationHours(TDateTime start, TDateTime stop);
// The daily (code 30) and weekly (code 58) duration rules; 0 when they pass.
int DurationCheck(QStringView frequency, TDateTime startTime, TDateTime stopTime, TDateTime stopDate,
                  TDateTime startDate);

} // namespace kr::schedules

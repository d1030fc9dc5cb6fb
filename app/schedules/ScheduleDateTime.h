#pragma once
// Date-times of the schedules: local wall-clock time as a day count.
//
// A TDateTime counts days since 30 December 1899 with the time of day as the fraction, in local
// time and without any zone: 45658.25 is 1 January 2025 06:00 wherever the machine is. Date parts
// are floor-based, so adding a time of day to a date is plain addition also before 1899.
// The schedule list file stores the same wall-clock values as 100-ns counts since 1 January 1601
// (the file-time scale), again without a zone shift.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace kr::schedules {

using TDateTime = double;

inline constexpr std::int64_t kMsPerDay = 86'400'000;

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Whole milliseconds since 30 December 1899, rounded to the nearest millisecond; empty for values
// outside the years 1601 to 9999 (the range both scales can hold) and for NaN or infinity.
std::optional<std::int64_t> ToMilliseconds(TDateTime dt);
TDateTime FromMilliseconds(std::int64_t ms);

std::optional<DateTimeParts> DecodeDateTime(TDateTime dt);
// Empty when a part is out of its range (month 1-12, day within the month, year 1601-9999, ...).
std::optional<TDateTime> EncodeDateTime(const DateTimeParts& parts);

// The file-time scale of the schedule list file, from and to the broken-down local time.
std::optional<std::uint64_t> DateTimeToFileTime(TDateTime dt);
std::optional<TDateTime> FileTimeToDateTime(std::uint64_t fileTime);
// A file-time field as written ("133801632000000000"); empty text for an unconvertible value.
QString FileTimeText(TDateTime dt);
// Reads a file-time field: decimal digits only; empty for anything else or out of range.
std::optional<TDateTime> ParseFileTimeText(QStringView text);

// The machine's local wall-clock time now, and at a given moment (ms since the Unix epoch).
TDateTime NowLocal();
std::optional<TDateTime> LocalDateTimeFromEpochMs(std::int64_t epochMs);

// Day numbers (the whole-day part) and their calendar.
std::int64_t DayNumber(TDateTime dt);
int DayOfWeek(std::int64_t dayNumber); // 1 Sunday ... 7 Saturday
int DayOfMonth(std::int64_t dayNumber);
std::int64_t MsOfDay(TDateTime dt);

// The helpers of the schedule rules.
TDateTime TimeOf(TDateTime dt);
TDateTime DateOf(TDateTime dt);
TDateTime DropMilliseconds(TDateTime dt);
enum class TimeUnit { Hours = 2, Minutes = 3, Seconds = 4, Milliseconds = 5 };
TDateTime AddTimeUnits(TDateTime dt, TimeUnit unit, std::int64_t n);
TDateTime SubTimeUnits(TDateTime dt, TimeUnit unit, std::int64_t n);
std::int64_t SecondsBetween(TDateTime a, TDateTime b);
// "hhh:mm:ss" (hours at least three digits); without colons for compact fields.
QString FormatElapsed(std::int64_t ms, bool withColons = true);
QString PadLeftZeros(const QString& text, int width);
bool IsAllDigits(QStringView text);
int AllWeekDays();
QString WeekDayNames(int weekDaySet);

} // namespace kr::schedules

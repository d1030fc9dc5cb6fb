/*
 * Converts between day-count date-times, calendar parts, file-time ticks and the Unix clock, and
 * does the schedules' date arithmetic and elapsed-time texts. Conversions go through whole
 * milliseconds since day 0, so a fraction is rounded once and the rest is integer work. Strict
 * conversions return empty outside the years 1601 to 9999; the lenient helpers take a wider span
 * and fall back to 0 or to the value they were given. Days are split off by floored division,
 * which keeps times before 1899 on the right date.
 */
#include "ScheduleDateTime.h"

#include <array>
#include <cmath>
#include <ctime>

namespace kr::schedules {

namespace {

// Days from 1 January 1970 to a civil date and back (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end and does not shift the months
    // before it. January 2025 becomes month 10, counted from 0, of year 2024.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 2025 era is 5 and doe is 9072, giving 730485 + 9072 - 719468 = 20089 days.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    int year;
    int month;
    int day;
};

// Inverse of DaysFromCivil: 20089 gives era 5, yoe 24 and doy 306, hence mp 10, which is January,
// and the year goes up by one to 2025.
CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, or late days would spill into the following
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)), static_cast<int>(m),
            static_cast<int>(d)};
}

constexpr std::int64_t kUnixEpochDay = 25569;       // 1 January 1970 as a day number
constexpr std::int64_t kFileTimeEpochDay = -109205; // 1 January 1601 as a day number
// The first allowed day is day 0 of the file-time scale, so a value in range never gives a
// negative tick count.
constexpr std::int64_t kFirstDay = kFileTimeEpochDay;
constexpr std::int64_t kEndDay = 2958466; // 1 January 10000
constexpr std::uint64_t kTicksPerMs = 10'000;

// C++ division cuts toward zero; this rounds down, so -1 ms belongs to day -1 and FloorMod puts it
// at 86,399,999 ms of that day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

bool InRange(std::int64_t ms) {
    return ms >= kFirstDay * kMsPerDay && ms < kEndDay * kMsPerDay;
}

// The month must be 1 to 12, as it indexes the table; EncodeDateTime tests it first.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The whole-day and time-of-day parts, for any finite value the helpers may be given.
std::optional<std::int64_t> LooseMilliseconds(TDateTime dt) {
    // The limit of 1e9 days keeps the product at 8.64e16 or less, which fits 64 bits.
    if (!std::isfinite(dt) || std::fabs(dt) > 1e9)
        return std::nullopt;
    return std::llround(dt * static_cast<double>(kMsPerDay));
}

} // namespace

std::optional<std::int64_t> ToMilliseconds(TDateTime dt) {
    const auto ms = LooseMilliseconds(dt);
    if (!ms || !InRange(*ms))
        return std::nullopt;
    return ms;
}

TDateTime FromMilliseconds(std::int64_t ms) {
    // Whole days and the fraction separately, so a date plus a time is exactly their sum.
    const std::int64_t days = FloorDiv(ms, kMsPerDay);
    return static_cast<double>(days) +
           static_cast<double>(ms - days * kMsPerDay) / static_cast<double>(kMsPerDay);
}

std::optional<DateTimeParts> DecodeDateTime(TDateTime dt) {
    const auto ms = ToMilliseconds(dt);
    if (!ms)
        return std::nullopt;
    // Rounding came first, so a time a fraction of a millisecond short of midnight moves to the
    // next day and the hour stays below 24.
    const std::int64_t days = FloorDiv(*ms, kMsPerDay);
    const std::int64_t ofDay = *ms - days * kMsPerDay;
    const CivilDate date = CivilFromDays(days - kUnixEpochDay);
    DateTimeParts parts;
    parts.year = date.year;
    parts.month = date.month;
    parts.day = date.day;
    parts.hour = static_cast<int>(ofDay / 3'600'000);
    parts.minute = static_cast<int>(ofDay / 60'000 % 60);
    parts.second = static_cast<int>(ofDay / 1000 % 60);
    parts.millisecond = static_cast<int>(ofDay % 1000);
    return parts;
}

std::optional<TDateTime> EncodeDateTime(const DateTimeParts& p) {
    if (p.year < 1601 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        return std::nullopt;
    const std::int64_t days =
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kUnixEpochDay;
    const std::int64_t ofDay = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
    return FromMilliseconds(days * kMsPerDay + ofDay);
}

std::optional<std::uint64_t> DateTimeToFileTime(TDateTime dt) {
    const auto ms = ToMilliseconds(dt);
    if (!ms)
        return std::nullopt;
    // 45658 lies 154863 days after 1 January 1601, which gives 133801632000000000 ticks.
    return static_cast<std::uint64_t>(*ms - kFileTimeEpochDay * kMsPerDay) * kTicksPerMs;
}

std::optional<TDateTime> FileTimeToDateTime(std::uint64_t fileTime) {
    // Sub-millisecond ticks are dropped, as the broken-down form holds milliseconds only.
    const std::uint64_t ms = fileTime / kTicksPerMs;
    if (ms >= static_cast<std::uint64_t>((kEndDay - kFileTimeEpochDay) * kMsPerDay))
        return std::nullopt;
    return FromMilliseconds(static_cast<std::int64_t>(ms) + kFileTimeEpochDay * kMsPerDay);
}

QString FileTimeText(TDateTime dt) {
    const auto ticks = DateTimeToFileTime(dt);
    return ticks ? QString::number(*ticks) : QString();
}

std::optional<TDateTime> ParseFileTimeText(QStringView text) {
    // Nineteen digits stay below the unsigned 64-bit limit, so the loop cannot overflow.
    // IsAllDigits accepts empty text, hence the separate test.
    if (text.isEmpty() || text.size() > 19 || !IsAllDigits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : text)
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
    return FileTimeToDateTime(value);
}

std::optional<TDateTime> LocalDateTimeFromEpochMs(std::int64_t epochMs) {
    // Rounds down for moments before 1970: -1 ms is second -1 with 999 ms.
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(epochMs, 1000));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return std::nullopt;
    DateTimeParts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second stays in its minute
    parts.millisecond = static_cast<int>(FloorMod(epochMs, 1000));
    return EncodeDateTime(parts);
}

TDateTime NowLocal() {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t epochMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    // 0.0 is returned when the clock value could not be converted.
    return LocalDateTimeFromEpochMs(epochMs).value_or(0.0);
}

// An unusable value (NaN, infinite or beyond 1e9 days) gives day 0.
std::int64_t DayNumber(TDateTime dt) {
    const auto ms = LooseMilliseconds(dt);
    return ms ? FloorDiv(*ms, kMsPerDay) : 0;
}

std::int64_t MsOfDay(TDateTime dt) {
    const auto ms = LooseMilliseconds(dt);
    return ms ? FloorMod(*ms, kMsPerDay) : 0;
}

// Day 45658 gives 45657 mod 7 = 3, so 4, a Wednesday.
int DayOfWeek(std::int64_t dayNumber) {
    // Day 0, 30 December 1899, was a Saturday.
    return static_cast<int>(FloorMod(dayNumber - 1, 7)) + 1;
}

int DayOfMonth(std::int64_t dayNumber) {
    return CivilFromDays(dayNumber - kUnixEpochDay).day;
}

TDateTime TimeOf(TDateTime dt) {
    return FromMilliseconds(MsOfDay(dt));
}

TDateTime DateOf(TDateTime dt) {
    return static_cast<double>(DayNumber(dt));
}

// Rounds down to the second, also before day 0; an unusable value comes back unchanged.
TDateTime DropMilliseconds(TDateTime dt) {
    const auto ms = LooseMilliseconds(dt);
    return ms ? FromMilliseconds(*ms - FloorMod(*ms, 1000)) : dt;
}

// 45658 plus 90 minutes is 5,400,000 ms more, or 45658.0625. With n at 0, dt is returned
// untouched, not even rounded to a millisecond.
TDateTime AddTimeUnits(TDateTime dt, TimeUnit unit, std::int64_t n) {
    const auto ms = LooseMilliseconds(dt);
    if (n == 0 || !ms)
        return dt;
    std::int64_t unitMs = 0;
    switch (unit) {
    case TimeUnit::Hours:
        unitMs = 3'600'000;
        break;
    case TimeUnit::Minutes:
        unitMs = 60'000;
        break;
    case TimeUnit::Seconds:
        unitMs = 1000;
        break;
    case TimeUnit::Milliseconds:
        unitMs = 1;
        break;
    }
    return FromMilliseconds(*ms + n * unitMs);
}

TDateTime SubTimeUnits(TDateTime dt, TimeUnit unit, std::int64_t n) {
    return AddTimeUnits(dt, unit, -n);
}

// Positive when a is the later one.
std::int64_t SecondsBetween(TDateTime a, TDateTime b) {
    // Halves go to the even neighbour, as every rounding of the program does.
    return static_cast<std::int64_t>(std::nearbyint((a - b) * 86400.0));
}

// 3,725,999 ms gives "001:02:05", or "0010205" without colons: part seconds are dropped, and a
// negative span shows as zero.
QString FormatElapsed(std::int64_t ms, bool withColons) {
    if (ms < 0)
        ms = 0;
    const std::int64_t totalSeconds = ms / 1000;
    const QString separator = withColons ? QStringLiteral(":") : QString();
    return PadLeftZeros(QString::number(totalSeconds / 3600), 3) + separator +
           PadLeftZeros(QString::number(totalSeconds / 60 % 60), 2) + separator +
           PadLeftZeros(QString::number(totalSeconds % 60), 2);
}

// Text already at or over the width is kept whole, so 1000 hours keep their four digits.
QString PadLeftZeros(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

// Only ASCII 0 to 9 pass, which ParseFileTimeText needs for its subtraction of '0'.
bool IsAllDigits(QStringView text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Bits 0 to 6, one per day, bit 0 being Sunday as in WeekDayNames.
int AllWeekDays() {
    return 127;
}

// A set of 10 (bits 1 and 3) gives "Monday Wednesday " with its trailing blank; higher bits are
// ignored.
QString WeekDayNames(int weekDaySet) {
    // "Thrusday" is the program's own spelling, shown as it stands.
    static const std::array<const char*, 7> names{"Sunday ",   "Monday ", "Tuesday ", "Wednesday ",
                                                  "Thrusday ", "Friday ", "Saturday "};
    QString result;
    for (int bit = 0; bit < 7; ++bit)
        if (weekDaySet & (1 << bit))
            result += QLatin1String(names[static_cast<std::size_t>(bit)]);
    return result;
}

} // namespace kr::schedules

/*
 * Converts between calendar records and 100-ns ticks, and reads the current local time in either
 * form. Both directions go through a whole-day number: the calendar helpers count days from 1970,
 * and kEpochDays shifts that count to the 1601 start of the tick scale. The time of day is handled
 * apart from the date, in milliseconds.
 */
#include "LocalTime.h"

#include <ctime>

namespace kr {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, so a leap day falls at the
    // end of the counted year. For 1601-01-01, y becomes 1600, era 4, yoe 0 and doy 306, and the
    // result is 4 * 146097 + 306 - 719468 = -134774.
    y -= m <= 2;
    // Integer division truncates toward zero; the -399 makes it round down for negative years,
    // which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365. The last term matters only on
    // day 146096, the final day of the 400 years, which would otherwise give year 400 instead of
    // 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr int64_t kEpochDays = daysFromCivil(1601, 1, 1);
constexpr uint64_t kTicksPerDay = 86400ull * kFileTimeTicksPerSecond;
static_assert(kEpochDays == -134774);

constexpr bool isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned daysInMonth(unsigned y, unsigned m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

bool isValid(const SYSTEMTIME& st) {
    // The month range must be tested before daysInMonth, which indexes its table with m - 1.
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft || !isValid(*st))
        return false;
    // Not negative, since isValid has refused years before 1601.
    const uint64_t days = static_cast<uint64_t>(daysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochDays);
    const uint64_t ms = ((st->wHour * 60ull + st->wMinute) * 60ull + st->wSecond) * 1000ull + st->wMilliseconds;
    *ft = U64ToFileTime(days * kTicksPerDay + ms * kFileTimeTicksPerMs);
    return true;
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st)
        return false;
    const uint64_t v = FileTimeToU64(*ft);
    if (v >> 63)
        return false;
    const uint64_t days = v / kTicksPerDay;
    // Ticks below a millisecond are dropped: 19999 ticks give 1 ms.
    const uint64_t msOfDay = (v % kTicksPerDay) / kFileTimeTicksPerMs;
    const CivilDate date = civilFromDays(static_cast<int64_t>(days) + kEpochDays);
    st->wYear = static_cast<uint16_t>(date.year);
    st->wMonth = static_cast<uint16_t>(date.month);
    st->wDay = static_cast<uint16_t>(date.day);
    st->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<uint16_t>(msOfDay / 3600000);
    st->wMinute = static_cast<uint16_t>(msOfDay / 60000 % 60);
    st->wSecond = static_cast<uint16_t>(msOfDay / 1000 % 60);
    st->wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
    return true;
}

void GetLocalTime(SYSTEMTIME* st) {
    if (!st)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    st->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    st->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    st->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    st->wDay = static_cast<uint16_t>(local.tm_mday);
    st->wHour = static_cast<uint16_t>(local.tm_hour);
    st->wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second shows as :60 in struct tm; the calendar record only goes to :59.
    st->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    st->wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

uint64_t LocalNowAsFileTime() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FILETIME ft{};
    // If the conversion refuses the record, ft keeps its zeros and the result is 0.
    SystemTimeToFileTime(&st, &ft);
    return FileTimeToU64(ft);
}

}  // namespace kr

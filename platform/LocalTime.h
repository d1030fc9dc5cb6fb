// Calendar date-times in local time and the 64-bit 100-ns scale the engine and the schedule list
// work in.
//
// A FILETIME here counts 100-ns units since 1601-01-01 00:00:00 of the same naive calendar as the
// SYSTEMTIME it came from: the fields are taken as local wall-clock time and converted without any
// time zone or daylight-saving shift (1 January 2025 00:00:00 is 133801632000000000).
#pragma once

#include "MmRecords.h"

#include <cstddef>
#include <cstdint>

namespace kr {

// The calendar date-time record (16 bytes, packed); the day of week is ignored by
// SystemTimeToFileTime.
using SYSTEMTIME = ::SYSTEMTIME;

#pragma pack(push, 1)
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};
#pragma pack(pop)
static_assert(sizeof(FILETIME) == 8);
static_assert(offsetof(FILETIME, dwLowDateTime) == 0);
static_assert(offsetof(FILETIME, dwHighDateTime) == 4);

inline constexpr uint64_t kFileTimeTicksPerMs = 10000;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000;

// False, leaving *ft untouched, when a field is out of range (year 1601-30827, month 1-12, day
// within the month, hour < 24, minute < 60, second < 60, milliseconds < 1000): an all-zero
// SYSTEMTIME is not a date. Day of week is not read.
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// Fills every field including the day of week; false when the value has its top bit set (past
// September 30828), as the classic conversion refuses it.
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);

// The current local wall-clock time (the system's time zone, daylight saving applied), with the
// day of week and milliseconds.
void GetLocalTime(SYSTEMTIME* st);

constexpr uint64_t FileTimeToU64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME U64ToFileTime(uint64_t v) {
    return FILETIME{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

// The current local time on the 64-bit scale (GetLocalTime followed by SystemTimeToFileTime).
uint64_t LocalNowAsFileTime();

} // namespace kr

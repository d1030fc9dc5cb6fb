/* The multimedia records that cross our libraries' C interfaces: the wave format record exactly
 * as it lies in a WAVE file's "fmt " chunk (18 bytes) and the calendar date-time record
 * (16 bytes), both packed and little-endian. Plain C, so that every public header can use them;
 * the platform layers know them as kr::WAVEFORMATEX and kr::SYSTEMTIME. */
#ifndef KR_MM_RECORDS_H
#define KR_MM_RECORDS_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h>
#endif

#pragma pack(push, 1)
typedef struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;

typedef struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;     /* 1-12 */
    uint16_t wDayOfWeek; /* 0 Sunday .. 6 Saturday */
    uint16_t wDay;       /* 1-31 */
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format record is 18 bytes");
static_assert(offsetof(WAVEFORMATEX, wFormatTag) == 0, "wFormatTag");
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2, "nChannels");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "nSamplesPerSec");
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8, "nAvgBytesPerSec");
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "nBlockAlign");
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14, "wBitsPerSample");
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16, "cbSize");
static_assert(sizeof(SYSTEMTIME) == 16, "the date-time record is 16 bytes");
static_assert(offsetof(SYSTEMTIME, wYear) == 0, "wYear");
static_assert(offsetof(SYSTEMTIME, wMonth) == 2, "wMonth");
static_assert(offsetof(SYSTEMTIME, wDayOfWeek) == 4, "wDayOfWeek");
static_assert(offsetof(SYSTEMTIME, wDay) == 6, "wDay");
static_assert(offsetof(SYSTEMTIME, wHour) == 8, "wHour");
static_assert(offsetof(SYSTEMTIME, wMinute) == 10, "wMinute");
static_assert(offsetof(SYSTEMTIME, wSecond) == 12, "wSecond");
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14, "wMilliseconds");

#endif

/* libMirvane.so: plays WAVE, MP3 and WMA files on a PulseAudio sink, reports position and output
 * levels, reads file information and converts WMA to WAVE.
 *
 * Every entry point returns 0 on success or one of the MIRVANE_* codes below; nothing throws.
 * A file name that begins with "@" names a playback set (a ".plst" file): its first line is the
 * final header of a WMA recording (".KR.HDR"), its next line the recording, whose first bytes
 * that header replaces while the set is read. Texts are UTF-8, NUL-terminated.
 */
#ifndef MIRVANE_H
#define MIRVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MIRVANE_API __attribute__((visibility("default")))

/* Result codes 1-12 carry the meanings of the program's playback messages 127-138. */
enum {
    MIRVANE_OK = 0,
    MIRVANE_ERROR_UNINITIALIZE = 1,
    MIRVANE_ERROR_START = 2,
    MIRVANE_ERROR_STOP = 3,
    MIRVANE_ERROR_PAUSE = 4,
    MIRVANE_ERROR_RESUME = 5,
    MIRVANE_ERROR_POSITION = 6,
    MIRVANE_ERROR_FILE_INFO = 7,
    MIRVANE_ERROR_DECODING = 8,
    MIRVANE_ERROR_CREATE_OUTPUT = 9,
    MIRVANE_ERROR_OPEN_STREAM = 10,
    MIRVANE_ERROR_WAVE_TOO_LARGE = 11,
    MIRVANE_ERROR_INVALID_FORMAT = 12,
    /* Not errors: the position calls answer this once the playback has played to its end, and
     * the conversion answers MIRVANE_CANCELLED when its cancel flag stopped it. */
    MIRVANE_PLAYBACK_ENDED = 13,
    MIRVANE_CANCELLED = 14
};

#pragma pack(push, 1)
/* The Windows WAVEFORMATEX layout (18 bytes, little-endian). */
typedef struct MirvaneWaveFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} MirvaneWaveFormat;

/* The file information record of GetFileInfo (2328 bytes). The caller zero-fills it and puts
 * the file name (or "@" + playback set) at fileName; the library fills the other fields. */
typedef struct MirvaneFileInfo {
    uint32_t bitRate;    /* bits per second, 0 when unknown */
    uint32_t sampleRate; /* Hz */
    uint64_t lengthMs;   /* length in milliseconds */
    uint16_t channels;
    uint16_t bitsPerSample; /* 0 for compressed formats */
    uint32_t reserved;
    char codec[256];             /* e.g. "Windows Media Audio 2" */
    char formatDescription[760]; /* e.g. "128 kbps, 44100 Hz, stereo" */
    char fileName[1288];
} MirvaneFileInfo;
#pragma pack(pop)

/* Starts playing `fileName` from `startMs` to `endMs` (0: to the end of the file) on output
 * device `outputDevice` (the server's sinks in index order; -1 the server's default) and
 * fills *handle. Returns once the sound stream is open. A file that cannot be read answers
 * MIRVANE_ERROR_OPEN_STREAM, one that holds no playable audio MIRVANE_ERROR_INVALID_FORMAT;
 * MIRVANE_ERROR_START when the sound server cannot be reached, has no such device, or does
 * not answer within 2.5 seconds. */
MIRVANE_API int32_t StartPlayBack(void** handle, int32_t outputDevice, const char* fileName, uint64_t startMs,
                                  uint64_t endMs);
/* Stops the playback and releases the handle with all its threads and descriptors. */
MIRVANE_API int32_t StopPlayBack(void* handle);
/* Pause and resume wait for the server's answer for 0.7 seconds at most: a server that does not
 * answer gives MIRVANE_ERROR_PAUSE / MIRVANE_ERROR_RESUME. A call on one playback never waits
 * for a call on another. */
MIRVANE_API int32_t PausePlayBack(void* handle);
MIRVANE_API int32_t ResumePlayBack(void* handle);
/* Milliseconds heard since the start position. */
MIRVANE_API int32_t GetPlayBackPosition(void* handle, uint32_t* ms);
MIRVANE_API int32_t GetFileInfo(MirvaneFileInfo* info);
/* Length of a WAVE file and, when `format` is not null, its format. Sizes left at 0 in the
 * header (a recording still running or cut short) count up to the end of the file. */
MIRVANE_API int32_t GetWaveFileInfo(const char* path, uint32_t* ms, MirvaneWaveFormat* format);
/* Decodes `in` into the 16-bit PCM WAVE file `out` on the caller's thread. *progress rises
 * from 0 to 100; a non-zero *cancel stops it. A cancelled or failed conversion leaves no output
 * file. *error receives the result as well. */
MIRVANE_API int32_t ConvertWmaFileIntoWave(const char* in, const char* out, volatile uint32_t* cancel,
                                           int32_t* progress, int32_t* error);
/* Position heard now, in milliseconds from the start of the file; `lengthMs` (may be null)
 * receives the file's length. MIRVANE_PLAYBACK_ENDED once the playback has ended, an error
 * code once it failed. */
MIRVANE_API int32_t GetPlaybackPositionRelativeToDuration(void* handle, uint32_t* ms, uint32_t* lengthMs);
/* Peak levels 0-100 of the sound heard now (both 0 while paused or after the end). */
MIRVANE_API int32_t GetPlaybackOutputLevels(void* handle, uint32_t* left, uint32_t* right);

#ifdef __cplusplus
}

static_assert(sizeof(MirvaneWaveFormat) == 18);
static_assert(offsetof(MirvaneWaveFormat, nSamplesPerSec) == 4);
static_assert(offsetof(MirvaneWaveFormat, nBlockAlign) == 12);
static_assert(offsetof(MirvaneWaveFormat, cbSize) == 16);
static_assert(sizeof(MirvaneFileInfo) == 2328);
static_assert(offsetof(MirvaneFileInfo, lengthMs) == 8);
static_assert(offsetof(MirvaneFileInfo, codec) == 24);
static_assert(offsetof(MirvaneFileInfo, formatDescription) == 280);
static_assert(offsetof(MirvaneFileInfo, fileName) == 1040);
#endif

#endif

/* libBrekkon.so: WMA encoding (FFmpeg's WMA version 2 encoder in an ASF container) and
 * WAVE-to-WMA conversion. Loaded by name with dlopen; the typedefs below are the entry points'
 * types for dlsym.
 *
 * A stream is written as: the stream header (GetHeader) first, then everything Encode and
 * FlushBuffers return, in order. The final header that FlushBuffers also returns has exactly the
 * length of the stream header and replaces it: put it over the first bytes of the stream (or keep
 * it beside the stream and merge when reading) to get a file whose header carries the true
 * duration, size and packet count.
 *
 * Every entry point returns BREKKON_OK (0) on success, else one of the codes below. */
#ifndef KR_BREKKON_H
#define KR_BREKKON_H

/* WAVEFORMATEX: the wave format record of the engine and its callers (18 bytes, packed). */
#include "MmRecords.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BREKKON_OK = 0,
    BREKKON_UNKNOWN_ERROR = 1, /* also: a missing argument or a buffer too small */
    BREKKON_INIT_FAILED = 2,   /* the encoder or the container could not be set up; unreadable input */
    BREKKON_NO_CODEC = 3,      /* no such encoder name, or FFmpeg lacks the encoder */
    BREKKON_NO_FORMAT = 4,     /* the PCM format or the format index is not offered */
    BREKKON_NO_MEMORY = 5,
    BREKKON_CANNOT_CREATE_FILE = 6,
    BREKKON_CANNOT_WRITE_FILE = 7,
    BREKKON_CANCELLED = 8 /* ConvertFileToWMA stopped by its cancel flag; no output is left */
};

enum { BREKKON_NAME_LENGTH = 260, BREKKON_MAX_HEADER_LENGTH = 16384 };

typedef void* BrekkonStream;

int32_t GetNumEncodersSupported(uint32_t* count);
int32_t GetEncoderDetail(int32_t index, char name[BREKKON_NAME_LENGTH]);
int32_t GetNumDestFormatsSupported(const char* encoderName, const WAVEFORMATEX* format, uint32_t* count);
int32_t GetDestFormatDetail(const char* encoderName, const WAVEFORMATEX* format, int32_t formatIndex,
                            char text[BREKKON_NAME_LENGTH]);
int32_t GetBitRateFromFormatIndex(const char* encoderName, const WAVEFORMATEX* format, int32_t formatIndex,
                                  uint32_t* kbps);
/* The output length fits what one Encode of the input length yields; what does not fit a smaller
 * buffer is kept and returned by the next call. */
int32_t GetSuggestedLengthOfBuffers(const char* encoderName, int32_t formatIndex, const WAVEFORMATEX* format,
                                    uint32_t* outputLength, uint32_t* inputLength);
int32_t InitEncode(BrekkonStream* stream, const char* encoderName, int32_t formatIndex,
                   const WAVEFORMATEX* format, void* reserved1, void* reserved2);
/* `length` holds the buffer's size on entry and the header's length on return. */
int32_t GetHeader(BrekkonStream stream, uint8_t* header, uint32_t* length);
/* `status` is 0 on success and 1 when the encoder failed. */
int32_t Encode(BrekkonStream stream, uint8_t* output, uint32_t outputLength, uint32_t* outputBytes,
               const uint8_t* pcm, uint32_t pcmBytes, int32_t* status);
/* Ends the stream: returns the remaining bytes (call again while it returns any; 0 when done) and,
 * every time, the final header. */
int32_t FlushBuffers(BrekkonStream stream, uint8_t* output, uint32_t outputLength, uint32_t* outputBytes,
                     uint8_t* header, uint32_t* headerLength);
int32_t IsEndWritingCalled(BrekkonStream stream, int32_t* called);
int32_t FinishEncode(BrekkonStream stream);
/* Converts a PCM WAVE file on the caller's thread. `progress` (percent) and `cancel` are shared with
 * another thread; `spare` is not used. On failure the result and `error` hold the code. */
int32_t ConvertFileToWMA(const char* inputPath, const char* outputPath, int32_t formatIndex,
                         const char* encoderName, int32_t* progress, int32_t* spare,
                         volatile uint32_t* cancel, int32_t* error);

typedef int32_t (*GetNumEncodersSupportedFn)(uint32_t*);
typedef int32_t (*GetEncoderDetailFn)(int32_t, char*);
typedef int32_t (*GetNumDestFormatsSupportedFn)(const char*, const WAVEFORMATEX*, uint32_t*);
typedef int32_t (*GetDestFormatDetailFn)(const char*, const WAVEFORMATEX*, int32_t, char*);
typedef int32_t (*GetBitRateFromFormatIndexFn)(const char*, const WAVEFORMATEX*, int32_t, uint32_t*);
typedef int32_t (*GetSuggestedLengthOfBuffersFn)(const char*, int32_t, const WAVEFORMATEX*, uint32_t*,
                                                 uint32_t*);
typedef int32_t (*InitEncodeFn)(BrekkonStream*, const char*, int32_t, const WAVEFORMATEX*, void*, void*);
typedef int32_t (*GetHeaderFn)(BrekkonStream, uint8_t*, uint32_t*);
typedef int32_t (*EncodeFn)(BrekkonStream, uint8_t*, uint32_t, uint32_t*, const uint8_t*, uint32_t, int32_t*);
typedef int32_t (*FlushBuffersFn)(BrekkonStream, uint8_t*, uint32_t, uint32_t*, uint8_t*, uint32_t*);
typedef int32_t (*IsEndWritingCalledFn)(BrekkonStream, int32_t*);
typedef int32_t (*FinishEncodeFn)(BrekkonStream);
typedef int32_t (*ConvertFileToWMAFn)(const char*, const char*, int32_t, const char*, int32_t*, int32_t*,
                                      volatile uint32_t*, int32_t*);

#ifdef __cplusplus
}
#endif

#endif

/* Varnenc: MP3 encoding through LAME (libmp3lame), loaded at run time.
 *
 * The LAME library is looked for first as "libmp3lame.so.0" in the folder the caller names,
 * then in the system's library search path. Setting the environment variable
 * KR_NO_SYSTEM_LAME=1 skips the system lookup, so that only a library in the named folder
 * counts (used to try the program without LAME on a machine that has it).
 *
 * Every operation returns VARNENC_OK (0) on success or one of the codes below. */
#ifndef KR_VARNENC_H
#define KR_VARNENC_H

/* WAVEFORMATEX: the wave format record of the engine and its callers (18 bytes, packed). */
#include "MmRecords.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The bit-rate record: the rate in kbps, then two zero words. */
typedef struct VarnencBitRate {
    uint32_t kbps;
    uint32_t reserved[2];
} VarnencBitRate;

typedef void* VarnencStream;

enum {
    VARNENC_OK = 0,
    VARNENC_INVALID_PARAMETERS = 1, /* missing argument, bad PCM layout or chunk too large */
    VARNENC_NO_MEMORY = 3,
    VARNENC_LIBRARY_NOT_FOUND = 5,     /* no libmp3lame in the folder nor in the system */
    VARNENC_LIBRARY_INCOMPLETE = 6,    /* a libmp3lame without the entry points we need */
    VARNENC_FORMAT_NOT_SUPPORTED = 10, /* LAME refuses this PCM format or bit rate */
    VARNENC_ENCODING_FAILED = 11,
    VARNENC_STREAM_INIT_FAILED = 13
};

/* 0 when MP3 encoding works with a LAME library from `folder` (or the system's). */
int32_t FindLAMEEncoder(const char* folder);

/* 0 when LAME encodes `format` at exactly this bit rate, keeping its sample rate. */
int32_t LAMEIsBitRateSupportedForThisFormat(const VarnencBitRate* bitRate, const WAVEFORMATEX* format);

/* Sizes for the MP3 output buffer and the PCM chunk fed to each LAMEConvertWaveMP3 call. The
 * output buffer also holds what a finishing call returns. */
int32_t GetSuggestedLengthOfBuffersForLame(const VarnencBitRate* bitRate, const WAVEFORMATEX* format,
                                           uint32_t* outputLength, uint32_t* inputLength);

int32_t InitLAMEWaveMP3Conversion(const char* folder, const WAVEFORMATEX* format,
                                  const VarnencBitRate* bitRate, VarnencStream* stream);

/* Encodes `pcmBytes` (whole sample frames, at most the suggested input length) into `mp3`, which
 * must hold the suggested output length. A call with 0 PCM bytes finishes the current file: it
 * returns the frames the encoder still holds (the end of the audio), and the next PCM starts a new
 * MP3 stream. */
int32_t LAMEConvertWaveMP3(VarnencStream stream, const uint8_t* pcm, uint8_t* mp3, uint32_t pcmBytes,
                           uint32_t* mp3Bytes);

/* Ends the current file's MP3 output; what the encoder still held and was not asked for with a
 * finishing call is dropped. The stream stays usable for the next file. */
int32_t DeInitLAMEStream(VarnencStream stream);

/* Releases the stream. */
int32_t UnInitLAMEWaveMP3Conversion(VarnencStream stream);

#ifdef __cplusplus
}
#endif

static_assert(sizeof(VarnencBitRate) == 12, "the bit-rate record is 12 bytes");

#endif

// Encoders and format queries.
//
// This build carries no encoder: the encoder table is empty, every encoder index is out of range,
// and a session that asks for MP3 or WMA fails to start with VMRE_ERROR_UNABLE_TO_FIND_ENCODER, as
// on a system where neither encoder library is installed. The space queries answer for WAVE, and
// for MP3 and WMA as for a format whose bit rate is unknown.
#include "OstinEng.h"

#include "RecordingFiles.h"
#include "RecordingSession.h"
#include "SessionEncoder.h"

namespace kr::engine {
namespace {

int32_t EncoderCount() { return 0; }

bool IsEncoderIndex(int32_t encoderIndex) { return encoderIndex >= 0 && encoderIndex < EncoderCount(); }

// Bytes per second of a format; 0 when an encoded format's bit rate is unknown.
uint64_t BytesPerSecond(int32_t type, const WAVEFORMATEX& format) {
    if (type != VMRE_ENCODING_WAVE)
        return 0;
    return static_cast<uint64_t>(format.wBitsPerSample / 8) * format.nSamplesPerSec * format.nChannels;
}

}  // namespace

bool IsEncoderAvailable(int32_t encoderIndex) { return IsEncoderIndex(encoderIndex); }

int32_t InitRecordingSpecificSettings(RecordingSession& s) {
    if (s.encodingType != VMRE_ENCODING_WAVE)
        return VMRE_ERROR_UNABLE_TO_FIND_ENCODER;
    // A quarter second of whole frames.
    const uint32_t quarter = s.format.nAvgBytesPerSec / 4;
    s.captureBufferSize = s.format.nBlockAlign ? quarter / s.format.nBlockAlign * s.format.nBlockAlign : quarter;
    return VMRE_ERROR_NO_ERROR;
}

void UnInitRecordingSpecificSettings(RecordingSession& s) { s.encoder.reset(); }

}  // namespace kr::engine

using namespace kr::engine;

OSTIN_API int32_t VMGetMaxSupportedEncoders(void) { return EncoderCount(); }

OSTIN_API int32_t VMGetEncoderNameAndType(int32_t, char* name, int32_t* type) {
    if (!name || !type)
        return VMRE_ERROR_INVALID_PARAMETERS;
    // Without an encoder table nothing is written.
    return VMRE_ERROR_NO_ERROR;
}

OSTIN_API int32_t VMIsEncoderAvailable(int32_t encoderIndex) { return IsEncoderAvailable(encoderIndex) ? 1 : 0; }

OSTIN_API int32_t VMGetNumDestFormatSupported(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                              int32_t* count) {
    if (!count || !format)
        return VMRE_ERROR_INVALID_PARAMETERS;
    *count = 0;
    if (type != VMRE_ENCODING_MP3 && type != VMRE_ENCODING_WMA)
        return VMRE_ERROR_NO_ERROR;
    return IsEncoderIndex(encoderIndex) ? VMRE_ERROR_NO_ERROR : VMRE_ERROR_FORMAT_COUNT_FAILED;
}

OSTIN_API int32_t VMGetDestFormatDetails(int32_t encoderIndex, int32_t, const WAVEFORMATEX* format, int32_t,
                                         char* text) {
    if (!text || !format)
        return VMRE_ERROR_INVALID_PARAMETERS;
    return IsEncoderIndex(encoderIndex) ? VMRE_ERROR_NO_ERROR : VMRE_ERROR_FORMAT_DETAIL_FAILED;
}

OSTIN_API int32_t VMGetMP3BitRateFromFormatIndex(int32_t, int32_t, const WAVEFORMATEX*, int32_t, int32_t*) {
    // No encoder index is below the (empty) table's count: kbps stays untouched.
    return VMRE_ERROR_NO_ERROR;
}

OSTIN_API void VMCalculateSpaceRequiredForFormat(int32_t, int32_t type, const WAVEFORMATEX* format, int32_t,
                                                 uint64_t* bytesPerSecond) {
    if (!format || !bytesPerSecond)
        return;
    *bytesPerSecond = BytesPerSecond(type, *format);
}

OSTIN_API void VMGetFreeDiskSpaceForFormat(const char* path, int32_t unit, int32_t, int32_t type,
                                           const WAVEFORMATEX* format, int32_t, uint64_t* freeSpace, int32_t* hours,
                                           int32_t* minutes, int32_t* seconds) {
    if (!path || !format || !freeSpace || !hours || !minutes || !seconds)
        return;
    const uint64_t free = FreeSpaceOfPath(path, unit);
    if (free == 0)
        return;
    const uint64_t rate = BytesPerSecond(type, *format);
    const uint64_t total = rate ? free / rate : free;
    *freeSpace = free;
    *hours = static_cast<int32_t>(total / 3600);
    *minutes = static_cast<int32_t>((total / 60) % 60);
    *seconds = static_cast<int32_t>(total % 60);
}

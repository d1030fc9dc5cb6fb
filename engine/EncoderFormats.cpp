// Encoders and format queries: the encoder and format exports, the space exports, the MPEG file
// probes, and the encoder of a recording session.
#include "OstinEng.h"

#include "EncoderResults.h"
#include "EncoderTable.h"
#include "EngineLog.h"
#include "Mp3FrameProbe.h"
#include "RecordingFiles.h"
#include "RecordingSession.h"
#include "SessionEncoder.h"
#include "SessionEncoders.h"
#include "WmaLibrary.h"

#include <cstdio>
#include <cstring>

namespace kr::engine {
namespace {

// Both tests accept null, so the result of EncoderAt can be passed in unchecked.
bool isWmaEntry(const EncoderEntry* entry) { return entry != nullptr && entry->type == VMRE_ENCODING_WMA; }
bool isLameEntry(const EncoderEntry* entry) { return entry != nullptr && entry->type == VMRE_ENCODING_MP3; }

// The bit rate of a format: 0 and *kbps set, or an engine code.
int32_t BitRateOfFormat(int32_t encoderIndex, int32_t type, const WAVEFORMATEX& format, int32_t formatIndex,
                        uint32_t* kbps) {
    const EncoderEntry* entry = EncoderAt(encoderIndex);
    if (type == VMRE_ENCODING_MP3) {
        // A format index is a position in the list of rates accepted for this very format, so the
        // same index can mean another rate once the sample rate or channels change.
        const std::vector<uint32_t> rates = AcceptedMp3BitRates(format);
        if (!isLameEntry(entry) || formatIndex < 0 || static_cast<size_t>(formatIndex) >= rates.size())
            return TranslateSessionEncoderResult(10);
        *kbps = rates[static_cast<size_t>(formatIndex)];
        return VMRE_ERROR_NO_ERROR;
    }
    if (type == VMRE_ENCODING_WMA && isWmaEntry(entry)) {
        // The library is held until the end of this scope, so it has to be declared before the
        // first WmaLibrary() call and its result checked.
        ScopedWmaLibrary library;
        if (library.result != 0)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::Library));
        // Failures pass through two tables: the BitRate step is 10, TranslateWmaStep makes it 58,
        // and the session table turns that into 18.
        if (WmaLibrary().getBitRateFromFormatIndex(entry->name.c_str(), &format, formatIndex, kbps) != BREKKON_OK)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::BitRate));
        return VMRE_ERROR_NO_ERROR;
    }
    return VMRE_ERROR_INVALID_PARAMETERS;
}

// Bytes per second of a format; 0 when an encoded format's bit rate cannot be had.
uint64_t BytesPerSecond(int32_t encoderIndex, int32_t type, const WAVEFORMATEX& format, int32_t formatIndex) {
    if (type == VMRE_ENCODING_MP3 || type == VMRE_ENCODING_WMA) {
        uint32_t kbps = 0;
        if (BitRateOfFormat(encoderIndex, type, format, formatIndex, &kbps) != VMRE_ERROR_NO_ERROR)
            return 0;
        // A kilobit counts as 1024 bits here, so 128 kbps gives 16384 bytes per second.
        return uint64_t(kbps) * 1024 / 8;
    }
    // Widened to 64 bits before multiplying, so large header values do not wrap. 16-bit stereo at
    // 44100 Hz gives 2 * 44100 * 2 = 176400.
    return uint64_t(format.wBitsPerSample / 8) * format.nSamplesPerSec * format.nChannels;
}

int32_t NumberOfFormats(int32_t encoderIndex, int32_t type, const WAVEFORMATEX& format, int32_t* count) {
    try {
        if (type == VMRE_ENCODING_MP3) {
            int32_t lastCheck = 0;
            *count = static_cast<int32_t>(AcceptedMp3BitRates(format, &lastCheck).size());
            // With no accepted rate, the code left in lastCheck decides the result; if it is still
            // 0, the caller gets success with a count of 0.
            return *count > 0 ? VMRE_ERROR_NO_ERROR : TranslateSessionEncoderResult(lastCheck);
        }
        // A type that is neither MP3 nor WMA has no format list: this succeeds and leaves the
        // count as the caller set it, which is 0 when coming from VMGetNumDestFormatSupported.
        if (type != VMRE_ENCODING_WMA)
            return VMRE_ERROR_NO_ERROR;
        const EncoderEntry* entry = EncoderAt(encoderIndex);
        if (!isWmaEntry(entry))
            return VMRE_ERROR_INVALID_PARAMETERS;
        ScopedWmaLibrary library;
        if (library.result != 0)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::Library));
        uint32_t wmaCount = 0;
        // The count goes into a local first, so a failed query leaves the caller's value alone.
        if (WmaLibrary().getNumDestFormatsSupported(entry->name.c_str(), &format, &wmaCount) != BREKKON_OK)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::FormatCount));
        *count = static_cast<int32_t>(wmaCount);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMGetNumberOfEncoderFormats : Exception while getting number of encoder formats !!!\n");
        return TranslateSessionEncoderResult(kFormatCountException);
    }
}

// Writes the text a user can pick a format by, for the same index that BitRateOfFormat takes.
// `text` must have room for OSTIN_MAX_PATH bytes, since that is the only limit snprintf is given.
int32_t FormatDetails(int32_t encoderIndex, int32_t type, const WAVEFORMATEX& format, int32_t formatIndex,
                      char* text) {
    try {
        if (type == VMRE_ENCODING_MP3) {
            uint32_t kbps = 0;
            // A nonzero code is returned as it is, already translated by BitRateOfFormat, and
            // `text` stays untouched.
            if (int32_t r = BitRateOfFormat(encoderIndex, type, format, formatIndex, &kbps))
                return r;
            std::snprintf(text, OSTIN_MAX_PATH, "%u kbps", kbps);
            return VMRE_ERROR_NO_ERROR;
        }
        const EncoderEntry* entry = EncoderAt(encoderIndex);
        if (type != VMRE_ENCODING_WMA || !isWmaEntry(entry))
            return VMRE_ERROR_INVALID_PARAMETERS;
        ScopedWmaLibrary library;
        if (library.result != 0)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::Library));
        // Zeroed so that it is a valid empty string even if the library writes nothing into it.
        char detail[BREKKON_NAME_LENGTH] = {};
        if (WmaLibrary().getDestFormatDetail(entry->name.c_str(), &format, formatIndex, detail) != BREKKON_OK)
            return TranslateSessionEncoderResult(TranslateWmaStep(WmaStep::FormatDetail));
        std::snprintf(text, OSTIN_MAX_PATH, "%s", detail);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMGetDestinationFormatDetails : Exception while getting format details !!!\n");
        return TranslateSessionEncoderResult(kFormatDetailException);
    }
}

}  // namespace

bool IsEncoderAvailable(int32_t encoderIndex) {
    const EncoderEntry* entry = EncoderAt(encoderIndex);
    // The table is built once, but this looks for the library again on each call, so an encoder
    // that is listed can still be reported as unavailable.
    return entry != nullptr && FindEncoder(entry->type) == 0;
}

// Sets the capture buffer size and, for encoded recordings, the session's encoder. `format`,
// `encodingType` and `encoderSettings` must be filled in beforehand. When an encoded setup fails,
// both outputs keep their earlier values, because they are assigned only after the encoder was
// created.
int32_t InitRecordingSpecificSettings(RecordingSession& s) {
    try {
        if (s.encodingType == VMRE_ENCODING_WAVE) {
            // A quarter second of whole frames.
            const uint32_t quarter = s.format.nAvgBytesPerSec / 4;
            // Rounding down keeps a sample frame from being split between two buffers: 16-bit mono
            // at 22050 Hz has 44100 bytes per second, a quarter is 11025, and 11024 is used. A
            // block align of 0 skips the division.
            s.captureBufferSize =
                s.format.nBlockAlign ? quarter / s.format.nBlockAlign * s.format.nBlockAlign : quarter;
            return VMRE_ERROR_NO_ERROR;
        }
        const EncoderEntry* entry = EncoderAt(s.encoderSettings.encoderIndex);
        // The index and the type come from separate settings, so they are checked against each
        // other; a mismatch counts as an encoder not found.
        if (entry == nullptr || entry->type != static_cast<int32_t>(s.encodingType))
            return VMRE_ERROR_UNABLE_TO_FIND_ENCODER;
        std::unique_ptr<SessionEncoder> encoder;
        const int32_t formatIndex = s.encoderSettings.formatIndex;
        // The types were just matched and wave recordings have already returned, so an entry that
        // is not MP3 is taken as WMA.
        const int32_t r = entry->type == VMRE_ENCODING_MP3
                              ? CreateMp3SessionEncoder(s.format, formatIndex, &encoder)
                              : CreateWmaSessionEncoder(*entry, s.format, formatIndex, &encoder);
        if (r != VMRE_ERROR_NO_ERROR)
            return r;
        // Must be read before the move on the next line, which leaves the local pointer empty.
        s.captureBufferSize = encoder->suggestedInputBytes();
        s.encoder = std::move(encoder);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("InitRecordingSpecificSettings : Exception while initializing recording specific settings "
                     "!!!\n");
        return VMRE_EXCEPTION_ENCODER_INIT;
    }
}

void UnInitRecordingSpecificSettings(RecordingSession& s) {
    try {
        // Harmless for a wave session or a second call, as resetting an empty pointer does
        // nothing.
        s.encoder.reset();
    } catch (...) {
        LogException("UnInitRecordingSpecificSettings : Exception while un-initializing recording specific settings "
                     "!!!\n");
    }
}

}  // namespace kr::engine

using namespace kr::engine;

// The first call to this or another table query builds the table, which includes searching for the
// encoder libraries.
OSTIN_API int32_t VMGetMaxSupportedEncoders(void) { return static_cast<int32_t>(EncoderTable().size()); }

OSTIN_API int32_t VMGetEncoderNameAndType(int32_t encoderIndex, char* name, int32_t* type) {
    try {
        if (name == nullptr || type == nullptr)
            return VMRE_ERROR_INVALID_PARAMETERS;
        // With no encoders at all, the call succeeds without writing `name` or `type`, so callers
        // should check the encoder count first.
        if (EncoderTable().empty())
            return VMRE_ERROR_NO_ERROR;
        const EncoderEntry* entry = EncoderAt(encoderIndex);
        if (entry == nullptr)
            return VMRE_ERROR_INVALID_PARAMETERS;
        // Cuts off a longer name and still terminates it; the caller's buffer must hold
        // OSTIN_MAX_PATH bytes.
        std::snprintf(name, OSTIN_MAX_PATH, "%s", entry->name.c_str());
        *type = entry->type;
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMGetEncoderName : Exception while getting encoder name !!!\n");
        return VMRE_EXCEPTION_FORMAT_DETAILS;
    }
}

OSTIN_API int32_t VMIsEncoderAvailable(int32_t encoderIndex) { return IsEncoderAvailable(encoderIndex) ? 1 : 0; }

OSTIN_API int32_t VMGetNumDestFormatSupported(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                              int32_t* count) {
    if (count == nullptr || format == nullptr)
        return VMRE_ERROR_INVALID_PARAMETERS;
    *count = 0;
    try {
        return NumberOfFormats(encoderIndex, type, *format, count);
    } catch (...) {
        LogException("VMGetNumDestFormatSupported : Exception while getting number of destination formats supported "
                     "!!!\n");
        *count = 0;
        return VMRE_EXCEPTION_FORMAT_COUNT;
    }
}

OSTIN_API int32_t VMGetDestFormatDetails(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                         int32_t formatIndex, char* text) {
    if (text == nullptr || format == nullptr)
        return VMRE_ERROR_INVALID_PARAMETERS;
    try {
        // Callers see a single failure code here, whatever the detailed reason from FormatDetails
        // was.
        return FormatDetails(encoderIndex, type, *format, formatIndex, text) == VMRE_ERROR_NO_ERROR
                   ? VMRE_ERROR_NO_ERROR
                   : VMRE_ERROR_FORMAT_DETAIL_FAILED;
    } catch (...) {
        LogException("VMGetDestFormatDetails : Exception while getting number of destination formats supported "
                     "!!!\n");
        return VMRE_EXCEPTION_FORMAT_DETAILS;
    }
}

OSTIN_API int32_t VMGetMP3BitRateFromFormatIndex(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                                 int32_t formatIndex, int32_t* kbps) {
    if (format == nullptr || kbps == nullptr)
        return VMRE_ERROR_INVALID_PARAMETERS;
    try {
        const EncoderEntry* entry = EncoderAt(encoderIndex);
        if (type == VMRE_ENCODING_MP3) {
            if (entry == nullptr)
                return VMRE_ERROR_NO_ERROR; // kbps untouched
            *kbps = 0;
            uint32_t rate = 0;
            // For MP3, a rate that cannot be had is reported as success with 0 kbps, so the caller
            // has to test the value as well. For WMA, the error code itself is returned.
            if (isLameEntry(entry) && BitRateOfFormat(encoderIndex, type, *format, formatIndex, &rate) == 0)
                *kbps = static_cast<int32_t>(rate);
            return VMRE_ERROR_NO_ERROR;
        }
        if (type == VMRE_ENCODING_WMA) {
            uint32_t rate = 0;
            if (int32_t r = BitRateOfFormat(encoderIndex, type, *format, formatIndex, &rate))
                return r;
            *kbps = static_cast<int32_t>(rate);
        }
        // Reached by other types too, which succeed with `kbps` untouched.
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMGetMP3BitRateFromFormatIndex : Exception while getting mp3 bit rate !!!\n");
        return kBitRateException;
    }
}

// The quality returned is the sample rate of the first MPEG frame, or 0 when the probe finds none.
OSTIN_API int32_t VMGetMP3RecordingQuality(const char* fileName) {
    const auto info = ProbeFirstMpegFrame(fileName);
    return info ? static_cast<int32_t>(info->sampleRate) : 0;
}

// Only the first frame is read, so for a file with a variable bit rate this is not the average.
OSTIN_API int32_t VMGetMP3BitRate(const char* fileName) {
    const auto info = ProbeFirstMpegFrame(fileName);
    return info ? static_cast<int32_t>(info->kbps) : 0;
}

OSTIN_API void VMCalculateSpaceRequiredForFormat(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                                 int32_t formatIndex, uint64_t* bytesPerSecond) {
    // Without a format the output is not written, even when its pointer is valid; an exception
    // further down does set it to 0.
    if (format == nullptr || bytesPerSecond == nullptr)
        return;
    try {
        *bytesPerSecond = BytesPerSecond(encoderIndex, type, *format, formatIndex);
    } catch (...) {
        *bytesPerSecond = 0;
    }
}

OSTIN_API void VMGetFreeDiskSpaceForFormat(const char* path, int32_t unit, int32_t encoderIndex, int32_t type,
                                           const WAVEFORMATEX* format, int32_t formatIndex, uint64_t* freeSpace,
                                           int32_t* hours, int32_t* minutes, int32_t* seconds) {
    if (path == nullptr || format == nullptr || freeSpace == nullptr || hours == nullptr || minutes == nullptr ||
        seconds == nullptr)
        return;
    // Whatever goes wrong, the caller reads zeros rather than what its variables held before.
    *freeSpace = 0;
    *hours = *minutes = *seconds = 0;
    // A format without a rate, channels or sample size describes no audio: no time can be had
    // from it (dividing by its rate of 0 would claim millions of hours).
    if (format->nSamplesPerSec == 0 || format->nChannels == 0 || format->wBitsPerSample == 0)
        return;
    try {
        const uint64_t free = FreeSpaceOfPath(path, unit);
        // No free space, or none that could be determined as nonzero, leaves the zeros set above.
        if (free == 0)
            return;
        const uint64_t rate = BytesPerSecond(encoderIndex, type, *format, formatIndex);
        // With 1000000000 free and 176400 per second, total is 5668 seconds, which splits into 1
        // hour, 34 minutes and 28 seconds. The outputs are written only after both queries have
        // returned, so an exception leaves them at zero.
        const uint64_t total = rate ? free / rate : free;
        *freeSpace = free;
        *hours = static_cast<int32_t>(total / 3600);
        *minutes = static_cast<int32_t>((total / 60) % 60);
        *seconds = static_cast<int32_t>(total % 60);
    } catch (...) {
        LogException("VMGetFreeDiskSpaceForFormat : Exception while getting free disk space !!!\n");
    }
}

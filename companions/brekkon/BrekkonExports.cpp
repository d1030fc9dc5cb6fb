// The entry points of libBrekkon.so: argument checks, then the catalog and the stream.
#include "Brekkon.h"
#include "BrekkonGuard.h"
#include "WmaCatalog.h"
#include "WmaStream.h"

#include <cstdio>
#include <cstring>

// C linkage keeps the names unmangled so that dlsym finds them as written, and default visibility
// exports them even when the build hides symbols by default.
#define BREKKON_EXPORT extern "C" __attribute__((visibility("default")))

using namespace brekkon;

namespace {

// ASF packets are this long in FFmpeg's muxer unless told otherwise.
constexpr uint32_t kAsfPacketSize = 3200;

// The destination must hold BREKKON_NAME_LENGTH bytes. A text of 260 or more characters is cut to
// 259 and still gets its terminating null.
void copyText(char* destination, const std::string& text) {
    std::snprintf(destination, BREKKON_NAME_LENGTH, "%s", text.c_str());
}

// The handle is the WmaStream pointer that InitEncode released, carried as void*. The cast checks
// nothing, so the caller must pass such a pointer, and not after FinishEncode has destroyed it.
WmaStream* asStream(BrekkonStream stream) { return static_cast<WmaStream*>(stream); }

} // namespace

// Counts the same list that GetEncoderDetail indexes, so valid indexes there run from 0 to count -
// 1.
BREKKON_EXPORT int32_t GetNumEncodersSupported(uint32_t* count) {
    return guarded([&]() -> int32_t {
        if (count == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        *count = static_cast<uint32_t>(availableEncoders().size());
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t GetEncoderDetail(int32_t index, char name[BREKKON_NAME_LENGTH]) {
    return guarded([&]() -> int32_t {
        if (name == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        const auto encoders = availableEncoders();
        if (index < 0 || static_cast<size_t>(index) >= encoders.size())
            return BREKKON_NO_CODEC;
        copyText(name, encoders[static_cast<size_t>(index)].name);
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t GetNumDestFormatsSupported(const char* encoderName, const WAVEFORMATEX* format,
                                                  uint32_t* count) {
    return guarded([&]() -> int32_t {
        if (encoderName == nullptr || format == nullptr || count == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        *count = 0;
        const WmaEncoderInfo* encoder = findEncoder(encoderName);
        if (encoder == nullptr)
            return BREKKON_NO_CODEC;
        // offeredBitRates returns an empty list for unusable PCM, which would read as success with
        // a count of 0. With this test, BREKKON_OK and 0 mean that the PCM is acceptable but no
        // candidate bit rate is.
        if (!isUsablePcm(*format))
            return BREKKON_NO_FORMAT;
        *count = static_cast<uint32_t>(offeredBitRates(*encoder, *format).size());
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t GetDestFormatDetail(const char* encoderName, const WAVEFORMATEX* format, int32_t formatIndex,
                                           char text[BREKKON_NAME_LENGTH]) {
    return guarded([&]() -> int32_t {
        if (text == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        const WmaEncoderInfo* encoder = nullptr;
        uint32_t kbps = 0;
        // Also rejects a null encoderName or format, so format can be dereferenced for the text
        // below.
        if (const int32_t code = bitRateOfFormat(encoderName, format, formatIndex, encoder, kbps); code != BREKKON_OK)
            return code;
        copyText(text, formatText(kbps, *format));
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t GetBitRateFromFormatIndex(const char* encoderName, const WAVEFORMATEX* format,
                                                 int32_t formatIndex, uint32_t* kbps) {
    return guarded([&]() -> int32_t {
        if (kbps == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        const WmaEncoderInfo* encoder = nullptr;
        // *kbps is written only on success; after an error code it still holds the caller's old
        // value.
        return bitRateOfFormat(encoderName, format, formatIndex, encoder, *kbps);
    });
}

BREKKON_EXPORT int32_t GetSuggestedLengthOfBuffers(const char* encoderName, int32_t formatIndex,
                                                   const WAVEFORMATEX* format, uint32_t* outputLength,
                                                   uint32_t* inputLength) {
    return guarded([&]() -> int32_t {
        if (outputLength == nullptr || inputLength == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        const WmaEncoderInfo* encoder = nullptr;
        uint32_t kbps = 0;
        if (const int32_t code = bitRateOfFormat(encoderName, format, formatIndex, encoder, kbps); code != BREKKON_OK)
            return code;
        // This encoder is opened only to learn its frame size and is freed on return. Requiring a
        // positive size also keeps the division below from dividing by zero.
        const CodecContextPtr codec = openEncoder(*encoder, *format, kbps);
        if (!codec || codec->frame_size <= 0)
            return BREKKON_INIT_FAILED;
        // About a quarter of a second of audio in whole encoder frames.
        const auto frameSize = static_cast<uint32_t>(codec->frame_size);
        // Rounds up to whole encoder frames. At 44100 Hz with a frame size of 2048, a quarter
        // second is 11025 samples, and (11025 + 2047) / 2048 = 6 frames, so 12288 samples; 16-bit
        // stereo then needs 49152 input bytes.
        const uint32_t frames = (format->nSamplesPerSec / 4 + frameSize - 1) / frameSize * frameSize;
        // 1 kbps is 125 bytes per second, and the 64-bit product cannot overflow. For 128 kbps and
        // 12288 samples at 44100 Hz this gives 4458 bytes; doubling it and adding four packets of
        // 3200 suggests an output buffer of 21716 bytes, which leaves room for container overhead
        // and partly filled packets.
        const uint64_t encoded = uint64_t(kbps) * 125 * frames / format->nSamplesPerSec;
        *inputLength = frames * format->nBlockAlign;
        *outputLength = static_cast<uint32_t>(2 * encoded + 4 * kAsfPacketSize);
        return BREKKON_OK;
    });
}

// On success the caller owns the stream and must give it back through FinishEncode. *stream is
// cleared before anything can fail, so after an error it is null, provided the stream argument
// itself was not.
BREKKON_EXPORT int32_t InitEncode(BrekkonStream* stream, const char* encoderName, int32_t formatIndex,
                                  const WAVEFORMATEX* format, void*, void*) {
    return guarded([&]() -> int32_t {
        if (stream == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        *stream = nullptr;
        const WmaEncoderInfo* encoder = nullptr;
        uint32_t kbps = 0;
        if (const int32_t code = bitRateOfFormat(encoderName, format, formatIndex, encoder, kbps); code != BREKKON_OK)
            return code;
        std::unique_ptr<WmaStream> opened;
        if (const int32_t code = WmaStream::open(*encoder, *format, kbps, opened); code != BREKKON_OK)
            return code;
        *stream = opened.release();
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t GetHeader(BrekkonStream stream, uint8_t* header, uint32_t* length) {
    return guarded([&]() -> int32_t {
        if (stream == nullptr || header == nullptr || length == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        const auto& bytes = asStream(stream)->streamHeader();
        // A buffer that is too small is left untouched and *length receives the size needed, so
        // the caller can retry. Asking for the size this way still takes a non-null header
        // pointer, with *length set to 0.
        if (bytes.size() > *length) {
            *length = static_cast<uint32_t>(bytes.size());
            return BREKKON_UNKNOWN_ERROR;
        }
        std::memcpy(header, bytes.data(), bytes.size());
        *length = static_cast<uint32_t>(bytes.size());
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t Encode(BrekkonStream stream, uint8_t* output, uint32_t outputLength, uint32_t* outputBytes,
                              const uint8_t* pcm, uint32_t pcmBytes, int32_t* status) {
    return guarded([&]() -> int32_t {
        // Both results get their failure values before the arguments are checked, so every early
        // return, and an exception caught by guarded, leaves status at 1 and no output bytes
        // reported.
        if (status != nullptr)
            *status = 1;
        if (outputBytes != nullptr)
            *outputBytes = 0;
        if (stream == nullptr || output == nullptr || outputBytes == nullptr || status == nullptr ||
            (pcm == nullptr && pcmBytes > 0))
            return BREKKON_UNKNOWN_ERROR;
        WmaStream& s = *asStream(stream);
        // Once the stream has been ended its final header is settled, so further audio is refused.
        if (s.endWritingCalled())
            return BREKKON_UNKNOWN_ERROR;
        // All of the input is handed over before any output is taken. Output beyond outputLength
        // stays pending in the stream for the next Encode or FlushBuffers call, so a short buffer
        // delays bytes and loses none.
        if (const int32_t code = s.encode(pcm, pcmBytes); code != BREKKON_OK)
            return code;
        *outputBytes = static_cast<uint32_t>(s.takePending(output, outputLength));
        *status = 0;
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t FlushBuffers(BrekkonStream stream, uint8_t* output, uint32_t outputLength,
                                    uint32_t* outputBytes, uint8_t* header, uint32_t* headerLength) {
    return guarded([&]() -> int32_t {
        if (outputBytes != nullptr)
            *outputBytes = 0;
        if (stream == nullptr || output == nullptr || outputBytes == nullptr || header == nullptr ||
            headerLength == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        WmaStream& s = *asStream(stream);
        // Runs on every call, because callers repeat FlushBuffers until it returns no more bytes.
        if (const int32_t code = s.finish(); code != BREKKON_OK)
            return code;
        const auto& final = s.finalHeader();
        // The header size is checked before takePending removes anything from the stream. A caller
        // whose header buffer was too small can therefore retry with the reported size and still
        // receive all remaining bytes.
        if (final.size() > *headerLength) {
            *headerLength = static_cast<uint32_t>(final.size());
            return BREKKON_UNKNOWN_ERROR;
        }
        std::memcpy(header, final.data(), final.size());
        *headerLength = static_cast<uint32_t>(final.size());
        *outputBytes = static_cast<uint32_t>(s.takePending(output, outputLength));
        return BREKKON_OK;
    });
}

BREKKON_EXPORT int32_t IsEndWritingCalled(BrekkonStream stream, int32_t* called) {
    if (stream == nullptr || called == nullptr)
        return BREKKON_UNKNOWN_ERROR;
    *called = asStream(stream)->endWritingCalled() ? 1 : 0;
    return BREKKON_OK;
}

BREKKON_EXPORT int32_t FinishEncode(BrekkonStream stream) {
    if (stream == nullptr)
        return BREKKON_UNKNOWN_ERROR;
    // Takes back the ownership that InitEncode gave away and destroys the stream on return. Output
    // not yet fetched is lost, and the handle must not be used again.
    std::unique_ptr<WmaStream> owned(asStream(stream));
    return BREKKON_OK;
}

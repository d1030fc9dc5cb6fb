/*
 * Turns PCM chunks into an MP3 stream through a LAME library found at run time, behind a C
 * interface that reports failures as VARNENC codes. A caller asks for the buffer sizes, opens a
 * stream, feeds it chunks, finishes each file with a zero-byte call and at the end releases the
 * stream. The stream handle is an Mp3Stream, which keeps the format and a sample buffer for its
 * whole life but a LAME encoder only while a file is in progress. The size query and the stream
 * derive their limits from the same helpers, so they agree.
 */
#include "Varnenc.h"

#include "LameLibrary.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <new>
#include <utility>
#include <vector>

// Callers pass this record as raw memory, so a change of packing has to stop the build instead of
// shifting the fields read here.
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 && offsetof(WAVEFORMATEX, nBlockAlign) == 12 &&
              offsetof(WAVEFORMATEX, cbSize) == 16);

namespace varnenc {
namespace {

// The sample rates an MPEG audio layer III stream can carry (MPEG-1, MPEG-2 and MPEG-2.5).
bool isMpegSampleRate(uint32_t rate) {
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (r == rate)
            return true;
    return false;
}

// A format that passes has a block align of 1, 2 or 4, so later divisions by it cannot hit zero.
// For 16-bit stereo the check is 2 * 16 / 8 = 4. The average byte rate and cbSize are not looked
// at.
bool isSupportedPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == 1 && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && isMpegSampleRate(f.nSamplesPerSec);
}

uint32_t samplesPerMpegFrame(uint32_t rate) { return rate >= 32000 ? 1152 : 576; }

// About a quarter of a second of audio, in whole MP3 frames, per chunk.
uint32_t framesPerChunk(uint32_t rate) {
    const uint32_t perFrame = samplesPerMpegFrame(rate);
    // Rounds up to whole MPEG frames: at 44100 Hz, 11025 + 1151 = 12176, which holds 1152 ten
    // times, giving 11520 sample frames.
    return (rate / 4 + perFrame - 1) / perFrame * perFrame;
}

// LAME's own worst case for one encode call (lame.h), which also covers a flush (7200 bytes).
uint32_t mp3BufferBound(uint32_t samplesPerChannel) { return samplesPerChannel + samplesPerChannel / 4 + 7200; }

// Each encoder carries its own reference to the library, so the code behind close() stays loaded
// until the encoder is gone.
struct LameDeleter {
    std::shared_ptr<const LameLibrary> lib;
    void operator()(lame_global_flags* gfp) const {
        if (gfp != nullptr)
            lib->close(gfp);
    }
};
using LameEncoder = std::unique_ptr<lame_global_flags, LameDeleter>;

// A LAME encoder set up for `format` at `kbps`, or none when LAME refuses the combination. The
// output keeps the input's sample rate: LAME would otherwise resample silently.
LameEncoder openEncoder(const std::shared_ptr<const LameLibrary>& lib, const WAVEFORMATEX& format, uint32_t kbps) {
    // Owned from the first moment, so a refusal further down closes the encoder through the
    // deleter.
    LameEncoder gfp(lib->init(), LameDeleter{lib});
    if (!gfp)
        return gfp;
    const int rate = static_cast<int>(format.nSamplesPerSec);
    lib->setNumChannels(gfp.get(), format.nChannels);
    lib->setInSampleRate(gfp.get(), rate);
    lib->setOutSampleRate(gfp.get(), rate);
    lib->setVbr(gfp.get(), vbr_off);
    lib->setBitRate(gfp.get(), static_cast<int>(kbps));
    lib->setMode(gfp.get(), format.nChannels == 1 ? MONO : JOINT_STEREO);
    // Raw stream only: an Info tag would need rewriting the file's first frame at the end.
    lib->setWriteVbrTag(gfp.get(), 0);
    // LAME moves a bit rate it cannot use to the nearest one it can; we want the exact rate.
    if (lib->initParams(gfp.get()) != 0 || lib->getBitRate(gfp.get()) != static_cast<int>(kbps) ||
        lib->getOutSampleRate(gfp.get()) != rate)
        gfp.reset();
    return gfp;
}

// One stream serves several files in turn. It takes no lock, so calls on the same stream must not
// overlap.
class Mp3Stream {
  public:
    // The initialisers rely on the members' declaration order: chunkFrames_ must come before
    // outputCapacity_ and samples_. At 44100 Hz stereo this gives 11520 frames, 11520 + 2880 +
    // 7200 = 21600 output bytes and 23040 samples. No encoder is opened yet.
    Mp3Stream(std::shared_ptr<const LameLibrary> lib, const WAVEFORMATEX& format, uint32_t kbps)
        : lib_(std::move(lib)), format_(format), kbps_(kbps),
          chunkFrames_(framesPerChunk(format.nSamplesPerSec)), outputCapacity_(mp3BufferBound(chunkFrames_)),
          samples_(static_cast<std::size_t>(chunkFrames_) * format.nChannels) {}

    bool start() {
        encoder_ = openEncoder(lib_, format_, kbps_);
        return static_cast<bool>(encoder_);
    }

    int32_t encode(const uint8_t* pcm, uint32_t bytes, uint8_t* mp3, uint32_t& written) {
        written = 0;
        // This bound keeps toSigned16 inside samples_, which holds exactly one chunk. A partial
        // sample frame is refused rather than cut off.
        if (bytes % format_.nBlockAlign != 0 || bytes / format_.nBlockAlign > chunkFrames_ || pcm == nullptr)
            return VARNENC_INVALID_PARAMETERS;
        // After finish() or endFile() there is no encoder, so the first chunk of the next file
        // opens a fresh one with the same settings.
        if (!encoder_ && !start())
            return VARNENC_STREAM_INIT_FAILED;
        const uint32_t frames = bytes / format_.nBlockAlign;
        toSigned16(pcm, frames * format_.nChannels);
        // The mono call wants a left and a right channel, so it gets the same samples twice. A
        // result of 0 is normal: LAME holds samples back until it can complete a frame.
        const int out = format_.nChannels == 2
                            ? lib_->encodeInterleaved(encoder_.get(), samples_.data(), static_cast<int>(frames),
                                                      mp3, static_cast<int>(outputCapacity_))
                            : lib_->encodeBuffer(encoder_.get(), samples_.data(), samples_.data(),
                                                 static_cast<int>(frames), mp3, static_cast<int>(outputCapacity_));
        if (out < 0)
            return VARNENC_ENCODING_FAILED;
        written = static_cast<uint32_t>(out);
        return VARNENC_OK;
    }

    int32_t finish(uint8_t* mp3, uint32_t& written) {
        written = 0;
        if (!encoder_)
            return VARNENC_OK; // nothing was encoded since the last finish
        const int out = lib_->flush(encoder_.get(), mp3, static_cast<int>(outputCapacity_));
        // Dropped before the result is checked, so a failed flush also leaves the stream ready for
        // a new file.
        encoder_.reset();
        if (out < 0)
            return VARNENC_ENCODING_FAILED;
        written = static_cast<uint32_t>(out);
        return VARNENC_OK;
    }

    void endFile() { encoder_.reset(); }

  private:
    void toSigned16(const uint8_t* pcm, uint32_t count) {
        if (format_.wBitsPerSample == 8) {
            // 8-bit PCM is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
            // 32512.
            for (uint32_t i = 0; i < count; ++i)
                samples_[i] = static_cast<int16_t>((pcm[i] - 128) * 256);
        } else {
            std::memcpy(samples_.data(), pcm, count * sizeof(int16_t)); // the capture may be unaligned
        }
    }

    std::shared_ptr<const LameLibrary> lib_;
    WAVEFORMATEX format_;
    uint32_t kbps_;
    uint32_t chunkFrames_;
    uint32_t outputCapacity_;
    std::vector<int16_t> samples_;
    LameEncoder encoder_{nullptr, LameDeleter{}};
};

// Nothing may escape into the C callers; LAME itself does not throw, our containers may.
template <typename Body> int32_t guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VARNENC_NO_MEMORY;
    } catch (...) {
        return VARNENC_INVALID_PARAMETERS;
    }
}

// Whether LAME takes a format at a bit rate does not change while the library stays loaded; the
// engine and the program ask it for every format and rate again and again.
bool acceptsExactly(const std::shared_ptr<const LameLibrary>& lib, const WAVEFORMATEX& f, uint32_t kbps) {
    using Key = std::tuple<const LameLibrary*, uint32_t, uint16_t, uint32_t>;
    // The bit depth is not part of the key because openEncoder never uses it: samples reach LAME
    // as 16-bit either way.
    static std::mutex mutex;
    static std::map<Key, bool> known;
    const Key key{lib.get(), f.nSamplesPerSec, f.nChannels, kbps};
    {
        std::lock_guard lock(mutex);
        if (auto found = known.find(key); found != known.end())
            return found->second;
    }
    // LAME runs outside the lock. Two threads may then test the same key at once, and emplace
    // keeps the first answer.
    const bool accepted = static_cast<bool>(openEncoder(lib, f, kbps));
    std::lock_guard lock(mutex);
    known.emplace(key, accepted);
    return accepted;
}

int32_t lookupCode(LameLookup outcome) {
    switch (outcome) {
    case LameLookup::Found:
        return VARNENC_OK;
    case LameLookup::Incomplete:
        return VARNENC_LIBRARY_INCOMPLETE;
    case LameLookup::NotFound:
        break;
    }
    return VARNENC_LIBRARY_NOT_FOUND;
}

} // namespace
} // namespace varnenc

using namespace varnenc;

extern "C" int32_t FindLAMEEncoder(const char* folder) {
    return guarded([&]() -> int32_t {
        const LameLookupResult found = findLame(folder != nullptr ? folder : "");
        if (found.outcome != LameLookup::Found)
            return lookupCode(found.outcome);
        // Finding the library is not enough: a trial encoder for 44100 Hz, 16-bit stereo at 128
        // kbps must open too. It is closed again before the function returns.
        const WAVEFORMATEX cd{1, 2, 44100, 176400, 4, 16, 0};
        return openEncoder(found.library, cd, 128) ? VARNENC_OK : VARNENC_STREAM_INIT_FAILED;
    });
}

extern "C" int32_t LAMEIsBitRateSupportedForThisFormat(const VarnencBitRate* bitRate, const WAVEFORMATEX* format) {
    return guarded([&]() -> int32_t {
        if (bitRate == nullptr || format == nullptr)
            return VARNENC_INVALID_PARAMETERS;
        if (!isSupportedPcm(*format) || bitRate->kbps == 0)
            return VARNENC_FORMAT_NOT_SUPPORTED;
        // No folder is given here, so the answer depends on the library currentLame() returns.
        const auto lib = currentLame();
        if (!lib)
            return VARNENC_LIBRARY_NOT_FOUND;
        return acceptsExactly(lib, *format, bitRate->kbps) ? VARNENC_OK : VARNENC_FORMAT_NOT_SUPPORTED;
    });
}

extern "C" int32_t GetSuggestedLengthOfBuffersForLame(const VarnencBitRate* bitRate, const WAVEFORMATEX* format,
                                                      uint32_t* outputLength, uint32_t* inputLength) {
    if (bitRate == nullptr || format == nullptr || outputLength == nullptr || inputLength == nullptr)
        return VARNENC_INVALID_PARAMETERS;
    if (!isSupportedPcm(*format) || bitRate->kbps == 0)
        return VARNENC_FORMAT_NOT_SUPPORTED;
    // Needs no LAME library and does not test whether LAME accepts the bit rate. For 44100 Hz,
    // 16-bit stereo it gives 11520 * 4 = 46080 input bytes and 21600 output bytes.
    const uint32_t frames = framesPerChunk(format->nSamplesPerSec);
    *inputLength = frames * format->nBlockAlign;
    *outputLength = mp3BufferBound(frames);
    return VARNENC_OK;
}

extern "C" int32_t InitLAMEWaveMP3Conversion(const char* folder, const WAVEFORMATEX* format,
                                             const VarnencBitRate* bitRate, VarnencStream* stream) {
    return guarded([&]() -> int32_t {
        if (format == nullptr || bitRate == nullptr || stream == nullptr)
            return VARNENC_INVALID_PARAMETERS;
        *stream = nullptr;
        if (!isSupportedPcm(*format) || bitRate->kbps == 0)
            return VARNENC_FORMAT_NOT_SUPPORTED;
        const LameLookupResult found = findLame(folder != nullptr ? folder : "");
        if (found.outcome != LameLookup::Found)
            return lookupCode(found.outcome);
        auto mp3 = std::make_unique<Mp3Stream>(found.library, *format, bitRate->kbps);
        // Opening the encoder now reports a refused combination here instead of at the first
        // chunk. On failure the unique_ptr frees the stream and the caller's handle stays null; on
        // success the caller owns it until UnInitLAMEWaveMP3Conversion.
        if (!mp3->start())
            return VARNENC_FORMAT_NOT_SUPPORTED;
        *stream = mp3.release();
        return VARNENC_OK;
    });
}

extern "C" int32_t LAMEConvertWaveMP3(VarnencStream stream, const uint8_t* pcm, uint8_t* mp3, uint32_t pcmBytes,
                                      uint32_t* mp3Bytes) {
    if (stream == nullptr || mp3 == nullptr || mp3Bytes == nullptr)
        return VARNENC_INVALID_PARAMETERS;
    auto* s = static_cast<Mp3Stream*>(stream);
    // The byte count alone picks the action, so `pcm` may be null when finishing, but `mp3` may
    // not.
    return pcmBytes == 0 ? s->finish(mp3, *mp3Bytes) : s->encode(pcm, pcmBytes, mp3, *mp3Bytes);
}

extern "C" int32_t DeInitLAMEStream(VarnencStream stream) {
    if (stream == nullptr)
        return VARNENC_INVALID_PARAMETERS;
    static_cast<Mp3Stream*>(stream)->endFile();
    return VARNENC_OK;
}

extern "C" int32_t UnInitLAMEWaveMP3Conversion(VarnencStream stream) {
    if (stream == nullptr)
        return VARNENC_INVALID_PARAMETERS;
    // Deletes the stream on return. An encoder still open is closed without a flush, so a caller
    // that wants the end of the audio must finish first.
    std::unique_ptr<Mp3Stream> owned(static_cast<Mp3Stream*>(stream));
    return VARNENC_OK;
}

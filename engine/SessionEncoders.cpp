/*
 * Encodes captured PCM to MP3 through Varnenc or to WMA through the WMA library, behind the one
 * interface the save thread calls. The two create functions build an encoder, run its start and
 * hand it over only when that succeeded; a file then goes through fileHeader, encode for its
 * buffers and endFile. Both encoders gather a call's output in encoded_, so the pointer they give
 * out holds until the next encode. At a file's end MP3 keeps its stream handle, while WMA closes
 * its stream and opens another when next needed. No lock guards this state, so calls on one
 * encoder must not overlap.
 */
#include "SessionEncoders.h"

#include "EncoderResults.h"
#include "EngineLog.h"
#include "Varnenc.h"
#include "WmaLibrary.h"

namespace kr::engine {
namespace {

// Mp3SessionEncoder::endFile passes its result through here on success too, so both translations
// have to keep VARNENC_OK as 0, or a clean end would count as a failure.
int32_t varnencFailure(int32_t result) { return TranslateSessionEncoderResult(TranslateVarnencResult(result)); }
int32_t wmaFailure(WmaStep step) { return TranslateSessionEncoderResult(TranslateWmaStep(step)); }

VarnencBitRate bitRateRecord(uint32_t kbps) { return VarnencBitRate{kbps, {0, 0}}; }

class Mp3SessionEncoder final : public SessionEncoder {
  public:
    Mp3SessionEncoder(const WAVEFORMATEX& format, uint32_t kbps) : format_(format), kbps_(kbps) {}
    ~Mp3SessionEncoder() override {
        // Still null when start failed at the buffer lengths, before a stream was made.
        if (stream_ != nullptr)
            UnInitLAMEWaveMP3Conversion(stream_);
    }

    int32_t start() {
        const VarnencBitRate rate = bitRateRecord(kbps_);
        uint32_t outputLength = 0;
        // Fills in inputLength_ as well, which later bounds the chunks in encode; output_ gets the
        // matching size, so the two belong together.
        if (int32_t r = GetSuggestedLengthOfBuffersForLame(&rate, &format_, &outputLength, &inputLength_))
            return varnencFailure(r);
        output_.resize(outputLength);
        if (int32_t r = InitLAMEWaveMP3Conversion(EngineFolder().c_str(), &format_, &rate, &stream_))
            return varnencFailure(r);
        Trace("VMInitEncoding : Initializing MP3 encoder");
        return VMRE_ERROR_NO_ERROR;
    }

    uint32_t suggestedInputBytes() const override { return inputLength_; }
    int32_t compressionRatio(uint64_t* ratio) const override {
        *ratio = CompressionRatio(format_, kbps_, true);
        return VMRE_ERROR_NO_ERROR;
    }
    int32_t fileHeader(std::vector<uint8_t>* header) override {
        header->clear(); // a raw MP3 stream
        return VMRE_ERROR_NO_ERROR;
    }

    int32_t encode(const uint8_t* pcm, uint32_t bytes, const uint8_t** out, uint32_t* outBytes) override {
        encoded_.clear();
        // Varnenc takes at most the suggested chunk per call; a larger buffer goes in pieces.
        for (uint32_t done = 0; done < bytes;) {
            // With inputLength_ 4608, a buffer of 10000 bytes goes in as 4608, 4608 and 784.
            const uint32_t chunk = std::min(bytes - done, inputLength_);
            uint32_t got = 0;
            if (int32_t r = LAMEConvertWaveMP3(stream_, pcm + done, output_.data(), chunk, &got))
                return varnencFailure(r);
            // LAME may hold audio back, so got can be 0; an encode that yields nothing at all is
            // still a success, and the save thread then writes nothing.
            encoded_.insert(encoded_.end(), output_.begin(), output_.begin() + got);
            done += chunk;
        }
        *out = encoded_.data();
        *outBytes = static_cast<uint32_t>(encoded_.size());
        return VMRE_ERROR_NO_ERROR;
    }

    // The frames LAME still holds end the file; the next audio starts a new stream.
    int32_t endFile(std::vector<uint8_t>* tail) override {
        tail->clear();
        uint32_t got = 0;
        // No input and a length of 0 ask for the held frames instead of encoding.
        const int32_t flushed = LAMEConvertWaveMP3(stream_, nullptr, output_.data(), 0, &got);
        if (flushed == VARNENC_OK)
            tail->assign(output_.begin(), output_.begin() + got);
        // Runs even when the flush failed, so that the next file does not continue this one's
        // stream. The flush error is the one reported when both fail.
        const int32_t ended = DeInitLAMEStream(stream_);
        return varnencFailure(flushed != VARNENC_OK ? flushed : ended);
    }

    int32_t finish(std::vector<uint8_t>* remaining, std::vector<uint8_t>* finalHeader) override {
        finalHeader->clear();
        return endFile(remaining);
    }

  private:
    // A copy, because the encoder outlives the call that passed the format in.
    WAVEFORMATEX format_;
    uint32_t kbps_;
    uint32_t inputLength_ = 0;
    VarnencStream stream_ = nullptr;
    std::vector<uint8_t> output_;
    std::vector<uint8_t> encoded_;
};

// One WMA stream per file: the stream header opens the file, the flushed rest ends it, and the
// final header (of the stream header's length) goes to the session's header file.
class WmaSessionEncoder final : public SessionEncoder {
  public:
    WmaSessionEncoder(std::string name, int32_t formatIndex, const WAVEFORMATEX& format)
        : name_(std::move(name)), formatIndex_(formatIndex), format_(format) {}
    ~WmaSessionEncoder() override {
        // The stream has to end first: finishing it calls into the library that is released next.
        endStream();
        if (holdsLibrary_)
            ReleaseWmaLibrary();
    }

    int32_t start() {
        if (AcquireWmaLibrary() != 0)
            return wmaFailure(WmaStep::Library);
        // Set before the steps that can still fail, so that the destructor gives the library back
        // when start stops halfway.
        holdsLibrary_ = true;
        const WmaEntryPoints& wma = WmaLibrary();
        uint32_t outputLength = 0;
        if (wma.getSuggestedLengthOfBuffers(name_.c_str(), formatIndex_, &format_, &outputLength, &inputLength_))
            return wmaFailure(WmaStep::BufferLengths);
        if (wma.getBitRateFromFormatIndex(name_.c_str(), &format_, formatIndex_, &kbps_))
            return wmaFailure(WmaStep::BitRate);
        output_.resize(outputLength);
        return startStream();
    }

    uint32_t suggestedInputBytes() const override { return inputLength_; }
    int32_t compressionRatio(uint64_t* ratio) const override {
        *ratio = CompressionRatio(format_, kbps_, false);
        return VMRE_ERROR_NO_ERROR;
    }

    int32_t fileHeader(std::vector<uint8_t>* header) override {
        // After endFile there is no stream, so for a following file this is normally where the new
        // one starts, ahead of its audio.
        if (int32_t r = ensureStream())
            return r;
        header->resize(BREKKON_MAX_HEADER_LENGTH);
        // Goes in as the room available and comes back as the header's real length, to which the
        // vector is then cut.
        uint32_t length = BREKKON_MAX_HEADER_LENGTH;
        if (WmaLibrary().getHeader(stream_, header->data(), &length))
            return wmaFailure(WmaStep::Header);
        header->resize(length);
        return VMRE_ERROR_NO_ERROR;
    }

    int32_t encode(const uint8_t* pcm, uint32_t bytes, const uint8_t** out, uint32_t* outBytes) override {
        if (int32_t r = ensureStream())
            return r;
        encoded_.clear();
        const uint8_t* input = pcm;
        uint32_t inputBytes = bytes;
        // What does not fit the output buffer waits in the stream: ask until it is all out.
        for (;;) {
            uint32_t got = 0;
            int32_t status = 0;
            if (WmaLibrary().encode(stream_, output_.data(), static_cast<uint32_t>(output_.size()), &got, input,
                                    inputBytes, &status))
                return wmaFailure(WmaStep::Encode);
            // A second way to fail: the call itself succeeded, but a positive status still rejects
            // the buffer. Zero and negative values pass.
            if (status > 0)
                return wmaFailure(WmaStep::EncodeStatus);
            encoded_.insert(encoded_.end(), output_.begin(), output_.begin() + got);
            // A full output buffer may mean that more is waiting. With 4096 bytes of room, 4096
            // and then 1000 end the loop after two calls; an exact fit costs one more call that
            // gives 0.
            if (got < output_.size())
                break;
            // The PCM is handed over once; passing it again would encode the same audio twice.
            input = nullptr, inputBytes = 0;
        }
        *out = encoded_.data();
        *outBytes = static_cast<uint32_t>(encoded_.size());
        return VMRE_ERROR_NO_ERROR;
    }

    // Ending twice is harmless: without a stream the tail is empty and the result is success. The
    // stream is closed even when the flush fails, and the flush result is what the caller sees.
    int32_t endFile(std::vector<uint8_t>* tail) override {
        tail->clear();
        if (stream_ == nullptr)
            return VMRE_ERROR_NO_ERROR;
        const int32_t r = flush(tail);
        endStream();
        return r;
    }

    int32_t finish(std::vector<uint8_t>* remaining, std::vector<uint8_t>* finalHeader) override {
        // The flush inside endFile sets finalHeader_, so it must come before the copy. When the
        // file was already ended, the header kept from that flush is returned.
        const int32_t r = endFile(remaining);
        *finalHeader = finalHeader_;
        return r;
    }

  private:
    int32_t startStream() {
        if (WmaLibrary().initEncode(&stream_, name_.c_str(), formatIndex_, &format_, nullptr, nullptr)) {
            // Null is the sign for "no stream" that ensureStream, endFile and endStream rely on,
            // so a failed start must not leave anything else here.
            stream_ = nullptr;
            return wmaFailure(WmaStep::Init);
        }
        Trace("VMInitEncoding : Initializing WMA encoder");
        return VMRE_ERROR_NO_ERROR;
    }

    // A file after one that ended gets a stream of its own.
    int32_t ensureStream() { return stream_ != nullptr ? VMRE_ERROR_NO_ERROR : startStream(); }

    int32_t flush(std::vector<uint8_t>* tail) {
        std::vector<uint8_t> header(BREKKON_MAX_HEADER_LENGTH);
        for (;;) {
            // Reset on each pass, since the call overwrites the length with that of the header it
            // returned.
            uint32_t got = 0, headerLength = BREKKON_MAX_HEADER_LENGTH;
            if (WmaLibrary().flushBuffers(stream_, output_.data(), static_cast<uint32_t>(output_.size()), &got,
                                          header.data(), &headerLength))
                return wmaFailure(WmaStep::Flush);
            // Taken before the check for the end, so the header of the last pass, the one with no
            // more audio, is the one that stays.
            finalHeader_.assign(header.begin(), header.begin() + headerLength);
            if (got == 0)
                return VMRE_ERROR_NO_ERROR;
            tail->insert(tail->end(), output_.begin(), output_.begin() + got);
        }
    }

    // A failure to finish is only traced. The handle is dropped either way, so it is not finished
    // a second time and the next file can start afresh.
    void endStream() {
        if (stream_ != nullptr && WmaLibrary().finishEncode(stream_) != BREKKON_OK)
            Trace("VMUnInitEncoding : WMA stream not finished (%d)", TranslateWmaStep(WmaStep::Finish));
        stream_ = nullptr;
    }

    std::string name_;
    int32_t formatIndex_;
    WAVEFORMATEX format_;
    bool holdsLibrary_ = false;
    uint32_t inputLength_ = 0;
    uint32_t kbps_ = 0;
    BrekkonStream stream_ = nullptr;
    std::vector<uint8_t> output_;
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> finalHeader_;
};

}  // namespace

// The order of kMp3Candidates is kept, and CreateMp3SessionEncoder uses positions in this list as
// format indexes, so reordering the candidates changes what an index means.
std::vector<uint32_t> AcceptedMp3BitRates(const WAVEFORMATEX& format, int32_t* lastCheck) {
    std::vector<uint32_t> accepted;
    int32_t last = 0;
    for (uint32_t kbps : kMp3Candidates) {
        const VarnencBitRate rate = bitRateRecord(kbps);
        last = TranslateVarnencResult(LAMEIsBitRateSupportedForThisFormat(&rate, &format));
        if (last == 0)
            accepted.push_back(kbps);
    }
    // The result for the last candidate alone: it can be non-zero although other rates were
    // accepted, and 0 although others were refused.
    if (lastCheck != nullptr)
        *lastCheck = last;
    return accepted;
}

// For 44100 Hz, 16-bit stereo at 128 kbps: 176400 / 16384 gives 10, less one is 9. The lower ratio
// makes the disk-space estimate larger, on the cautious side.
uint64_t CompressionRatio(const WAVEFORMATEX& format, uint32_t kbps, bool mp3) {
    const uint64_t encodedPerSecond = uint64_t(kbps) * 1024 / 8;
    uint64_t pcmPerSecond = uint64_t(format.nBlockAlign) * format.nSamplesPerSec;
    if (mp3 && format.wBitsPerSample == 8)
        pcmPerSecond *= 2;
    uint64_t ratio = 1;
    // Reached only when the quotient is at least 1, so the unsigned subtraction cannot wrap. A
    // zero rate, or one not below the PCM rate, leaves 1, and the result is never 0 because
    // callers divide by it.
    if (encodedPerSecond > 0 && encodedPerSecond < pcmPerSecond)
        ratio = pcmPerSecond / encodedPerSecond - 1;
    return ratio < 1 ? 1 : ratio;
}

// The index counts only the rates accepted for this format: with 32, 64 and 128 accepted, index 1
// is 64. On any failure *encoder is left as it was.
int32_t CreateMp3SessionEncoder(const WAVEFORMATEX& format, int32_t formatIndex,
                                std::unique_ptr<SessionEncoder>* encoder) {
    const std::vector<uint32_t> rates = AcceptedMp3BitRates(format);
    if (formatIndex < 0 || static_cast<size_t>(formatIndex) >= rates.size())
        return TranslateSessionEncoderResult(10);
    auto mp3 = std::make_unique<Mp3SessionEncoder>(format, rates[static_cast<size_t>(formatIndex)]);
    if (int32_t r = mp3->start())
        return r;
    *encoder = std::move(mp3);
    return VMRE_ERROR_NO_ERROR;
}

// Unlike for MP3, the index goes to the library unchecked, and a bad one shows up as a failed step
// of start. The half-started encoder then cleans up in its destructor.
int32_t CreateWmaSessionEncoder(const EncoderEntry& entry, const WAVEFORMATEX& format, int32_t formatIndex,
                                std::unique_ptr<SessionEncoder>* encoder) {
    auto wma = std::make_unique<WmaSessionEncoder>(entry.name, formatIndex, format);
    if (int32_t r = wma->start())
        return r;
    *encoder = std::move(wma);
    return VMRE_ERROR_NO_ERROR;
}

}  // namespace kr::engine

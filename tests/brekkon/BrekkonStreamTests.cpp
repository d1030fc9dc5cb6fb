// A WMA stream written the way the engine writes a recording: the stream header, the encoded
// data, the flushed rest; the final header kept in a header file and merged when reading.
#include "AudioCheck.h"
#include "BrekkonLibrary.h"
#include "WmaHeaderMerge.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace krtest;

namespace {

// Drives the encoder library through a complete recording and judges it by status codes and by the
// audio that comes back. writeStream makes the calls in the order the library needs: suggested
// sizes, init, header, encode, flush, finish. It returns the recording and its final header as
// separate byte vectors, which the tests write to a temporary folder, join with MergeHeader and
// then probe. The misuse test calls the entry points directly, because it has to break that order
// on purpose.
struct WrittenStream {
    std::vector<uint8_t> recording;   // as the engine's file holds it
    std::vector<uint8_t> finalHeader; // as the header file holds it
    uint32_t frameSamples = 0;
};

// Feeds `pcm` in suggested-size chunks and flushes with a deliberately small output buffer, so
// that bytes which do not fit must wait for the next call.
WrittenStream writeStream(const WAVEFORMATEX& f, int32_t formatIndex, const std::vector<uint8_t>& pcm) {
    const auto& lib = BrekkonLibrary::get();
    const std::string encoder = lib.firstEncoder();
    WrittenStream out;
    uint32_t outLen = 0, inLen = 0;
    // Both sizes come from the library: outLen sizes the output buffer and inLen is the step of
    // the encode loop, so it must come back above zero.
    EXPECT_EQ(lib.getSuggestedLengthOfBuffers(encoder.c_str(), formatIndex, &f, &outLen, &inLen), BREKKON_OK);
    BrekkonStream stream = nullptr;
    EXPECT_EQ(lib.initEncode(&stream, encoder.c_str(), formatIndex, &f, nullptr, nullptr), BREKKON_OK);
    // An ASSERT cannot be used in a function that returns a value, so a missing stream ends the
    // function by hand. The caller recognises this by the empty finalHeader.
    if (stream == nullptr)
        return out;
    std::vector<uint8_t> header(BREKKON_MAX_HEADER_LENGTH);
    // The length goes in as the buffer's capacity and comes back as the number of header bytes.
    uint32_t headerLen = static_cast<uint32_t>(header.size());
    EXPECT_EQ(lib.getHeader(stream, header.data(), &headerLen), BREKKON_OK);
    out.recording.assign(header.begin(), header.begin() + headerLen);

    std::vector<uint8_t> output(outLen);
    for (size_t pos = 0; pos < pcm.size(); pos += inLen) {
        // The last chunk takes what is left: 10000 bytes with an inLen of 4096 go in as 4096, 4096
        // and 1808.
        const auto chunk = static_cast<uint32_t>(std::min<size_t>(inLen, pcm.size() - pos));
        uint32_t got = 0;
        // Starts at a value that is not success, so a call that leaves the status untouched fails
        // the check.
        int32_t status = -1;
        EXPECT_EQ(lib.encode(stream, output.data(), outLen, &got, pcm.data() + pos, chunk, &status), BREKKON_OK);
        EXPECT_EQ(status, 0);
        // Only the first `got` bytes belong to this call; the rest of the buffer is left over from
        // earlier ones.
        out.recording.insert(out.recording.end(), output.begin(), output.begin() + got);
    }
    // Preset to the opposite of the expected answer, so the 0 must come from the library.
    int32_t ended = 1;
    EXPECT_EQ(lib.isEndWritingCalled(stream, &ended), BREKKON_OK);
    EXPECT_EQ(ended, 0);

    std::vector<uint8_t> finalHeader(BREKKON_MAX_HEADER_LENGTH);
    // Flushing repeats until a call returns no more data. The bound keeps a library that never
    // runs dry from hanging the test.
    for (int round = 0; round < 1000; ++round) {
        // finalLen is capacity on the way in and length on the way out, so it has to be reset for
        // each round.
        uint32_t got = 0, finalLen = static_cast<uint32_t>(finalHeader.size());
        EXPECT_EQ(lib.flushBuffers(stream, output.data(), 1000, &got, finalHeader.data(), &finalLen), BREKKON_OK);
        EXPECT_EQ(finalLen, headerLen) << "the final header replaces the stream header in place";
        // Taken in every round, also the one that returns no data, so the header of the last flush
        // is the one kept.
        out.finalHeader.assign(finalHeader.begin(), finalHeader.begin() + finalLen);
        if (got == 0)
            break;
        out.recording.insert(out.recording.end(), output.begin(), output.begin() + got);
    }
    EXPECT_EQ(lib.isEndWritingCalled(stream, &ended), BREKKON_OK);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(lib.finishEncode(stream), BREKKON_OK);
    return out;
}

} // namespace

// Covers three rates, both channel counts and both sample widths. The frame lengths all come to
// about 46.4 ms (2048 / 44100, 1024 / 22050, 512 / 11025), which is the tolerance for the decoded
// length.
TEST(BrekkonStream, RecordingMergedWithItsHeaderFileDecodesToTheToneAtFullLength) {
    struct Case {
        WAVEFORMATEX format;
        int32_t formatIndex;
        double frameSeconds; // the encoder's frame
    } cases[] = {{pcmFormat(44100, 2, 16), 8, 2048 / 44100.0},
                 {pcmFormat(22050, 1, 16), 2, 1024 / 22050.0},
                 {pcmFormat(11025, 1, 8), 0, 512 / 11025.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.nSamplesPerSec);
        const double seconds = 10.0;
        const auto pcm = sinePcm(c.format.nSamplesPerSec, c.format.nChannels, c.format.wBitsPerSample, 440, seconds);
        const WrittenStream written = writeStream(c.format, c.formatIndex, pcm);
        // Stops here if writeStream gave up early; the comparison below cuts the recording to the
        // size of this header.
        ASSERT_FALSE(written.finalHeader.empty());
        EXPECT_NE(written.finalHeader,
                  std::vector<uint8_t>(written.recording.begin(), written.recording.begin() + written.finalHeader.size()))
            << "the final header carries what the stream header could not know";

        TempFolder dir;
        writeAll(dir / "rec.wma", written.recording);
        writeAll(dir / "rec.KR.HDR", written.finalHeader);
        ASSERT_TRUE(MergeHeader(dir / "rec.KR.HDR", dir / "rec.wma", dir / "merged.wma"));

        const auto info = probe(dir / "merged.wma");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->codec, "wmav2");
        EXPECT_EQ(info->sampleRate, int(c.format.nSamplesPerSec));
        EXPECT_EQ(info->channels, int(c.format.nChannels));
        EXPECT_NEAR(info->containerSeconds, seconds, c.frameSeconds + 0.001) << "the duration the header states";
        const auto decoded = decodeMono(dir / "merged.wma");
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(decoded->seconds(), seconds, c.frameSeconds);
        EXPECT_NEAR(dominantFrequency(*decoded), 440, 5);
        // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354, so values from roughly
        // 0.294 to 0.414 pass. This catches audio that has the right pitch but the wrong level.
        EXPECT_NEAR(rms(*decoded), 0.5 / std::sqrt(2.0), 0.06);

        // The provisional header alone does not know the length; the merge is what fixes it.
        const auto unmerged = probe(dir / "rec.wma");
        ASSERT_TRUE(unmerged);
        EXPECT_GT(std::abs(unmerged->containerSeconds - seconds), 1.0);
    }
}

// One stream is taken through refused and accepted calls in turn, so the test also shows that a
// refused call leaves the stream usable.
TEST(BrekkonStream, KeepsOrderAndRefusesMisuse) {
    const auto& lib = BrekkonLibrary::get();
    const std::string encoder = lib.firstEncoder();
    const WAVEFORMATEX f = pcmFormat(44100, 2, 16);
    BrekkonStream stream = nullptr;
    // A failed init must leave the handle null, so that callers can test it.
    EXPECT_EQ(lib.initEncode(&stream, "no such encoder", 0, &f, nullptr, nullptr), BREKKON_NO_CODEC);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(lib.initEncode(&stream, encoder.c_str(), 99, &f, nullptr, nullptr), BREKKON_NO_FORMAT);
    ASSERT_EQ(lib.initEncode(&stream, encoder.c_str(), 0, &f, nullptr, nullptr), BREKKON_OK);

    uint8_t tiny[16];
    uint32_t len = sizeof tiny;
    EXPECT_EQ(lib.getHeader(stream, tiny, &len), BREKKON_UNKNOWN_ERROR);
    EXPECT_GT(len, sizeof tiny) << "a buffer too small is told the length it needs";
    EXPECT_LE(len, uint32_t(BREKKON_MAX_HEADER_LENGTH));

    std::vector<uint8_t> out(65536), header(BREKKON_MAX_HEADER_LENGTH);
    const auto pcm = sinePcm(44100, 2, 16, 1000, 0.5);
    uint32_t got = 0;
    int32_t status = 0;
    // Two channels of 16 bits make 4 bytes per sample frame, so 3 bytes cannot be a whole one.
    EXPECT_EQ(lib.encode(stream, out.data(), uint32_t(out.size()), &got, pcm.data(), 3, &status),
              BREKKON_UNKNOWN_ERROR)
        << "a partial sample frame";
    // The status was 0 before the call, so the 1 is the library's own report of the refusal.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lib.encode(stream, out.data(), uint32_t(out.size()), &got, pcm.data(), uint32_t(pcm.size()), &status),
              BREKKON_OK);
    EXPECT_EQ(status, 0);
    uint32_t headerLen = static_cast<uint32_t>(header.size());
    // A single flush ends the writing, whether or not it has returned all the data.
    EXPECT_EQ(lib.flushBuffers(stream, out.data(), uint32_t(out.size()), &got, header.data(), &headerLen), BREKKON_OK);
    EXPECT_EQ(lib.encode(stream, out.data(), uint32_t(out.size()), &got, pcm.data(), uint32_t(pcm.size()), &status),
              BREKKON_UNKNOWN_ERROR)
        << "after the end of writing nothing more is encoded";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lib.finishEncode(stream), BREKKON_OK);
    EXPECT_EQ(lib.finishEncode(nullptr), BREKKON_UNKNOWN_ERROR);
    int32_t ended = 0;
    EXPECT_EQ(lib.isEndWritingCalled(nullptr, &ended), BREKKON_UNKNOWN_ERROR);
}

// With no PCM the encode loop never runs, so the recording is the stream header plus whatever the
// flush returns. Only the container is checked, as there is no tone to measure.
TEST(BrekkonStream, AStreamEndedWithoutAudioIsStillAValidFile) {
    const WrittenStream written = writeStream(pcmFormat(22050, 2, 16), 0, {});
    TempFolder dir;
    writeAll(dir / "rec.wma", written.recording);
    writeAll(dir / "rec.KR.HDR", written.finalHeader);
    ASSERT_TRUE(MergeHeader(dir / "rec.KR.HDR", dir / "rec.wma", dir / "merged.wma"));
    const auto info = probe(dir / "merged.wma");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, 22050);
}

// Varnenc against the real LAME library, with ffprobe/ffmpeg as the judge of what it writes.
#include "AudioCheck.h"
#include "Varnenc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace krtest;
namespace fs = std::filesystem;

namespace {

// Bit rates in kbps tried on each format. The list runs past the MPEG-2 and MPEG-2.5 limits, so
// refusals are tested as well as acceptances.
constexpr uint32_t kCandidates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Derives the dependent fields so that they agree: 44100 Hz, 2 channels and 16 bits give a block
// of 4 bytes and 176400 bytes per second.
WAVEFORMATEX pcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{1, channels, rate, rate * align, align, bits, 0};
}

// Answers the first match in directory order, with symbolic links resolved to the actual library
// file, or an empty path when no directory has it.
fs::path systemLibrary(const char* name) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                            "/usr/lib64", "/usr/lib"})
        if (fs::exists(fs::path(dir) / name))
            return fs::canonical(fs::path(dir) / name);
    return {};
}

// Hides the system's LAME for the life of the object.
class NoSystemLame {
  public:
    NoSystemLame() { setenv("KR_NO_SYSTEM_LAME", "1", 1); }
    ~NoSystemLame() { unsetenv("KR_NO_SYSTEM_LAME"); }
};

// Encodes `pcm` in suggested-size chunks, finishes the file, returns the MP3 bytes.
std::vector<uint8_t> encodeAll(VarnencStream stream, const WAVEFORMATEX& f, const VarnencBitRate& rate,
                               const std::vector<uint8_t>& pcm) {
    // The suggested output size is used for the finishing call too, so one buffer serves the whole
    // file.
    uint32_t outLen = 0, inLen = 0;
    EXPECT_EQ(GetSuggestedLengthOfBuffersForLame(&rate, &f, &outLen, &inLen), 0);
    std::vector<uint8_t> mp3, out(outLen);
    for (size_t pos = 0; pos < pcm.size(); pos += inLen) {
        // The last chunk may be shorter. It still holds whole sample frames as long as the PCM
        // does, because the suggested input is a multiple of the block size.
        const auto chunk = static_cast<uint32_t>(std::min<size_t>(inLen, pcm.size() - pos));
        uint32_t got = 0;
        EXPECT_EQ(LAMEConvertWaveMP3(stream, pcm.data() + pos, out.data(), chunk, &got), 0);
        EXPECT_LE(got, outLen);
        mp3.insert(mp3.end(), out.begin(), out.begin() + got);
    }
    uint32_t tail = 0;
    // A null input of length 0 finishes the file. The stream itself stays open, so the caller can
    // encode another file with it or must release it.
    EXPECT_EQ(LAMEConvertWaveMP3(stream, nullptr, out.data(), 0, &tail), 0);
    EXPECT_GT(tail, 0u) << "the finishing call returns the frames the encoder still held";
    mp3.insert(mp3.end(), out.begin(), out.begin() + tail);
    return mp3;
}

} // namespace

TEST(VarnencLookup, FindsLameInTheFolderFirstThenTheSystem) {
    const fs::path real = systemLibrary("libmp3lame.so.0");
    ASSERT_FALSE(real.empty()) << "libmp3lame0 must be installed for these tests";
    TempFolder empty, withLame, withJunk, withOtherLib;
    fs::copy_file(real, withLame / "libmp3lame.so.0");
    // A file with the right name that cannot be loaded counts as not found. Only one that loads
    // but lacks the functions is reported as incomplete.
    writeAll(withJunk / "libmp3lame.so.0", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    // A real shared library that is not LAME: loads, but lacks the entry points.
    fs::copy_file(systemLibrary("libz.so.1"), withOtherLib / "libmp3lame.so.0");

    EXPECT_EQ(FindLAMEEncoder(empty.path().c_str()), 0) << "the system's LAME";
    EXPECT_EQ(FindLAMEEncoder(nullptr), 0);
    // Created after the two lookups that need the system's LAME. From here to the end of the test
    // only the given folder can supply it, and the destructor lifts the setting even if the test
    // returns early.
    NoSystemLame hidden;
    struct Case {
        const TempFolder& folder;
        int32_t expected;
    } cases[] = {{empty, VARNENC_LIBRARY_NOT_FOUND},
                 {withLame, VARNENC_OK},
                 {withJunk, VARNENC_LIBRARY_NOT_FOUND},
                 {withOtherLib, VARNENC_LIBRARY_INCOMPLETE}};
    for (const auto& c : cases)
        EXPECT_EQ(FindLAMEEncoder(c.folder.path().c_str()), c.expected) << c.folder.path();
    VarnencStream stream = nullptr;
    const WAVEFORMATEX cd = pcmFormat(44100, 2, 16);
    const VarnencBitRate r128{128, {0, 0}};
    EXPECT_EQ(InitLAMEWaveMP3Conversion(empty.path().c_str(), &cd, &r128, &stream), VARNENC_LIBRARY_NOT_FOUND);
    EXPECT_EQ(stream, nullptr);
}

TEST(VarnencFormats, AcceptsExactlyTheRatesOfTheMatchingMpegVersion) {
    ASSERT_EQ(FindLAMEEncoder(nullptr), 0);
    struct Case {
        WAVEFORMATEX format;
        uint32_t highest; // LAME: MPEG-1 goes to 320 kbps, MPEG-2 to 160, MPEG-2.5 to 64
    } cases[] = {{pcmFormat(44100, 2, 16), 320}, {pcmFormat(44100, 1, 16), 320}, {pcmFormat(22050, 2, 16), 160},
                 {pcmFormat(22050, 1, 16), 160}, {pcmFormat(11025, 1, 8), 64},   {pcmFormat(11025, 2, 8), 64}};
    for (const auto& c : cases) {
        for (uint32_t kbps : kCandidates) {
            const VarnencBitRate rate{kbps, {0, 0}};
            // Comparing two truth values checks both directions: at 22050 Hz, 160 kbps must be
            // accepted and 192 refused.
            EXPECT_EQ(LAMEIsBitRateSupportedForThisFormat(&rate, &c.format) == 0, kbps <= c.highest)
                << c.format.nSamplesPerSec << " Hz " << c.format.nChannels << " ch " << kbps << " kbps";
        }
    }
}

TEST(VarnencFormats, RefusesWhatIsNotPlainPcm) {
    ASSERT_EQ(FindLAMEEncoder(nullptr), 0);
    const VarnencBitRate r128{128, {0, 0}};
    WAVEFORMATEX notPcm = pcmFormat(44100, 2, 16);
    notPcm.wFormatTag = 3;
    WAVEFORMATEX badAlign = pcmFormat(44100, 2, 16);
    // Two channels of 16 bits need a block of 4 bytes, so this header contradicts itself. The
    // formats built by pcmFormat below are consistent and must be refused for their bit depth,
    // channel count or sample rate.
    badAlign.nBlockAlign = 2;
    const WAVEFORMATEX cases[] = {notPcm, badAlign, pcmFormat(44100, 2, 24), pcmFormat(44100, 3, 16),
                                  pcmFormat(96000, 2, 16), pcmFormat(44100, 0, 16)};
    for (const auto& f : cases)
        EXPECT_EQ(LAMEIsBitRateSupportedForThisFormat(&r128, &f), VARNENC_FORMAT_NOT_SUPPORTED);
    // A rate of zero is a well-formed question with a negative answer, while a null pointer is a
    // bad call, hence the different codes.
    const VarnencBitRate zero{0, {0, 0}};
    const WAVEFORMATEX cd = pcmFormat(44100, 2, 16);
    EXPECT_EQ(LAMEIsBitRateSupportedForThisFormat(&zero, &cd), VARNENC_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(LAMEIsBitRateSupportedForThisFormat(nullptr, &cd), VARNENC_INVALID_PARAMETERS);
    EXPECT_EQ(LAMEIsBitRateSupportedForThisFormat(&r128, nullptr), VARNENC_INVALID_PARAMETERS);
}

TEST(VarnencBuffers, SuggestsAboutAQuarterSecondOfWholeFrames) {
    const VarnencBitRate r64{64, {0, 0}};
    for (const WAVEFORMATEX& f : {pcmFormat(44100, 2, 16), pcmFormat(22050, 1, 16), pcmFormat(11025, 1, 8)}) {
        uint32_t outLen = 0, inLen = 0;
        ASSERT_EQ(GetSuggestedLengthOfBuffersForLame(&r64, &f, &outLen, &inLen), 0);
        // These are sample frames, one sample per channel. The next checks want them to fill whole
        // MPEG frames, of 1152 samples from 32000 Hz up and 576 below.
        const uint32_t frames = inLen / f.nBlockAlign;
        EXPECT_EQ(inLen % f.nBlockAlign, 0u);
        EXPECT_EQ(frames % (f.nSamplesPerSec >= 32000 ? 1152 : 576), 0u);
        // Whole MPEG frames do not add up to exactly a quarter second, hence the tolerance: at
        // 44100 Hz nine of them last 0.235 s and ten last 0.261 s.
        EXPECT_NEAR(double(frames) / f.nSamplesPerSec, 0.25, 0.06);
        // LAME's worst case for one encoding call is 1.25 bytes per sample plus 7200, so 11520
        // frames need room for 21600 bytes.
        EXPECT_GE(outLen, frames * 5 / 4 + 7200);
    }
    uint32_t a = 0, b = 0;
    EXPECT_EQ(GetSuggestedLengthOfBuffersForLame(&r64, nullptr, &a, &b), VARNENC_INVALID_PARAMETERS);
}

// What LAME writes must decode, with a peer decoder, to the same tone, rate, channels and length.
TEST(VarnencEncoding, StreamsDecodeToTheToneThatWentIn) {
    ASSERT_EQ(FindLAMEEncoder(nullptr), 0);
    // One format for each MPEG version, the last with 8-bit samples.
    struct Case {
        WAVEFORMATEX format;
        uint32_t kbps;
    } cases[] = {{pcmFormat(44100, 2, 16), 128}, {pcmFormat(22050, 1, 16), 64}, {pcmFormat(11025, 1, 8), 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.nSamplesPerSec);
        const VarnencBitRate rate{c.kbps, {0, 0}};
        VarnencStream stream = nullptr;
        ASSERT_EQ(InitLAMEWaveMP3Conversion(nullptr, &c.format, &rate, &stream), 0);
        const double seconds = 3.0;
        const auto pcm = sinePcm(c.format.nSamplesPerSec, c.format.nChannels, c.format.wBitsPerSample, 440, seconds);
        TempFolder dir;
        // encodeAll has already made the finishing call, so the file is complete before the stream
        // is released.
        writeAll(dir / "tone.mp3", encodeAll(stream, c.format, rate, pcm));
        EXPECT_EQ(UnInitLAMEWaveMP3Conversion(stream), 0);

        const auto info = probe(dir / "tone.mp3");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->codec, "mp3");
        EXPECT_EQ(info->sampleRate, int(c.format.nSamplesPerSec));
        EXPECT_EQ(info->channels, int(c.format.nChannels));
        const auto decoded = decodeMono(dir / "tone.mp3");
        ASSERT_TRUE(decoded);
        // Without an Info tag the decoder keeps LAME's start-up delay (1105 samples) and the
        // padding of the last frames: at most that delay and two frames more, never less.
        const double frameSamples = c.format.nSamplesPerSec >= 32000 ? 1152.0 : 576.0;
        EXPECT_GE(decoded->seconds(), seconds);
        // At 44100 Hz this allows 1105 + 2304 = 3409 extra samples, about 0.077 s.
        EXPECT_LE(decoded->seconds(), seconds + (1105 + 2 * frameSamples) / c.format.nSamplesPerSec);
        EXPECT_NEAR(dominantFrequency(*decoded), 440, 5);
        // The RMS of a sine is its peak divided by the square root of two, so a half-scale tone
        // measures about 0.354. A wrong sample conversion would show here even if the pitch
        // survived.
        EXPECT_NEAR(rms(*decoded), 0.5 / std::sqrt(2.0), 0.05);
    }
}

// One stream encodes three inputs in a row with a single initialisation: a finished file, an
// abandoned one and another finished file.
TEST(VarnencEncoding, EachFileAfterAnEndIsAStreamOfItsOwn) {
    const WAVEFORMATEX f = pcmFormat(44100, 1, 16);
    const VarnencBitRate rate{96, {0, 0}};
    VarnencStream stream = nullptr;
    ASSERT_EQ(InitLAMEWaveMP3Conversion(nullptr, &f, &rate, &stream), 0);
    TempFolder dir;
    writeAll(dir / "first.mp3", encodeAll(stream, f, rate, sinePcm(44100, 1, 16, 300, 1.0)));
    // A file ended without asking for its tail: the next file must not carry it.
    uint32_t outLen = 0, inLen = 0;
    ASSERT_EQ(GetSuggestedLengthOfBuffersForLame(&rate, &f, &outLen, &inLen), 0);
    std::vector<uint8_t> scratch(outLen);
    // At 0.2 s this stays below the suggested input of about a quarter second, so it can go in as
    // one chunk.
    const auto noise = sinePcm(44100, 1, 16, 5000, 0.2);
    uint32_t got = 0;
    ASSERT_EQ(LAMEConvertWaveMP3(stream, noise.data(), scratch.data(), static_cast<uint32_t>(noise.size()), &got), 0);
    // Ends the file without handing back its remaining bytes and keeps the stream usable, unlike
    // UnInitLAMEWaveMP3Conversion, which comes last.
    EXPECT_EQ(DeInitLAMEStream(stream), 0);
    writeAll(dir / "second.mp3", encodeAll(stream, f, rate, sinePcm(44100, 1, 16, 800, 1.0)));
    EXPECT_EQ(UnInitLAMEWaveMP3Conversion(stream), 0);

    for (const auto& [name, tone] : {std::pair{"first.mp3", 300.0}, std::pair{"second.mp3", 800.0}}) {
        const auto bytes = readAll(dir / name);
        ASSERT_GE(bytes.size(), 2u);
        // An MPEG audio frame header opens with eleven set bits: the whole first byte and the top
        // three bits of the second.
        EXPECT_EQ(bytes[0], 0xFF) << name << " starts with a frame header";
        EXPECT_EQ(bytes[1] & 0xE0, 0xE0) << name;
        const auto decoded = decodeMono(dir / name);
        ASSERT_TRUE(decoded);
        // The margin covers the start-up delay and two frames of padding, 0.077 s. The 0.2 s of
        // the abandoned file would exceed it if it leaked into the second.
        EXPECT_NEAR(decoded->seconds(), 1.0, 0.08) << name;
        EXPECT_NEAR(dominantFrequency(*decoded), tone, 8) << name;
    }
}

TEST(VarnencEncoding, RefusesChunksItCannotTakeSafely) {
    const WAVEFORMATEX f = pcmFormat(44100, 2, 16);
    const VarnencBitRate rate{128, {0, 0}};
    VarnencStream stream = nullptr;
    ASSERT_EQ(InitLAMEWaveMP3Conversion(nullptr, &f, &rate, &stream), 0);
    uint32_t outLen = 0, inLen = 0;
    ASSERT_EQ(GetSuggestedLengthOfBuffersForLame(&rate, &f, &outLen, &inLen), 0);
    // One sample frame longer than the limit, so the oversized call below names memory that really
    // exists and is refused for its length alone.
    std::vector<uint8_t> pcm(inLen + f.nBlockAlign), out(outLen);
    // Starts at 1 so that the later check for 0 proves the refused call wrote it.
    uint32_t got = 1;
    EXPECT_EQ(LAMEConvertWaveMP3(stream, pcm.data(), out.data(), inLen + f.nBlockAlign, &got),
              VARNENC_INVALID_PARAMETERS)
        << "more than the suggested input could overflow the suggested output";
    EXPECT_EQ(got, 0u);
    // A sample frame is 4 bytes here, so 3 bytes cannot hold one.
    EXPECT_EQ(LAMEConvertWaveMP3(stream, pcm.data(), out.data(), 3, &got), VARNENC_INVALID_PARAMETERS)
        << "a partial sample frame";
    // Exactly the suggested length is still accepted, which also shows that the refusals left the
    // stream working.
    EXPECT_EQ(LAMEConvertWaveMP3(stream, pcm.data(), out.data(), inLen, &got), 0);
    EXPECT_EQ(LAMEConvertWaveMP3(nullptr, pcm.data(), out.data(), inLen, &got), VARNENC_INVALID_PARAMETERS);
    EXPECT_EQ(UnInitLAMEWaveMP3Conversion(stream), 0);
    EXPECT_EQ(UnInitLAMEWaveMP3Conversion(nullptr), VARNENC_INVALID_PARAMETERS);
}

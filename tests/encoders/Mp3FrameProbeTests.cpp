// The MPEG audio frame-header probe on synthetic headers and on files the lame command makes.
#include "AudioCheck.h"
#include "Mp3FrameProbe.h"

#include <gtest/gtest.h>

using namespace krtest;

namespace {

// A frame header word from its fields (version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5; layer bits:
// 1 layer III, 2 layer II, 3 layer I).
uint32_t header(unsigned version, unsigned layerBits, unsigned bitRateIndex, unsigned rateIndex) {
    return 0xFFE00000u | version << 19 | layerBits << 17 | 1u << 16 | bitRateIndex << 12 | rateIndex << 10;
}

std::vector<uint8_t> bigEndian(uint32_t word) {
    return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}

// Encodes a tone with the lame command line tool.
std::filesystem::path lameFile(const TempFolder& dir, uint32_t rate, uint16_t channels, const std::string& kbps) {
    writeWave(dir / "in.wav", rate, channels, 16, sinePcm(rate, channels, 16, 440, 1.0));
    const auto out = dir / ("lame" + std::to_string(rate) + ".mp3");
    EXPECT_EQ(run({"lame", "--quiet", "-b", kbps, (dir / "in.wav").string(), out.string()}).status, 0);
    return out;
}

// An ID3v2.3 tag whose title is UTF-16 with a byte-order mark, so its body holds FF FE.
std::vector<uint8_t> id3TagWithUtf16Title() {
    const uint8_t text[] = {0x01, 0xFF, 0xFE, 'T', 0, 'i', 0, 't', 0, 0, 0};
    const uint8_t padding = 20;
    const uint8_t body = 10 + sizeof text + padding;
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, body, 'T', 'I', 'T', '2', 0, 0, 0, sizeof text, 0, 0};
    for (uint8_t b : text)
        tag.push_back(b);
    tag.resize(tag.size() + padding, 0);
    return tag;
}

} // namespace

TEST(MpegFrameHeader, ReadsTheIsoTablesOfEveryVersionAndLayer) {
    struct Case {
        uint32_t word;
        uint32_t rate;
        uint32_t kbps;
    } cases[] = {
        {header(3, 1, 9, 0), 44100, 128}, // MPEG-1 layer III
        {header(3, 1, 14, 1), 48000, 320},
        {header(3, 1, 1, 2), 32000, 32},
        {header(3, 2, 14, 0), 44100, 384}, // MPEG-1 layer II
        {header(3, 3, 14, 0), 44100, 448}, // MPEG-1 layer I
        {header(2, 1, 8, 0), 22050, 64},   // MPEG-2 layer III
        {header(2, 1, 14, 1), 24000, 160},
        {header(2, 2, 1, 2), 16000, 8},    // MPEG-2 layer II shares layer III's table
        {header(2, 3, 14, 0), 22050, 256}, // MPEG-2 layer I
        {header(0, 1, 4, 0), 11025, 32},   // MPEG-2.5
        {header(0, 1, 8, 1), 12000, 64},
        {header(0, 1, 1, 2), 8000, 8},
    };
    for (const auto& c : cases) {
        const auto info = ParseMpegFrameHeader(c.word);
        ASSERT_TRUE(info) << std::hex << c.word;
        EXPECT_EQ(info->sampleRate, c.rate) << std::hex << c.word;
        EXPECT_EQ(info->kbps, c.kbps) << std::hex << c.word;
    }
}

TEST(MpegFrameHeader, RefusesWhatIsNotAFrameHeader) {
    const uint32_t refused[] = {
        header(3, 1, 9, 0) & ~0x00200000u, // a sync bit missing
        header(1, 1, 9, 0),                // reserved version
        header(3, 0, 9, 0),                // reserved layer
        header(3, 1, 0, 0),                // free format
        header(3, 1, 15, 0),               // forbidden bit-rate index
        header(3, 1, 9, 3),                // reserved sample rate
        0, 0xFFFFFFFFu,
    };
    for (uint32_t word : refused)
        EXPECT_FALSE(ParseMpegFrameHeader(word)) << std::hex << word;
}

TEST(Mp3FrameProbe, ReadsFilesMadeByTheLameCommand) {
    TempFolder dir;
    struct Case {
        uint32_t rate;
        uint16_t channels;
        const char* kbps;
        uint32_t expectedKbps;
    } cases[] = {{44100, 2, "128", 128}, {22050, 2, "64", 64}, {11025, 1, "32", 32}};
    for (const auto& c : cases) {
        const auto file = lameFile(dir, c.rate, c.channels, c.kbps);
        const auto info = ProbeFirstMpegFrame(file.c_str());
        ASSERT_TRUE(info) << c.rate;
        EXPECT_EQ(info->sampleRate, c.rate);
        EXPECT_EQ(info->kbps, c.expectedKbps);
    }
}

TEST(Mp3FrameProbe, SkipsALeadingId3TagWhoseTextLooksLikeAFrame) {
    TempFolder dir;
    const auto mp3 = readAll(lameFile(dir, 22050, 1, "64"));
    auto tagged = id3TagWithUtf16Title();
    // Unskipped, the tag's FF FE would read as an MPEG-1 layer I header.
    ASSERT_TRUE(ParseMpegFrameHeader(uint32_t(0xFF) << 24 | 0xFEu << 16 | uint32_t('T') << 8));
    tagged.insert(tagged.end(), mp3.begin(), mp3.end());
    writeAll(dir / "tagged.mp3", tagged);
    const auto info = ProbeFirstMpegFrame((dir / "tagged.mp3").c_str());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, 22050u);
    EXPECT_EQ(info->kbps, 64u);
}

TEST(Mp3FrameProbe, FindsAHeaderAnywhereAndNothingWhereThereIsNone) {
    TempFolder dir;
    const auto frame = bigEndian(header(2, 1, 8, 0));
    // A header straddling the probe's internal read chunks, and one that ends the file.
    std::vector<uint8_t> far(65536 - 2, 0x00);
    far.insert(far.end(), frame.begin(), frame.end());
    std::vector<uint8_t> last(10, 0x00);
    last.insert(last.end(), frame.begin(), frame.end());
    writeAll(dir / "far.bin", far);
    writeAll(dir / "last.bin", last);
    for (const char* name : {"far.bin", "last.bin"}) {
        const auto info = ProbeFirstMpegFrame((dir / name).c_str());
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->sampleRate, 22050u) << name;
    }

    writeAll(dir / "three.bin", {0xFF, 0xFB, 0x90});
    writeAll(dir / "empty.bin", {});
    writeWave(dir / "tone.wav", 8000, 1, 8, std::vector<uint8_t>(8000, 0x80));
    std::vector<uint8_t> onlyTag = id3TagWithUtf16Title();
    writeAll(dir / "tag-only.mp3", onlyTag);
    for (const char* name : {"three.bin", "empty.bin", "tone.wav", "tag-only.mp3", "missing.mp3"})
        EXPECT_FALSE(ProbeFirstMpegFrame((dir / name).c_str())) << name;
    EXPECT_FALSE(ProbeFirstMpegFrame(nullptr));
}

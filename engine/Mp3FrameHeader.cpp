// The two MP3 file probes: sample rate and bit rate of the first valid MPEG audio frame header.
#include "OstinEng.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct FrameHeader {
    int32_t sampleRate;
    int32_t kbps;
};

// ISO/IEC 11172-3 and 13818-3 bit rates by [MPEG-1 ? 0 : 1][layer I, II, III][index 1-14].
constexpr std::array<std::array<std::array<int16_t, 15>, 3>, 2> kBitRates{{
    {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};
// By version bits (00 MPEG-2.5, 10 MPEG-2, 11 MPEG-1) and sample-rate index.
constexpr std::array<std::array<int32_t, 3>, 4> kSampleRates{{
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}}};

std::optional<FrameHeader> Decode(uint32_t word) {
    const uint32_t version = (word >> 19) & 3;
    const uint32_t layer = (word >> 17) & 3;
    const uint32_t rateIndex = (word >> 12) & 15;
    const uint32_t sampleIndex = (word >> 10) & 3;
    // Bit-rate index 15 is forbidden by the standard and has no table entry.
    if ((word & 0xFFE00000u) != 0xFFE00000u || layer == 0 || sampleIndex == 3 || rateIndex == 0 || rateIndex == 15 ||
        version == 1)
        return std::nullopt;
    const size_t table = version == 3 ? 0 : 1;
    const size_t layerRow = 3 - layer;  // layer bits 11 = I, 10 = II, 01 = III
    return FrameHeader{kSampleRates[version][sampleIndex], kBitRates[table][layerRow][rateIndex]};
}

std::optional<FrameHeader> FirstFrameHeader(const char* path) {
    if (!path)
        return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rbe"), std::fclose);
    if (!file)
        return std::nullopt;
    std::array<uint8_t, 65536> block;
    uint32_t word = 0;
    size_t seen = 0;
    std::optional<FrameHeader> found;
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        for (size_t i = 0; i < got; ++i) {
            // A header counts only when at least one byte of the file follows it.
            if (found)
                return found;
            word = (word << 8) | block[i];
            if (++seen >= 4)
                found = Decode(word);
        }
    }
    return std::nullopt;
}

}  // namespace

OSTIN_API int32_t VMGetMP3RecordingQuality(const char* fileName) {
    auto header = FirstFrameHeader(fileName);
    return header ? header->sampleRate : 0;
}

OSTIN_API int32_t VMGetMP3BitRate(const char* fileName) {
    auto header = FirstFrameHeader(fileName);
    return header ? header->kbps : 0;
}

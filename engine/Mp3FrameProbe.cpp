#include "Mp3FrameProbe.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum Version { kMpeg25 = 0, kReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };

// Bit-rate index 1 to 14, per table; index 0 (free format) and 15 (forbidden) are not accepted.
constexpr uint16_t kMpeg1Kbps[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
};
// MPEG-2 and MPEG-2.5 (lower sampling frequencies); layers II and III share one table.
constexpr uint16_t kMpeg2Kbps[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}, // layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},      // layers II and III
};
constexpr uint32_t kSampleRates[4][3] = {
    {11025, 12000, 8000},  // MPEG-2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000}, // MPEG-2
    {44100, 48000, 32000}, // MPEG-1
};

constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kReadChunk = 65536;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The length of an ID3v2 tag starting at `p` (header, body and footer), or 0 when there is none.
uint64_t id3v2Length(const uint8_t* p) {
    if (std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF)
        return 0;
    for (int i = 6; i < 10; ++i)
        if (p[i] & 0x80)
            return 0; // the size is a sync-safe integer
    const uint64_t body = uint64_t(p[6]) << 21 | uint64_t(p[7]) << 14 | uint64_t(p[8]) << 7 | p[9];
    const bool hasFooter = (p[5] & 0x10) != 0;
    return kId3HeaderBytes + body + (hasFooter ? kId3HeaderBytes : 0);
}

// Where the audio starts: after every ID3v2 tag at the front of the file.
uint64_t skipLeadingTags(std::FILE* file) {
    uint64_t offset = 0;
    uint8_t header[kId3HeaderBytes];
    while (std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(header, 1, sizeof header, file) == sizeof header) {
        const uint64_t length = id3v2Length(header);
        if (length == 0)
            break;
        offset += length;
    }
    return offset;
}

} // namespace

std::optional<MpegFrameInfo> ParseMpegFrameHeader(uint32_t word) {
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return std::nullopt;
    const unsigned version = (word >> 19) & 3, layerBits = (word >> 17) & 3;
    const unsigned bitRateIndex = (word >> 12) & 15, rateIndex = (word >> 10) & 3;
    if (version == kReserved || layerBits == 0 || rateIndex == 3 || bitRateIndex == 0 || bitRateIndex == 15)
        return std::nullopt;
    const unsigned layer = 4 - layerBits; // 1, 2 or 3
    const unsigned kbps = version == kMpeg1 ? kMpeg1Kbps[layer - 1][bitRateIndex - 1]
                                            : kMpeg2Kbps[layer == 1 ? 0 : 1][bitRateIndex - 1];
    return MpegFrameInfo{kSampleRates[version][rateIndex], kbps};
}

std::optional<MpegFrameInfo> ProbeFirstMpegFrame(const char* path) {
    if (path == nullptr)
        return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return std::nullopt;
    const uint64_t start = skipLeadingTags(file.get());
    if (std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0)
        return std::nullopt;
    // Chunks overlap by three bytes so that a header across a chunk border is seen.
    std::vector<uint8_t> buffer(kReadChunk + 3);
    size_t carried = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + carried, 1, kReadChunk, file.get());
        const size_t available = carried + got;
        for (size_t i = 0; i + 4 <= available; ++i) {
            const uint32_t word = uint32_t(buffer[i]) << 24 | uint32_t(buffer[i + 1]) << 16 |
                                  uint32_t(buffer[i + 2]) << 8 | buffer[i + 3];
            if (auto info = ParseMpegFrameHeader(word))
                return info;
        }
        if (got == 0)
            return std::nullopt;
        carried = available < 3 ? available : 3;
        std::memmove(buffer.data(), buffer.data() + available - carried, carried);
    }
}

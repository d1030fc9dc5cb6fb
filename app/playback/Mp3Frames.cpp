/*
 * Walks MPEG layer III data frame by frame and records where each frame lies, how much main data
 * it uses and which block types it starts and ends with. ParseMp3Frames() checks a header, takes
 * the frame's length from it, reads the side information and steps to the next frame.
 * WindowsJoin() later compares two such records to tell whether one frame can follow the other.
 */
#include "Mp3Frames.h"

namespace {

// Indexed by the header's four-bit rate field. The entries at 0 and 15 are no usable rates, and
// ParseHeader() refuses both with its test for kbps <= 0.
constexpr int kBitRatesMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
constexpr int kBitRatesMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

class BitReader {
  public:
    explicit BitReader(const std::uint8_t* bytes) : bytes_(bytes) {}
    // Takes the highest bit of each byte first: from 0xB4, binary 10110100, Read(3) gives 101,
    // which is 5. There is no end check, so the caller must make sure the bits exist.
    int Read(int bits) {
        int value = 0;
        for (int i = 0; i < bits; ++i, ++position_)
            value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
        return value;
    }
    void Skip(int bits) { position_ += static_cast<std::size_t>(bits); }

  private:
    const std::uint8_t* bytes_;
    std::size_t position_ = 0;
};

struct Header {
    bool mpeg1 = true;
    int sampleRate = 0;
    int channels = 2;
    std::size_t frameSize = 0;
    std::size_t sideInfoOffset = 4;
    std::size_t sideInfoSize = 0;
};

bool ParseHeader(const std::uint8_t* h, Header& header) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3; // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const int layer = (h[1] >> 1) & 3;   // 1 layer III
    if (version == 1 || layer != 1)
        return false;
    const bool crc = (h[1] & 1) == 0;
    const int rateIndex = (h[2] >> 2) & 3;
    const int bitRateIndex = h[2] >> 4;
    // Index 3 would reach past the three columns of kSampleRates.
    if (rateIndex == 3)
        return false;
    header.mpeg1 = version == 3;
    const int kbps = header.mpeg1 ? kBitRatesMpeg1[bitRateIndex] : kBitRatesMpeg2[bitRateIndex];
    if (kbps <= 0) // free format or invalid
        return false;
    header.sampleRate = kSampleRates[version == 3 ? 0 : version == 2 ? 1 : 2][rateIndex];
    const int padding = (h[2] >> 1) & 1;
    header.channels = (h[3] >> 6) == 3 ? 1 : 2;
    // Integer division drops the fraction: MPEG 1 at 128 kbps and 44100 Hz gives 18432000 / 44100
    // = 417 bytes, or 418 with padding.
    header.frameSize =
        static_cast<std::size_t>((header.mpeg1 ? 144000 : 72000) * kbps / header.sampleRate + padding);
    header.sideInfoOffset = crc ? 6 : 4;
    header.sideInfoSize = header.mpeg1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    // Keeps the side information inside the frame. The smallest size, 8 kbps at 24000 Hz, is 24
    // bytes, against 23 for header, CRC and stereo side information.
    return header.frameSize > header.sideInfoOffset + header.sideInfoSize;
}

// Reads the side information: main_data_begin, the granules' lengths and block types.
void ParseSideInfo(const std::uint8_t* side, const Header& header, Mp3Frame& frame) {
    // The reads and skips must add up to sideInfoSize, or later fields shift. MPEG 1 stereo has 9
    // + 3 + 8 = 20 bits, then four times 59, in all 256 bits or 32 bytes.
    BitReader bits(side);
    const int channels = header.channels;
    frame.channels = channels;
    if (header.mpeg1) {
        frame.mainDataBegin = bits.Read(9);
        bits.Skip(channels == 1 ? 5 : 3); // private bits
        bits.Skip(4 * channels);          // scfsi
    } else {
        frame.mainDataBegin = bits.Read(8);
        bits.Skip(channels == 1 ? 1 : 2);
    }
    const int granules = header.mpeg1 ? 2 : 1;
    long totalBits = 0;
    for (int granule = 0; granule < granules; ++granule) {
        for (int channel = 0; channel < channels; ++channel) {
            totalBits += bits.Read(12); // part2_3_length
            bits.Skip(9 + 8);           // big_values, global_gain
            bits.Skip(header.mpeg1 ? 4 : 9);
            int blockType = 0;
            // Both branches use 22 bits after the flag, so the fields behind them stay aligned.
            if (bits.Read(1) != 0) { // window switching
                blockType = bits.Read(2);
                bits.Skip(1 + 10 + 9); // mixed block flag, table selects, subblock gains
            } else {
                bits.Skip(15 + 4 + 3); // table selects, region counts
            }
            bits.Skip(header.mpeg1 ? 3 : 2); // (preflag,) scalefac_scale, count1table_select
            if (granule == 0)
                frame.firstBlock[channel] = blockType;
            // Overwritten by each granule, so the last one's type remains; with a single granule
            // it equals firstBlock.
            frame.lastBlock[channel] = blockType;
        }
    }
    frame.mainDataBytes = static_cast<int>((totalBits + 7) / 8);
}

bool LongSide(int blockType) {
    return blockType == 0 || blockType == 3;
}

} // namespace

bool ParseMp3Frames(const std::uint8_t* bytes, std::size_t size, Mp3Stream& stream) {
    stream.frames.clear();
    std::size_t offset = 0;
    std::size_t area = 0;
    // Parsing must start on a header, as there is no search for the next one. An invalid header, a
    // cut-off frame or a new sample rate ends the walk, and the frames found before it are kept.
    while (offset + 4 <= size) {
        Header header;
        if (!ParseHeader(bytes + offset, header) || offset + header.frameSize > size)
            break;
        if (stream.frames.empty()) {
            stream.sampleRate = header.sampleRate;
            stream.samplesPerFrame = header.mpeg1 ? 1152 : 576;
        } else if (header.sampleRate != stream.sampleRate) {
            break;
        }
        Mp3Frame frame;
        frame.offset = offset;
        frame.size = header.frameSize;
        frame.headerSize = header.sideInfoOffset + header.sideInfoSize;
        ParseSideInfo(bytes + offset + header.sideInfoOffset, header, frame);
        // The sum of AreaSize() over the earlier frames, so the first frame gets 0.
        frame.areaStart = area;
        area += frame.AreaSize();
        stream.frames.push_back(frame);
        offset += header.frameSize;
    }
    return !stream.frames.empty();
}

bool WindowsJoin(const Mp3Frame& before, const Mp3Frame& after) {
    if (before.channels != after.channels)
        return false;
    for (int channel = 0; channel < before.channels; ++channel) {
        const bool longBefore = LongSide(before.lastBlock[channel]);
        // Types 1 and 3 have one long and one short side: 1 starts long and ends short, 3 the
        // reverse. So 1 followed by 2 joins, while 0 followed by 2 does not.
        const bool longAfter = after.firstBlock[channel] == 0 || after.firstBlock[channel] == 1;
        if (longBefore != longAfter)
            return false;
    }
    return true;
}

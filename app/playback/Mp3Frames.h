#pragma once
// The layer III frames of an MP3 stream, as far as joining streams at frame boundaries needs
// them: where each frame and its main data lie, how far back its main data begins (the bit
// reservoir) and the window shapes of its first and last granule.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Mp3Frame {
    std::size_t offset = 0;     // of the header in the stream
    std::size_t size = 0;       // header, side information and main-data area
    std::size_t headerSize = 0; // header, CRC and side information
    int mainDataBegin = 0;      // bytes of main data that lie before this frame's own area
    int mainDataBytes = 0;      // bytes of main data the frame's granules use
    int channels = 1;
    // Block types (0 long, 1 start, 2 short, 3 stop) of the first and the last granule per channel.
    int firstBlock[2] = {0, 0};
    int lastBlock[2] = {0, 0};
    // Position of this frame's main-data area in the stream's main data (all areas end to end).
    std::size_t areaStart = 0;

    std::size_t AreaSize() const { return size - headerSize; }
    // Where the frame's own main data starts and ends in the stream's main data.
    std::size_t DataStart() const { return areaStart - static_cast<std::size_t>(mainDataBegin); }
    std::size_t DataEnd() const { return DataStart() + static_cast<std::size_t>(mainDataBytes); }
};

struct Mp3Stream {
    int samplesPerFrame = 0;
    int sampleRate = 0;
    std::vector<Mp3Frame> frames;
};

// Parses the whole frames at the start of `bytes`, back to back; parsing stops at the first byte
// that does not begin a layer III frame or at a frame cut off by the end. False when not even one
// frame is there.
bool ParseMp3Frames(const std::uint8_t* bytes, std::size_t size, Mp3Stream& stream);

// Two frames may follow each other when the first's last window shape hands over to the second's
// first one in every channel (long after long or stop; short or start before short or stop).
bool WindowsJoin(const Mp3Frame& before, const Mp3Frame& after);

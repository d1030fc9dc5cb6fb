// Finds the first MPEG audio frame header of a file and reads its sample rate and bit rate
// (ISO/IEC 11172-3 and 13818-3, MPEG-2.5 included). A leading ID3v2 tag is skipped first: its
// bytes (a UTF-16 text starts with FF FE) can look like a frame header.
#pragma once

#include <cstdint>
#include <optional>

struct MpegFrameInfo {
    uint32_t sampleRate = 0; // Hz
    uint32_t kbps = 0;
};

// The header in a big-endian 32-bit word, when it is a valid one.
std::optional<MpegFrameInfo> ParseMpegFrameHeader(uint32_t word);

// The first valid header of the file at `path`; none for a missing file or one without a header.
std::optional<MpegFrameInfo> ProbeFirstMpegFrame(const char* path);

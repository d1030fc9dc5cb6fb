// WAVE files: reading the format and length of a RIFF/WAVE file, and writing 16-bit PCM WAVE
// files in the 46-byte header layout of our recordings.
#pragma once

#include "Mirvane.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mirvane {

// numerator / denominator rounded to the nearest integer, halves to the even neighbour.
uint64_t DivideRoundingHalfEven(uint64_t numerator, uint64_t denominator);

struct WaveInfo {
    MirvaneWaveFormat format{};
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0; // what the file holds, also where the header says 0 or too much
    uint64_t lengthMs = 0;
};

// Returns 0, MIRVANE_ERROR_OPEN_STREAM or MIRVANE_ERROR_INVALID_FORMAT.
int32_t ReadWaveInfo(const std::string& path, WaveInfo& info);

// Largest WAVE file we write: beyond it the 32-bit sizes stop meaning the same to every reader.
constexpr uint64_t kMaxWaveFileBytes = 0x7FFFFFFF;
constexpr size_t kWaveHeaderBytes = 46;

class WaveWriter {
  public:
    WaveWriter() = default;
    ~WaveWriter(); // deletes the file unless finish() succeeded
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Each returns 0 or MIRVANE_ERROR_CREATE_OUTPUT; write() also MIRVANE_ERROR_WAVE_TOO_LARGE.
    int32_t create(const std::string& path, int channels, int sampleRate);
    int32_t write(const int16_t* samples, size_t count);
    int32_t finish();
    void discard();

  private:
    std::array<uint8_t, kWaveHeaderBytes> headerBytes() const;
    bool flush();
    bool writeAll(const uint8_t* bytes, size_t size);

    std::string path_;
    int fd_ = -1;
    MirvaneWaveFormat format_{};
    std::vector<uint8_t> buffer_;
    uint64_t dataBytes_ = 0;
};

} // namespace mirvane

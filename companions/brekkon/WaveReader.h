// Reads the PCM of a RIFF WAVE file: its format and the bytes of its data chunk.
#pragma once

#include "Brekkon.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace brekkon {

class WaveReader {
  public:
    // False when the file cannot be opened or is not a WAVE file with a format and a data chunk.
    bool open(const char* path);
    const WAVEFORMATEX& format() const { return format_; }
    uint64_t dataBytes() const { return dataBytes_; }
    // Up to `capacity` bytes of the data chunk; 0 at its end or on a read error (see failed()).
    size_t read(uint8_t* out, size_t capacity);
    bool failed() const { return failed_; }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    WAVEFORMATEX format_{};
    uint64_t dataBytes_ = 0;
    uint64_t remaining_ = 0;
    bool failed_ = false;
};

} // namespace brekkon

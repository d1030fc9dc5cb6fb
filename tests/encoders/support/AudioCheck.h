// Helpers the encoder tests share: synthetic PCM, running the peer tools (ffprobe, ffmpeg, lame)
// without a shell, and judging decoded audio.
#pragma once

#include "RunProgram.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace krtest {

using RunResult = ProgramResult;
inline RunResult run(const std::vector<std::string>& args) { return RunProgramRaw(args); }

// Interleaved PCM of a sine: 16-bit signed, or 8-bit unsigned when bits == 8.
std::vector<uint8_t> sinePcm(uint32_t rate, uint16_t channels, uint16_t bits, double frequency, double seconds,
                             double amplitude = 0.5);

// A canonical 44-byte-header WAVE file holding `pcm`.
void writeWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint16_t bits,
               const std::vector<uint8_t>& pcm);

struct StreamInfo {
    int sampleRate = 0;
    int channels = 0;
    std::string codec;
    double containerSeconds = 0; // what ffprobe reports as the duration
};
std::optional<StreamInfo> probe(const std::filesystem::path& path);

// The first audio stream decoded by ffmpeg to mono 16-bit at its own sample rate.
struct Decoded {
    int sampleRate = 0;
    std::vector<int16_t> samples;
    double seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
};
std::optional<Decoded> decodeMono(const std::filesystem::path& path);

// Frequency of a clean tone from its zero crossings, over the middle of the signal.
double dominantFrequency(const Decoded& audio);
double rms(const Decoded& audio);

// A fresh, empty folder that is removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::vector<uint8_t> readAll(const std::filesystem::path& path);
void writeAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

} // namespace krtest

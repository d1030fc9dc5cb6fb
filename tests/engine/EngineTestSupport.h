// What the engine tests share: temporary folders, WAVE files read back byte by byte, signals to
// play and to recognise, local times, peer tools, and the process's thread and descriptor counts.
#pragma once

#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

namespace kr::enginetest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    fs::path path_;
};

WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels);
inline WAVEFORMATEX CdStereo() { return Pcm(44100, 16, 2); }

std::vector<uint8_t> ReadFileBytes(const fs::path& path);

// A WAVE file as it lies on the disk.
struct WaveFileInfo {
    uint64_t fileSize = 0;
    uint32_t riffSize = 0;  // offset 4
    uint32_t fmtSize = 0;   // offset 16
    WAVEFORMATEX format{};  // offset 20
    uint32_t dataSize = 0;  // offset 42
    bool layoutOk = false;  // "RIFF" .. "WAVE" "fmt " .. "data" at their places
    std::vector<int16_t> samples;  // 16-bit PCM after the header, interleaved (all of the file)
};
// Reads the 46-byte header and, for 16-bit files, the PCM that follows it (up to `maxBytes`).
WaveFileInfo ReadWaveFile(const fs::path& path, uint64_t maxBytes = UINT64_MAX);

// Interleaved 16-bit samples from raw little-endian PCM bytes.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t from = 0);

// Signals. Each generator gives the value of one channel at an absolute frame number.
using Generator = std::function<int16_t(uint64_t frame, int channel)>;
Generator Sine(double hz, double amplitude = 0.5, uint32_t rate = 44100);
// A ramp that counts frames (left: low 15 bits, right: the next bits), recognisable sample for
// sample after a lossless path.
Generator FrameCounter();
int64_t CounterValue(int16_t left, int16_t right);
std::vector<uint8_t> Render(const Generator& g, const WAVEFORMATEX& f, uint64_t firstFrame, uint32_t frames);

// Strength of a frequency in one channel (Goertzel), relative to full scale (0..~1).
double ToneStrength(const std::vector<int16_t>& interleaved, int channels, int channel, double hz,
                    uint32_t rate = 44100, size_t fromFrame = 0, size_t frames = SIZE_MAX);
double Rms(const std::vector<int16_t>& interleaved, int channels, int channel, size_t fromFrame = 0,
           size_t frames = SIZE_MAX);

// Local times as the engine takes them.
SYSTEMTIME LocalTimeIn(int64_t milliseconds);
SYSTEMTIME LocalTimeAt(uint64_t fileTime);
uint64_t LocalNow();  // 100-ns scale

// A program run without a shell; stdout and the exit status.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult RunProgram(const std::vector<std::string>& argv);

// What this process holds now.
size_t ThreadCount();
size_t OpenDescriptorCount();

// Fails the current test when the test sound server is not there.
void RequireSoundServer();

// A speaker and a microphone that hears it, loaded on the test sound server for one test, so that
// what the test plays reaches only its own recording.
class PrivateDevice {
  public:
    explicit PrivateDevice(const std::string& tag);
    ~PrivateDevice();
    PrivateDevice(const PrivateDevice&) = delete;
    PrivateDevice& operator=(const PrivateDevice&) = delete;

    bool loaded() const { return !sinkModule_.empty() && !sourceModule_.empty(); }
    const std::string& sinkName() const { return sink_; }
    const std::string& sourceName() const { return source_; }
    // The microphone's number as the engine counts input devices; -1 when it is not listed.
    int inputDevice() const;
    // The microphone goes away, as an unplugged device does.
    void unplugMicrophone();

  private:
    std::string sink_, source_;
    std::string sinkModule_, sourceModule_;
    pid_t reader_ = -1;
};

// Plays a signal into a sink from a thread of its own with a short buffer, until destroyed.
class SignalPlayer {
  public:
    SignalPlayer(const std::string& sink, Generator generator);
    ~SignalPlayer();
    SignalPlayer(const SignalPlayer&) = delete;
    SignalPlayer& operator=(const SignalPlayer&) = delete;

    // From the first frame that sounds at `localTime` (100-ns scale) on, play `next` instead.
    void switchAt(uint64_t localTime, Generator next);
    bool playing() const;
    // When the given frame sounded (local time, 100-ns scale), by the stream's own latency
    // reports; 0 for a frame not played yet.
    uint64_t soundedAt(uint64_t frame) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kr::enginetest

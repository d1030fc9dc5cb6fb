// Test helpers for the mixer and device-list suites: devices loaded into the test sound server,
// what pactl reports about them, a tone player and a capture that measures what it hears.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kr::test {

struct CommandResult {
    int status = -1;
    std::string output; // standard output, trailing blanks and newlines removed
};

// Runs a program with its arguments (no shell) and collects its standard output.
CommandResult Run(const std::vector<std::string>& argv);
// Runs pactl against the server in PULSE_SERVER; fails the current test when it fails.
std::string Pactl(const std::vector<std::string>& args);

// A source or sink as `pactl list sources|sinks` reports it, in the order pactl lists them.
struct PactlDevice {
    uint32_t index = 0;
    std::string name;
    std::string description;
    bool monitor = false; // "Monitor of Sink" names a sink
};
std::vector<PactlDevice> PactlSources();
std::vector<PactlDevice> PactlSinks();
// Input devices as pactl shows them: the sources that are not monitors.
std::vector<PactlDevice> PactlInputs();
// Position of the named device in a list, -1 when absent.
int PositionOf(const std::vector<PactlDevice>& devices, const std::string& name);

// Two outputs and two inputs loaded into the test server for the life of the object, and the
// defaults moved to them (restored afterwards):
//   output 1 "KR Test Output 1" (kr_q_out1, the default output): the test plays its tone here
//   output 2 "KR Test Output 2" (kr_q_out2): nothing plays here, it carries silence
//   input 1  "KR Test Input 1"  (kr_q_in1, the default input), hears output 2: silence; its
//            "Stereo Mix" is the default output's monitor, which carries the tone
//   input 2  (kr_q_in2), hears output 1; its description is longer than any buffer and made of
//            three-byte characters, so every cut of it falls inside a character
// A low-latency reader keeps each new output ticking as a sound card would.
class LoadedDevices {
  public:
    static constexpr const char* kOut1 = "kr_q_out1";
    static constexpr const char* kOut2 = "kr_q_out2";
    static constexpr const char* kIn1 = "kr_q_in1";
    static constexpr const char* kIn2 = "kr_q_in2";
    static const std::string kIn2Description;

    LoadedDevices();
    ~LoadedDevices();
    LoadedDevices(const LoadedDevices&) = delete;
    LoadedDevices& operator=(const LoadedDevices&) = delete;

  private:
    std::vector<std::string> modules_;
    std::vector<pid_t> readers_;
    std::string oldDefaultSink_;
    std::string oldDefaultSource_;
};

// Plays a 1 kHz tone at half of full scale into a sink until destroyed.
class TonePlayer {
  public:
    explicit TonePlayer(const std::string& sink);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

  private:
    void play(const std::string& sink);
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Keeps the most recent second of 16-bit stereo audio at 44100 Hz and measures its level.
class LevelMeter {
  public:
    void take(const int16_t* samples, size_t count);
    // Root mean square (0..1 of full scale) of the last `window` heard, once `settle` more audio
    // arrived from now on; -1 when the audio does not come within a few seconds.
    double levelAfter(std::chrono::milliseconds settle, std::chrono::milliseconds window);

  private:
    std::mutex mutex_;
    std::deque<int16_t> recent_;
    uint64_t received_ = 0; // samples since the start
};

inline constexpr std::chrono::milliseconds kLevelWindow{200};

// A plain record stream of this process on a server source.
class TestCapture {
  public:
    explicit TestCapture(const std::string& source);
    ~TestCapture();
    TestCapture(const TestCapture&) = delete;
    TestCapture& operator=(const TestCapture&) = delete;

    bool connected() const { return index_ != PA_INVALID_INDEX; }
    uint32_t index() const { return index_; } // the server's source output index
    double levelAfter(std::chrono::milliseconds settle) { return meter_.levelAfter(settle, kLevelWindow); }

  private:
    static void onRead(pa_stream* stream, size_t bytes, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    uint32_t index_ = PA_INVALID_INDEX;
    LevelMeter meter_;
};

// A capture of an input device through the engine's wave-in layer, as the engine records: the
// device is opened by its number, eight buffers circulate, a thread runs the message loop.
class WaveInCapture {
  public:
    explicit WaveInCapture(uint32_t device);
    ~WaveInCapture();
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    uint32_t openResult() const { return openResult_; } // MMSYSERR_NOERROR when it records
    double levelAfter(std::chrono::milliseconds settle) { return meter_.levelAfter(settle, kLevelWindow); }

  private:
    void run(uint32_t device, std::promise<void>& opened);

    LevelMeter meter_;
    uint32_t openResult_ = 0;
    std::atomic<uint32_t> queue_{0};
    std::thread thread_;
};

inline constexpr double kHearsToneLevel = 0.1; // the tone's level is about 0.35
inline constexpr double kSilenceLevel = 0.01;

// Entries of /proc/self/task: the threads of this process.
size_t ThreadCount();

} // namespace kr::test

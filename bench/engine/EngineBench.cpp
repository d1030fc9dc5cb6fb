// What recording costs: CPU time and peak memory of one minute of 44.1 kHz 16-bit stereo WAVE
// captured through the engine, beside arecord recording the same minute through PulseAudio; then
// the engine's memory sampled over a long recording.
//
//   scripts/with-test-sound-server.sh build/bench/engine_bench [--seconds 60] [--long-minutes 10]
//                                                               [--sample-seconds 30]
//
// Each recorder runs as a process of its own, so that its CPU time and peak resident memory are
// its own (getrusage of the child). A tone plays into kr_speakers meanwhile, so both record sound.
#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"

#include <pulse/simple.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

SYSTEMTIME LocalTimePlus(int64_t milliseconds) {
    SYSTEMTIME st{};
    const kr::FILETIME ft = kr::U64ToFileTime(
        static_cast<uint64_t>(static_cast<int64_t>(kr::LocalNowAsFileTime()) + milliseconds * 10000));
    kr::FileTimeToSystemTime(&ft, &st);
    return st;
}

// The recording process: one timed WAVE recording of device 0, stopped with drain as the
// scheduler stops it.
int RecordWithEngine(int seconds, const std::string& folder) {
    const WAVEFORMATEX format{kr::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    const SYSTEMTIME start = LocalTimePlus(0), stop = LocalTimePlus(int64_t{seconds} * 1000 + 5000);
    RecordingFileEntry entry{};
    entry.size = sizeof entry;
    std::strcpy(entry.name, "engine.wav");
    entry.start = start;
    entry.stop = stop;
    void* session = nullptr;
    if (VMStartTimedRecordingEx(0, folder.c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop, nullptr, nullptr,
                                &entry, 1, &session, "") != VMRE_ERROR_NO_ERROR)
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return VMStopTimedRecording(session, 1) == VMRE_ERROR_NO_ERROR ? 0 : 1;
}

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

struct Cost {
    double cpuSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

Cost Wait(pid_t pid) {
    Cost cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.userSeconds = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
    cost.systemSeconds = double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    cost.cpuSeconds = cost.userSeconds + cost.systemSeconds;
    cost.peakMiB = usage.ru_maxrss / 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A tone into kr_speakers for as long as the benchmark runs.
class TonePlayer {
  public:
    TonePlayer() {
        thread_ = std::thread([this] {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
            int error = 0;
            pa_simple* out = pa_simple_new(nullptr, "engine bench tone", PA_STREAM_PLAYBACK, "kr_speakers", "tone",
                                           &spec, nullptr, nullptr, &error);
            if (!out)
                return;
            std::vector<int16_t> chunk(2 * 4410);
            uint64_t frame = 0;
            while (!stop_.load()) {
                for (size_t i = 0; i < chunk.size(); i += 2, ++frame)
                    chunk[i] = chunk[i + 1] =
                        static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440.0 * double(frame) / 44100));
                if (pa_simple_write(out, chunk.data(), chunk.size() * 2, &error) < 0)
                    break;
            }
            pa_simple_free(out);
        });
    }
    ~TonePlayer() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double WaveSeconds(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec || size < 44 ? 0 : double(size - 44) / 176400;
}

void PrintCost(const char* who, const Cost& c, double recorded) {
    std::printf("  %-9s cpu %6.3f s (user %6.3f, system %6.3f)  peak RSS %7.2f MiB  recorded %5.1f s%s\n", who,
                c.cpuSeconds, c.userSeconds, c.systemSeconds, c.peakMiB, recorded, c.ok ? "" : "  (FAILED)");
}

int CompareWithArecord(const fs::path& folder, int seconds) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The test server's first record stream starts late; a short recording first puts both
    // recorders on the same footing.
    fs::create_directories(folder / "warm-up");
    Wait(Spawn({self, "record", "3", (folder / "warm-up").string()}));
    std::printf("One minute of 44.1 kHz 16-bit stereo WAVE from device 0, recorded at the same time:\n");
    const pid_t engine = Spawn({self, "record", std::to_string(seconds), folder.string()});
    const pid_t arecord = Spawn({"arecord", "-q", "-D", "pulse", "-f", "cd", "-d", std::to_string(seconds),
                                 (folder / "arecord.wav").string()});
    if (engine < 0 || arecord < 0) {
        std::fprintf(stderr, "could not start the recorders\n");
        return 1;
    }
    const Cost e = Wait(engine), a = Wait(arecord);
    PrintCost("engine", e, WaveSeconds(folder / "engine.wav"));
    PrintCost("arecord", a, WaveSeconds(folder / "arecord.wav"));
    std::printf("  ratio engine/arecord: cpu %.2f, peak RSS %.2f\n\n", a.cpuSeconds > 0 ? e.cpuSeconds / a.cpuSeconds : 0,
                a.peakMiB > 0 ? e.peakMiB / a.peakMiB : 0);
    return e.ok && a.ok ? 0 : 1;
}

int SampleLongRecording(const fs::path& folder, int minutes, int sampleSeconds) {
    std::printf("Engine memory over a %d-minute recording (resident set every %d s):\n", minutes, sampleSeconds);
    fs::create_directories(folder / "long");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t engine = Spawn({self, "record", std::to_string(minutes * 60), (folder / "long").string()});
    if (engine < 0)
        return 1;
    long first = -1, last = -1, low = 0, high = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int t = sampleSeconds; t < minutes * 60; t += sampleSeconds) {
        std::this_thread::sleep_until(begin + std::chrono::seconds(t));
        const long rss = ResidentKiB(engine);
        if (rss < 0)
            break;
        std::printf("  %5d s  %7ld KiB\n", t, rss);
        std::fflush(stdout);
        if (first < 0)
            first = low = high = rss;
        last = rss;
        low = std::min(low, rss);
        high = std::max(high, rss);
    }
    const Cost c = Wait(engine);
    std::printf("  first sample %ld KiB, last %ld KiB, lowest %ld, highest %ld: growth %+ld KiB over the run\n", first,
                last, low, high, last - first);
    PrintCost("engine", c, WaveSeconds(folder / "long" / "engine.wav"));
    return c.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "record") == 0)
        return RecordWithEngine(std::atoi(argv[2]), argv[3]);

    int seconds = 60, longMinutes = 10, sampleSeconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--long-minutes") == 0)
            longMinutes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sample-seconds") == 0)
            sampleSeconds = std::atoi(argv[i + 1]);
    }
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "run under scripts/with-test-sound-server.sh\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "kr-engine-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    int result;
    {
        TonePlayer tone;
        result = CompareWithArecord(folder, seconds);
        if (longMinutes > 0)
            result |= SampleLongRecording(folder, longMinutes, sampleSeconds);
    }
    fs::remove_all(folder);
    return result;
}

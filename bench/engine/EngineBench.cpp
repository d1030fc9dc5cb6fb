// What recording costs, beside the peers, as pair-by-pair ratios (min, median, max):
//  - CPU time and peak memory of 44.1 kHz 16-bit stereo WAVE captured through the engine, beside
//    arecord recording the same music at the same time through PulseAudio with the same 50 ms
//    latency; both are processes of their own (getrusage of the child), warmed up alike, in
//    interleaved pairs; what the engine's capture dropped is counted from its trace;
//  - how long a recording's start takes (VMStartTimedRecordingEx) beside setting up a bare
//    record stream on the same device, both inside this process, interleaved;
//  - then the engine's memory sampled over a long recording.
//
//   scripts/with-test-sound-server.sh build/bench/engine_bench [--seconds 20] [--pairs 5]
//                                         [--starts 10] [--long-minutes 10] [--sample-seconds 30]
//
// Music-like sound plays into kr_speakers meanwhile, so both record sound.
#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"
#include "PairedRuns.h"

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
#include <future>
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
    if (VMStartTimedRecordingEx(0, folder.c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop, nullptr,
                                nullptr, &entry, 1, &session, "") != VMRE_ERROR_NO_ERROR)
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

// Music-like sound into kr_speakers for as long as the benchmark runs.
class TonePlayer {
  public:
    TonePlayer() {
        thread_ = std::thread([this] {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
            int error = 0;
            pa_simple* out = pa_simple_new(nullptr, "engine bench tone", PA_STREAM_PLAYBACK, "kr_speakers",
                                           "tone", &spec, nullptr, nullptr, &error);
            if (!out)
                return;
            std::vector<int16_t> chunk(2 * 4410);
            uint64_t frame = 0;
            while (!stop_.load()) {
                for (size_t i = 0; i < chunk.size(); i += 2, ++frame)
                    for (uint16_t c = 0; c < 2; ++c)
                        chunk[i + c] = static_cast<int16_t>(
                            std::lround(bench::MusicLikeSample(frame, 44100, c) * 32767));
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
    std::printf("  %-9s cpu %6.3f s (user %6.3f, system %6.3f)  peak RSS %7.2f MiB  recorded %5.1f s%s\n",
                who, c.cpuSeconds, c.userSeconds, c.systemSeconds, c.peakMiB, recorded,
                c.ok ? "" : "  (FAILED)");
}

// Audio the engine's capture dropped, as its trace told (the last overflow line counts it all).
std::string DroppedAudio(const fs::path& trace) {
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find("capture overflow:") != std::string::npos)
            last = line;
    if (last.empty())
        return "none";
    const size_t at = last.find("; ");
    return last.substr(at == std::string::npos ? 0 : at + 2);
}

// One pair: the engine and arecord record the same music at the same time, started in the given
// order; the engine's trace goes to `trace`.
bench::Pair RecordPair(const fs::path& folder, int seconds, bool engineFirst, const fs::path& trace) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    fs::create_directories(folder);
    setenv("OSTINENG_TRACE", trace.c_str(), 1);
    const auto startEngine = [&] {
        return bench::Spawn({self, "record", std::to_string(seconds), folder.string()});
    };
    // The engine's capture takes audio in 50 ms pieces: arecord gets the same period.
    const auto startArecord = [&] {
        return bench::Spawn({"arecord", "-q", "-D", "pulse", "-f", "cd", "--period-time=50000",
                             "--buffer-time=200000", "-d", std::to_string(seconds),
                             (folder / "arecord.wav").string()});
    };
    pid_t engine = -1, arecord = -1;
    if (engineFirst) {
        engine = startEngine();
        arecord = startArecord();
    } else {
        arecord = startArecord();
        engine = startEngine();
    }
    unsetenv("OSTINENG_TRACE");
    // Both are waited for at once: each one's memory is read while it runs.
    std::future<bench::RunCost> arecordCost =
        std::async(std::launch::async, [arecord] { return bench::Wait(arecord); });
    bench::Pair pair;
    pair.ours = bench::Wait(engine);
    pair.peer = arecordCost.get();
    pair.ours.wallSeconds = pair.peer.wallSeconds = seconds;
    pair.ours.ok = pair.ours.ok && WaveSeconds(folder / "engine.wav") > 0;
    pair.peer.ok = pair.peer.ok && WaveSeconds(folder / "arecord.wav") > 0;
    return pair;
}

int CompareWithArecord(const fs::path& folder, int seconds, int pairs) {
    // The test server's first record stream starts late: one short pair first, not counted, puts
    // both recorders on the same footing.
    RecordPair(folder / "warm-up", 3, true, folder / "warm-up.trace");
    std::vector<bench::Pair> result;
    for (int i = 0; i < pairs; ++i) {
        const fs::path trace = folder / ("pair-" + std::to_string(i) + ".trace");
        result.push_back(RecordPair(folder / ("pair-" + std::to_string(i)), seconds, i % 2 == 0, trace));
        std::printf("  pair %d: engine recorded %.1f s, arecord %.1f s; audio the engine dropped: %s\n",
                    i + 1, WaveSeconds(folder / ("pair-" + std::to_string(i)) / "engine.wav"),
                    WaveSeconds(folder / ("pair-" + std::to_string(i)) / "arecord.wav"),
                    DroppedAudio(trace).c_str());
    }
    bench::PrintPairs(std::to_string(seconds) +
                          " s of 44.1 kHz 16-bit stereo WAVE from device 0, 50 ms latency, "
                          "recorded at the same time (processes):",
                      "engine", "arecord", result);
    for (const bench::Pair& p : result)
        if (!p.ours.ok || !p.peer.ok)
            return 1;
    return 0;
}

// The time from asking to record until the call returns, beside the set-up of a bare record
// stream on the same device with the same 50 ms pieces; both in this process, interleaved.
int CompareStartWithStreamSetUp(const fs::path& folder, int starts) {
    const WAVEFORMATEX format{kr::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    int failures = 0;
    const auto engineStart = [&] {
        const SYSTEMTIME start = LocalTimePlus(0), stop = LocalTimePlus(60 * 1000);
        RecordingFileEntry entry{};
        entry.size = sizeof entry;
        std::strcpy(entry.name, "start.wav");
        entry.start = start;
        entry.stop = stop;
        void* session = nullptr;
        bench::RunCost cost = bench::RunInProcess([&] {
            return VMStartTimedRecordingEx(0, folder.c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop,
                                           nullptr, nullptr, &entry, 1, &session, "") == VMRE_ERROR_NO_ERROR;
        });
        if (cost.ok)
            VMStopTimedRecording(session, 0);
        else
            ++failures;
        return cost;
    };
    const auto streamSetUp = [&] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(50 * 1000, &spec));
        pa_simple* stream = nullptr;
        bench::RunCost cost = bench::RunInProcess([&] {
            int error = 0;
            stream = pa_simple_new(nullptr, "engine bench", PA_STREAM_RECORD, "kr_mic", "set-up", &spec,
                                   nullptr, &attr, &error);
            return stream != nullptr;
        });
        if (stream)
            pa_simple_free(stream);
        else
            ++failures;
        return cost;
    };
    fs::create_directories(folder);
    const auto result = bench::RunInterleaved(starts, engineStart, streamSetUp);
    std::vector<double> engineMs, streamMs;
    for (const bench::Pair& p : result) {
        engineMs.push_back(p.ours.wallSeconds * 1000);
        streamMs.push_back(p.peer.wallSeconds * 1000);
    }
    std::printf("Start of a recording (VMStartTimedRecordingEx) beside a bare record stream's set-up "
                "(pa_simple_new), in this process, %d interleaved pairs:\n",
                starts);
    bench::PrintRatios("start time, ms", engineMs);
    bench::PrintRatios("stream set-up time, ms", streamMs);
    std::vector<double> ratios;
    for (const bench::Pair& p : result)
        if (p.ours.ok && p.peer.ok && p.peer.wallSeconds > 0)
            ratios.push_back(p.ours.wallSeconds / p.peer.wallSeconds);
    bench::PrintRatios("ratio start / set-up", ratios);
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}

int SampleLongRecording(const fs::path& folder, int minutes, int sampleSeconds) {
    std::printf("Engine memory over a %d-minute recording (resident set every %d s):\n", minutes,
                sampleSeconds);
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
    std::printf(
        "  first sample %ld KiB, last %ld KiB, lowest %ld, highest %ld: growth %+ld KiB over the run\n",
        first, last, low, high, last - first);
    PrintCost("engine", c, WaveSeconds(folder / "long" / "engine.wav"));
    return c.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "record") == 0)
        return RecordWithEngine(std::atoi(argv[2]), argv[3]);

    int seconds = 20, pairs = bench::kDefaultPairs, starts = 10, longMinutes = 10, sampleSeconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--starts") == 0)
            starts = std::atoi(argv[i + 1]);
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
        result = CompareWithArecord(folder, seconds, pairs);
        result |= CompareStartWithStreamSetUp(folder / "starts", starts);
        if (longMinutes > 0)
            result |= SampleLongRecording(folder, longMinutes, sampleSeconds);
    }
    fs::remove_all(folder);
    return result;
}

// What every benchmark compares with: our side and the peer run the same way (both as whole
// processes, or both inside the benchmark), interleaved, several pairs, on music-like input, and
// the figures are the pair-by-pair ratios ours / peer with their minimum, median and maximum.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kDefaultPairs = 5;

// What one run cost: wall time, CPU time (user + system, of the process and everything it
// waited for) and peak resident memory.
struct RunCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Starts a program without a shell; stdin / stdout from / to files when named, stderr to
// /dev/null. -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args, const std::string& stdinPath = {},
            const std::string& stdoutPath = {});
// Starts `first | second`; both ids.
std::pair<pid_t, pid_t> SpawnPipeline(const std::vector<std::string>& first,
                                      const std::vector<std::string>& second);
// Waits for a started process and answers its own CPU and peak memory (wall time is the caller's).
RunCost Wait(pid_t pid);
// Runs a whole program and measures it, start-up and library loading included.
RunCost RunProcess(const std::vector<std::string>& args, const std::string& stdinPath = {},
                   const std::string& stdoutPath = {});
// Runs work inside this process and measures it (CPU of this process; peak memory not measured).
RunCost RunInProcess(const std::function<bool()>& work);

double Now(); // a steady clock, in seconds

// Our side and the peer, `pairs` times, alternating which one goes first, so that warm caches
// and a machine's load fall on both alike. Each pair's costs go to `pairsDone`.
struct Pair {
    RunCost ours;
    RunCost peer;
};
std::vector<Pair> RunInterleaved(int pairs, const std::function<RunCost()>& ours,
                                 const std::function<RunCost()>& peer);

// Prints the pairs and the min / median / max of the ratios ours / peer of CPU time, wall time
// and (when measured) peak memory.
void PrintPairs(const std::string& title, const std::string& ourName, const std::string& peerName,
                const std::vector<Pair>& pairs);
struct RatioSummary {
    double min = 0;
    double median = 0;
    double max = 0;
    size_t count = 0;
};
RatioSummary Summarize(std::vector<double> ratios);
// min / median / max of `ratios`, printed after `label`.
void PrintRatios(const std::string& label, const std::vector<double>& ratios);

// A PCM WAVE file (16-bit) that sounds more like music than a test tone: in turn a sweep, a chord
// of tones with vibrato, noise, and all three mixed, each with its own loudness, so that encoders
// and decoders meet changing spectra and levels. The same length and content for every call.
void WriteMusicLikeWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, double seconds);
// The same music, sample by sample (interleaved, -1..1), for players that write it themselves.
double MusicLikeSample(uint64_t frame, uint32_t rate, uint16_t channel);

// The folder this executable lives in.
std::filesystem::path OwnFolder();

// A temporary folder removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

} // namespace bench

/*
 * Measures what a program or a piece of in-process work costs in CPU time, wall time and peak
 * memory, and compares two contenders pair by pair. A child started by Spawn or SpawnPipeline is
 * reaped by Wait, which fills a RunCost; RunProcess joins both steps and adds the wall time, while
 * RunInProcess reads the benchmark's own usage. RunInterleaved collects such costs as pairs, and
 * PrintPairs turns them into ratios that Summarize condenses. The rest supplies input and
 * workspace: repeatable 16-bit wave files and a temporary folder that lives as long as its object.
 */
#include "PairedRuns.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace bench {
namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Takes over actions and destroys them, so callers only initialise them. args must not be empty.
// The child's error output is dropped, and a failed start gives -1, which Wait accepts.
pid_t SpawnWith(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the list by this null; the pointers before it borrow the
    // strings in args, which outlive the call.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A sample of white noise that is the same for every call with the same frame and channel.
double Noise(uint64_t frame, uint16_t channel) {
    uint64_t x = frame * 2654435761u + channel * 40503u + 0x9E3779B97F4A7C15ull;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    // The low 16 bits become a value from -1 to just below 1: 0 gives -1, 32768 gives 0.
    return double(x & 0xFFFF) / 32768.0 - 1.0;
}

} // namespace

// The steady clock does not jump when the system time is set; only differences between two calls
// mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An empty path leaves that stream as inherited from the benchmark; an existing output file is
// emptied first. The caller must pass the result to Wait.
pid_t Spawn(const std::vector<std::string>& args, const std::string& stdinPath,
            const std::string& stdoutPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return SpawnWith(args, actions);
}

// Returns the writer's and the reader's process ids, or -1 twice without a pipe. Each child has to
// be waited for separately.
std::pair<pid_t, pid_t> SpawnPipeline(const std::vector<std::string>& first,
                                      const std::vector<std::string>& second) {
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t writer;
    posix_spawn_file_actions_init(&writer);
    posix_spawn_file_actions_adddup2(&writer, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&writer, fds[0]);
    const pid_t a = SpawnWith(first, writer);
    posix_spawn_file_actions_t reader;
    posix_spawn_file_actions_init(&reader);
    posix_spawn_file_actions_adddup2(&reader, fds[0], STDIN_FILENO);
    // The reader must not hold the write end itself, or it would never see the end of its input.
    posix_spawn_file_actions_addclose(&reader, fds[1]);
    const pid_t b = SpawnWith(second, reader);
    // Closed only after both children have inherited the pipe. An open write end here would also
    // keep the reader waiting for ever.
    close(fds[0]);
    close(fds[1]);
    return {a, b};
}

namespace {

// The high-water mark of the process's own memory (its program's, since the exec), in KiB; 0
// once it has ended.
long HighWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // A line such as "VmHWM:    5120 kB" yields 5120, as atol skips the blanks and stops at the
    // unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

// The peak memory comes from the child's own high-water mark, read while it runs: the kernel's
// figure in the child's rusage also counts the memory of the benchmark that spawned it.
RunCost Wait(pid_t pid) {
    RunCost cost;
    // Also keeps -1 away from wait4, where it would mean any child.
    if (pid <= 0)
        return cost;
    int status = 0;
    rusage usage{};
    long peakKiB = 0;
    for (;;) {
        // Read before wait4, because reaping removes the process's entry in /proc. The maximum
        // keeps the last good figure when a read gives 0.
        peakKiB = std::max(peakKiB, HighWaterKiB(pid));
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        if (ended < 0)
            return cost;
        usleep(5000);
    }
    cost.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    cost.peakMiB = double(peakKiB) / 1024.0;
    // A child ended by a signal counts as failed, as does a non-zero exit status.
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

RunCost RunProcess(const std::vector<std::string>& args, const std::string& stdinPath,
                   const std::string& stdoutPath) {
    // Taken before the spawn, so the wall time includes starting the program and up to one polling
    // pause of Wait.
    const double began = Now();
    RunCost cost = Wait(Spawn(args, stdinPath, stdoutPath));
    cost.wallSeconds = Now() - began;
    if (!cost.ok)
        std::fprintf(stderr, "warning: %s failed\n", args.front().c_str());
    return cost;
}

RunCost RunInProcess(const std::function<bool()>& work) {
    // The usage figures are totals since the benchmark began, over all its threads, so the work's
    // share is the difference of two readings.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double began = Now();
    RunCost cost;
    cost.ok = work();
    cost.wallSeconds = Now() - began;
    getrusage(RUSAGE_SELF, &after);
    cost.cpuSeconds = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                      Seconds(before.ru_stime);
    return cost;
}

std::vector<Pair> RunInterleaved(int pairs, const std::function<RunCost()>& ours,
                                 const std::function<RunCost()>& peer) {
    std::vector<Pair> done;
    for (int i = 0; i < pairs; ++i) {
        Pair p;
        // The side that goes first alternates, so warm caches or a slow drift of the machine do
        // not favour the same side in each pair.
        if (i % 2 == 0) {
            p.ours = ours();
            p.peer = peer();
        } else {
            p.peer = peer();
            p.ours = ours();
        }
        done.push_back(p);
    }
    return done;
}

// Works on its own copy, so sorting leaves the caller's order alone. For 0.8, 0.9, 1.1 and 1.4 the
// median is 1.0, the mean of the middle two.
RatioSummary Summarize(std::vector<double> ratios) {
    RatioSummary summary;
    summary.count = ratios.size();
    if (ratios.empty())
        return summary;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    summary.min = ratios.front();
    summary.max = ratios.back();
    summary.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    return summary;
}

void PrintRatios(const std::string& label, const std::vector<double>& ratios) {
    const RatioSummary s = Summarize(ratios);
    if (s.count == 0) {
        std::printf("  %-22s no pair measured\n", label.c_str());
        return;
    }
    std::printf("  %-22s min %.2f  median %.2f  max %.2f  (%zu pairs)\n", label.c_str(), s.min, s.median,
                s.max, s.count);
}

void PrintPairs(const std::string& title, const std::string& ourName, const std::string& peerName,
                const std::vector<Pair>& pairs) {
    std::printf("%s\n", title.c_str());
    const auto describe = [](const std::string& name, const RunCost& c) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %.3f s CPU %.3f s wall", name.c_str(), c.cpuSeconds,
                      c.wallSeconds);
        std::string s = text;
        // A peak of 0 means none was measured, as after RunInProcess, and is left out.
        if (c.peakMiB > 0) {
            std::snprintf(text, sizeof text, " %.1f MiB", c.peakMiB);
            s += text;
        }
        return s;
    };
    std::vector<double> cpu, wall, memory;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        std::printf("  pair %zu: %s | %s%s\n", i + 1, describe(ourName, p.ours).c_str(),
                    describe(peerName, p.peer).c_str(),
                    p.ours.ok && p.peer.ok ? "" : "  (a side FAILED: not counted)");
        if (!p.ours.ok || !p.peer.ok)
            continue;
        // Each ratio has its own guard against a zero divisor, so the pair counts printed below
        // may differ. 1.5 s against 2.0 s gives 0.75.
        if (p.peer.cpuSeconds > 0)
            cpu.push_back(p.ours.cpuSeconds / p.peer.cpuSeconds);
        if (p.peer.wallSeconds > 0)
            wall.push_back(p.ours.wallSeconds / p.peer.wallSeconds);
        if (p.ours.peakMiB > 0 && p.peer.peakMiB > 0)
            memory.push_back(p.ours.peakMiB / p.peer.peakMiB);
    }
    const std::string ratio = " / " + peerName;
    PrintRatios("CPU ratio", cpu);
    PrintRatios("wall ratio", wall);
    if (!memory.empty())
        PrintRatios("peak memory ratio", memory);
    std::printf("  (ratios are %s%s, pair by pair; below 1: ours costs less)\n\n", ourName.c_str(),
                ratio.c_str());
}

// Depends on its arguments alone, so each run gets the same sound. Frame 288000 at 48000 Hz is 6
// s: section 2, one second in, hence noise. The four sections repeat every 10 s.
double MusicLikeSample(uint64_t frame, uint32_t rate, uint16_t channel) {
    const double t = double(frame) / rate;
    constexpr double kSection = 2.5; // seconds per section
    const auto section = static_cast<uint64_t>(t / kSection);
    const double within = t - double(section) * kSection;
    // Swings between 0.2 and 0.9; adding the channel shifts the phase, so channels differ.
    const double envelope = 0.55 + 0.35 * std::sin(2 * M_PI * 0.7 * t + channel); // phrasing
    double v = 0;
    switch (section % 4) {
    case 0: { // a logarithmic sweep 80 Hz -> 8 kHz
        // k makes the frequency grow a hundredfold over one section; the sine below takes the
        // integral of that frequency as its phase, which keeps the sweep smooth.
        const double f0 = 80, f1 = 8000, k = std::log(f1 / f0) / kSection;
        v = 0.5 * std::sin(2 * M_PI * f0 * (std::exp(k * within) - 1) / k);
        break;
    }
    case 1: { // a chord with a slow vibrato, and its overtones
        const double vibrato = 1 + 0.004 * std::sin(2 * M_PI * 5.5 * t);
        for (double f : {220.0, 277.18, 329.63, 440.0})
            v +=
                0.12 * std::sin(2 * M_PI * f * vibrato * t) + 0.04 * std::sin(2 * M_PI * 3 * f * vibrato * t);
        break;
    }
    case 2: // noise, like cymbals and breath
        v = 0.3 * Noise(frame, channel);
        break;
    default: // all of it at once
        v = 0.25 * std::sin(2 * M_PI * (300 + 2000 * within / kSection) * t) +
            0.2 * std::sin(2 * M_PI * 523.25 * t) + 0.15 * Noise(frame, channel);
        break;
    }
    // The bound of 1 matters to WriteMusicLikeWave, whose factor 32767 then fits 16 bits.
    return std::clamp(v * envelope * (channel % 2 ? 0.9 : 1.0), -1.0, 1.0);
}

void WriteMusicLikeWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, double seconds) {
    const auto frames = static_cast<uint64_t>(rate * seconds);
    const auto dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // Counts everything after the first 8 bytes: the other 36 header bytes and the samples. One
    // second of stereo at 48000 Hz gives 192036.
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    std::vector<int16_t> block;
    block.reserve(size_t(rate) * channels);
    for (uint64_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c)
            block.push_back(static_cast<int16_t>(std::lround(MusicLikeSample(i, rate, c) * 32767)));
        // Samples go out one second at a time, so memory use does not grow with the length.
        if (block.size() >= size_t(rate) * channels) {
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
            block.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
}

// Follows the link to the running program, so the result does not depend on the working directory.
std::filesystem::path OwnFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

TempFolder::TempFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in pattern itself; path is set only once the folder
    // exists.
    if (mkdtemp(pattern.data()))
        path = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, remove_all reports a failed deletion here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

} // namespace bench

/*
 * Starts programs without a shell, reads the CPU and wall clocks, writes a test WAVE file and
 * prints one comparison row. The clocks give running totals, so a cost is the difference of two
 * readings taken around the work. A child's CPU time enters the children's total only once it has
 * been waited for, so the second reading has to come after that wait. runProgram waits by itself;
 * spawnProgram and spawnPipeline return at once, and their ids have to go to waitForChild.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

extern char** environ;

namespace bench {
namespace {
double toSeconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
double cpuOf(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}
} // namespace

double selfCpuSeconds() { return cpuOf(RUSAGE_SELF); }
double childrenCpuSeconds() { return cpuOf(RUSAGE_CHILDREN); }
// The starting point of the steady clock is arbitrary, so only differences between two calls mean
// anything; setting the system's time doesn't disturb them.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Answers -1 both for a program that could not be started and for one ended by a signal. `args`
// needs at least the program's name, which is looked up in PATH.
int runProgram(const std::vector<std::string>& args, const std::string& stdinPath, const std::string& stdoutPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    // The pointers borrow the strings in `args`, so these must stay unchanged until the spawn call
    // returns; the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// A descriptor of -1 leaves that stream as inherited. `closeFd` is the pipe end that the child
// must not keep.
pid_t spawnWith(const std::vector<std::string>& args, int stdinFd, int stdoutFd, int closeFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (closeFd >= 0)
        posix_spawn_file_actions_addclose(&actions, closeFd);
    // The peers' chatter would garble the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
} // namespace

pid_t spawnProgram(const std::vector<std::string>& args) { return spawnWith(args, -1, -1, -1); }

std::pair<pid_t, pid_t> spawnPipeline(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1};
    // Each child closes the end it doesn't use: a reader holding the write end would never see the
    // end of its input, and a writer holding the read end would not notice that the reader is
    // gone.
    const pid_t writer = spawnWith(first, -1, fds[1], fds[0]);
    const pid_t reader = spawnWith(second, fds[0], -1, fds[1]);
    // The parent's copies must go too, or `second` would wait for more input after `first` has
    // ended.
    close(fds[0]);
    close(fds[1]);
    return {writer, reader};
}

void waitForChild(pid_t pid) {
    // waitpid takes -1 as "any child", so the id of a failed start must not reach it.
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

std::filesystem::path ownFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

void writeTestWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, double seconds) {
    const auto frames = static_cast<uint32_t>(rate * seconds);
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header, plus the
    // samples.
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
    // The fixed seed gives the same noise on every call, so runs stay comparable.
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> spread(-0.05, 0.05);
    std::vector<int16_t> block;
    block.reserve(size_t(rate) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The peak is at most 0.4 + 0.2 + 0.05 = 0.65, about 21298 after scaling, so the 16-bit
        // cast cannot overflow.
        const double v = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t) + spread(noise);
        for (uint16_t c = 0; c < channels; ++c)
            block.push_back(static_cast<int16_t>(v * 32767));
        // Writes one second of sound at a time, which keeps memory small for long files; the
        // remainder is written after the loop.
        if (block.size() >= size_t(rate) * channels) {
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
            block.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
}

// The ratio prints as 0.00 when the peer used no measurable CPU time, which avoids a division by
// zero.
void printRow(const std::string& what, const Cost& ours, const std::string& peerName, const Cost& peer) {
    std::printf("%-34s ours: %7.2f s CPU %7.2f s wall | %-22s %7.2f s CPU %7.2f s wall | CPU ratio %.2f\n",
                what.c_str(), ours.cpuSeconds, ours.wallSeconds, (peerName + ":").c_str(), peer.cpuSeconds,
                peer.wallSeconds, peer.cpuSeconds > 0 ? ours.cpuSeconds / peer.cpuSeconds : 0.0);
}

} // namespace bench

// Timing and process helpers of the encoder benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bench {

struct Cost {
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
};

// CPU time of this process (self) or of its waited-for children so far.
double selfCpuSeconds();
double childrenCpuSeconds();
double wallSeconds();

// Runs a program (no shell) with stdin and stdout optionally tied to files; returns its exit code.
int runProgram(const std::vector<std::string>& args, const std::string& stdinPath = {},
               const std::string& stdoutPath = {});

// Starts a program in the background (no shell); -1 when it could not be started.
pid_t spawnProgram(const std::vector<std::string>& args);
// Starts `first | second` (no shell); the ids of both.
std::pair<pid_t, pid_t> spawnPipeline(const std::vector<std::string>& first, const std::vector<std::string>& second);
void waitForChild(pid_t pid);

// The folder this executable lives in: the program's folder.
std::filesystem::path ownFolder();

// A canonical PCM WAVE file of a tone with a little noise, so that encoders have real work.
void writeTestWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, double seconds);

void printRow(const std::string& what, const Cost& ours, const std::string& peerName, const Cost& peer);

} // namespace bench

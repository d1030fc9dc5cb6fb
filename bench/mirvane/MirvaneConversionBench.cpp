// ConvertWmaFileIntoWave on a 10-minute WMA beside `ffmpeg -i x.wma x.wav`, best of five runs
// each, as a ratio (below 1: faster than ffmpeg).
#include "Mirvane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;

bool RunProgram(std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double BestSeconds(const std::function<bool()>& job) {
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!job())
            return -1;
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    char pattern[] = "/tmp/mirvane-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::filesystem::path dir(pattern);
    const std::string wma = (dir / "x.wma").string();
    const std::string ours = (dir / "ours.wav").string();
    const std::string theirs = (dir / "ffmpeg.wav").string();
    std::printf("making a 10-minute 128 kbps stereo WMA ...\n");
    if (!RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*554*t):s=44100:d=600", "-c:a", "wmav2",
                     "-b:a", "128k", wma})) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const double mirvane = BestSeconds([&] {
        volatile uint32_t cancel = 0;
        int32_t progress = 0;
        int32_t error = 0;
        return ConvertWmaFileIntoWave(wma.c_str(), ours.c_str(), &cancel, &progress, &error) == MIRVANE_OK;
    });
    const double ffmpeg = BestSeconds([&] {
        return RunProgram({"ffmpeg", "-v", "error", "-y", "-i", wma, theirs});
    });
    std::printf("ConvertWmaFileIntoWave  %8.3f s\n", mirvane);
    std::printf("ffmpeg -i x.wma x.wav   %8.3f s\n", ffmpeg);
    std::printf("ratio (ours / ffmpeg)   %8.2f\n", mirvane / ffmpeg);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return mirvane > 0 && ffmpeg > 0 ? 0 : 1;
}

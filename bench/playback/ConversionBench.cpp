// Times the program's conversions against the peer tools on a ten-minute recording, both sides as
// whole processes, interleaved, and prints min/median/max of the pair ratios (ours / peer):
//   WAVE -> MP3 128 kbps against lame -b 128, on all cores and on one core (taskset -c 0)
//   WAVE -> WMA against ffmpeg -c:a wmav2, WMA -> WAVE against ffmpeg.
// Usage: playback_conversion_bench [PAIRS] (at least 5).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The clock starts before the fork and stops after the child has been waited for, so the result
// covers process creation, library loading and exit as well as the work itself. A failed command
// ends the whole benchmark here, so Compare only gets times of runs that succeeded.
double RunSeconds(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        // The pointers borrow the strings in args, which stay alive in the child until exec
        // replaces its memory. The cast is needed because execvp takes pointers to non-const char.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal fails the first test. A program that could not be started arrives
    // here as exit status 127, set by the child after execvp returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(const char* title, const std::vector<std::string>& ours, const std::vector<std::string>& peer,
             int pairs) {
    std::vector<double> ratios;
    double oursTotal = 0;
    double peerTotal = 0;
    for (int i = 0; i < pairs; ++i) {
        const double a = RunSeconds(ours);
        const double b = RunSeconds(peer);
        oursTotal += a;
        peerTotal += b;
        // The ratio is taken inside the pair, so a slow change in machine load touches both of its
        // halves alike.
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    // Sorted ratios put the extremes at the ends. With 5 pairs the median is element 2; with 6 it
    // is element 3, the upper of the two middle ones. At least one pair is required.
    std::printf("%-38s ours %6.2f s  peer %6.2f s  ratio min %.3f  median %.3f  max %.3f\n", title,
                oursTotal / pairs, peerTotal / pairs, ratios.front(), ratios[ratios.size() / 2],
                ratios.back());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Fewer than five pairs are raised to five, so an argument of 3, or one that is not a number
    // and reads as 0, still gives 5.
    const int pairs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kr-conversion-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "ten-minutes.wav").string();
    const std::string wma = (dir / "ten-minutes.wma").string();
    RunSeconds({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "aevalsrc=0.25*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*0.3*t))+0.05*(random(0)-0.5)|"
                "0.25*sin(2*PI*660*t)+0.05*(random(1)-0.5):s=44100:d=600",
                "-c:a", "pcm_s16le", wav});
    // The WMA is made once, outside the timed pairs, and serves as the common input of the last
    // comparison.
    RunSeconds({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a", "128k", wma});
    ::setenv("KR_BIN_DIR", KR_BIN_DIR, 1);
    const std::string convert = KR_CONVERT;
    const std::string out = (dir / "out").string();

    std::printf("ten minutes of 44.1 kHz stereo, %d interleaved pairs, %ld cores\n", pairs,
                sysconf(_SC_NPROCESSORS_ONLN));
    Compare("WAVE -> MP3, all cores vs lame", {convert, "mp3", wav, out + ".mp3"},
            {"lame", "--silent", "-b", "128", wav, out + "-lame.mp3"}, pairs);
    // taskset pins each side to CPU 0, and the threads it starts inherit that, so this row
    // compares the work per core instead of the use of several cores.
    Compare("WAVE -> MP3, one core vs lame (taskset)",
            {"taskset", "-c", "0", convert, "mp3", wav, out + ".mp3"},
            {"taskset", "-c", "0", "lame", "--silent", "-b", "128", wav, out + "-lame.mp3"}, pairs);
    Compare("WAVE -> WMA vs ffmpeg", {convert, "wma", wav, out + ".wma"},
            {"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a", "128k", out + "-ffmpeg.wma"},
            pairs);
    Compare("WMA -> WAVE vs ffmpeg", {convert, "wav", wma, out + ".wav"},
            {"ffmpeg", "-v", "error", "-y", "-i", wma, "-c:a", "pcm_s16le", out + "-ffmpeg.wav"}, pairs);
    std::filesystem::remove_all(dir);
    return 0;
}

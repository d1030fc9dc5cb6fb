// WMA to WAVE: ConvertWmaFileIntoWave beside `ffmpeg -i x.wma x.wav`, both as whole processes
// (start-up and library loading included), on a music-like 128 kbps stereo WMA, in interleaved
// pairs; prints the pair-by-pair ratios ours / ffmpeg (below 1: cheaper than ffmpeg).
//   build/bench/MirvaneConversionBench [minutes (10)] [pairs (5)]
#include "PairedRuns.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : bench::kDefaultPairs;
    const bench::TempFolder dir("kr-mirvane-bench");
    const std::string music = (dir.path / "music.wav").string();
    const std::string wma = (dir.path / "music.wma").string();
    std::printf("making %g minute(s) of music-like 44.1 kHz stereo, as 128 kbps WMA ...\n", minutes);
    bench::WriteMusicLikeWave(music, 44100, 2, minutes * 60);
    if (!bench::RunProcess(
             {"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", music, "-c:a", "wmav2", "-b:a", "128k", wma})
             .ok) {
        std::fprintf(stderr, "ffmpeg could not make the WMA input\n");
        return 1;
    }
    const std::string converter = (bench::OwnFolder() / "mirvane_convert").string();
    const auto result = bench::RunInterleaved(
        pairs,
        [&] {
            return bench::RunProcess({converter, wma, (dir.path / "ours.wav").string()});
        },
        [&] {
            return bench::RunProcess(
                {"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", wma, (dir.path / "ffmpeg.wav").string()});
        });
    char title[120];
    std::snprintf(title, sizeof title,
                  "WMA -> WAVE, %g min: ConvertWmaFileIntoWave (process) beside ffmpeg (process)", minutes);
    bench::PrintPairs(title, "ours", "ffmpeg", result);
    return 0;
}

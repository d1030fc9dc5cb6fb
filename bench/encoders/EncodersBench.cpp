// Encoder costs beside the peer tools, in one run:
//  - ConvertFileToWMA on a 10-minute 44.1 kHz stereo WAVE file, beside the ffmpeg command doing
//    the same conversion (WMA version 2, 128 kbps);
//  - MP3 at 128 kbps of the same file through Varnenc, beside the lame command.
// Usage: encoders_bench [minutes]   (default 10)
#include "BenchSupport.h"
#include "Brekkon.h"
#include "Varnenc.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

using namespace bench;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kr-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

template <typename Body> Cost measureSelf(Body body) {
    const double cpu0 = selfCpuSeconds(), wall0 = wallSeconds();
    body();
    return {wallSeconds() - wall0, selfCpuSeconds() - cpu0};
}

Cost measureChild(const std::vector<std::string>& args, const std::string& in = {}, const std::string& out = {}) {
    const double cpu0 = childrenCpuSeconds(), wall0 = wallSeconds();
    if (runProgram(args, in, out) != 0)
        std::fprintf(stderr, "warning: %s failed\n", args[0].c_str());
    return {wallSeconds() - wall0, childrenCpuSeconds() - cpu0};
}

// The WMA format index of 128 kbps for CD stereo.
int32_t wma128Index(void* brekkon, const char* encoder, const WAVEFORMATEX& f) {
    auto rateOf = reinterpret_cast<GetBitRateFromFormatIndexFn>(dlsym(brekkon, "GetBitRateFromFormatIndex"));
    for (int32_t i = 0; i < 32; ++i) {
        uint32_t kbps = 0;
        if (rateOf(encoder, &f, i, &kbps) != BREKKON_OK)
            break;
        if (kbps == 128)
            return i;
    }
    return -1;
}

void benchWma(const fs::path& wave, const fs::path& dir, double minutes) {
    void* brekkon = dlopen((ownFolder() / "libBrekkon.so").c_str(), RTLD_NOW);
    if (brekkon == nullptr) {
        std::printf("libBrekkon.so not found beside the benchmark: %s\n", dlerror());
        return;
    }
    auto convert = reinterpret_cast<ConvertFileToWMAFn>(dlsym(brekkon, "ConvertFileToWMA"));
    auto detail = reinterpret_cast<GetEncoderDetailFn>(dlsym(brekkon, "GetEncoderDetail"));
    char encoder[BREKKON_NAME_LENGTH] = {};
    detail(0, encoder);
    const WAVEFORMATEX cd{1, 2, 44100, 176400, 4, 16, 0};
    const int32_t index = wma128Index(brekkon, encoder, cd);
    int32_t result = -1;
    const Cost ours = measureSelf([&] {
        int32_t progress = 0, spare = 0, error = 0;
        result = convert(wave.c_str(), (dir / "ours.wma").c_str(), index, encoder, &progress, &spare, nullptr, &error);
    });
    if (result != BREKKON_OK)
        std::printf("ConvertFileToWMA failed with %d\n", result);
    const Cost peer = measureChild({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", wave.string(), "-c:a", "wmav2",
                                    "-b:a", "128k", (dir / "peer.wma").string()});
    char what[80];
    std::snprintf(what, sizeof what, "WAVE->WMA 128k, %.0f min", minutes);
    printRow(what, ours, "ffmpeg -c:a wmav2", peer);
    std::printf("%-34s ours %ju bytes, ffmpeg %ju bytes\n", "", std::uintmax_t(fs::file_size(dir / "ours.wma")),
                std::uintmax_t(fs::file_size(dir / "peer.wma")));
}

void benchMp3(const fs::path& wave, const fs::path& dir, double minutes) {
    const WAVEFORMATEX cd{1, 2, 44100, 176400, 4, 16, 0};
    const VarnencBitRate rate{128, {0, 0}};
    VarnencStream stream = nullptr;
    if (InitLAMEWaveMP3Conversion(ownFolder().c_str(), &cd, &rate, &stream) != VARNENC_OK) {
        std::printf("no LAME library: MP3 part skipped\n");
        return;
    }
    uint32_t outLen = 0, inLen = 0;
    GetSuggestedLengthOfBuffersForLame(&rate, &cd, &outLen, &inLen);
    const Cost ours = measureSelf([&] {
        std::ifstream in(wave, std::ios::binary);
        in.seekg(44);
        std::ofstream out(dir / "ours.mp3", std::ios::binary);
        std::vector<uint8_t> pcm(inLen), mp3(outLen);
        uint32_t got = 0;
        while (in.read(reinterpret_cast<char*>(pcm.data()), inLen) || in.gcount() > 0) {
            const auto n = static_cast<uint32_t>(in.gcount()) / cd.nBlockAlign * cd.nBlockAlign;
            if (LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), n, &got) == VARNENC_OK)
                out.write(reinterpret_cast<const char*>(mp3.data()), got);
        }
        LAMEConvertWaveMP3(stream, nullptr, mp3.data(), 0, &got);
        out.write(reinterpret_cast<const char*>(mp3.data()), got);
    });
    UnInitLAMEWaveMP3Conversion(stream);
    const Cost peer = measureChild({"lame", "--quiet", "-b", "128", wave.string(), (dir / "peer.mp3").string()});
    char what[80];
    std::snprintf(what, sizeof what, "WAVE->MP3 128k (Varnenc), %.0f min", minutes);
    printRow(what, ours, "lame -b 128", peer);
}

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    TempDir dir;
    const fs::path wave = dir.path / "input.wav";
    writeTestWave(wave, 44100, 2, minutes * 60);
    std::printf("Encoder benchmark: 44.1 kHz 16-bit stereo input, %.0f minute(s); CPU = user + system\n", minutes);
    benchWma(wave, dir.path, minutes);
    benchMp3(wave, dir.path, minutes);
    return 0;
}

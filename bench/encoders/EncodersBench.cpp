// Encoder costs beside the peer tools, in one run:
//  - ConvertFileToWMA on a 10-minute 44.1 kHz stereo WAVE file, beside the ffmpeg command doing
//    the same conversion (WMA version 2, 128 kbps);
//  - MP3 at 128 kbps of the same file through Varnenc, beside the lame command;
//  - with the test sound server (PULSE_SERVER set): one minute recorded to MP3 at 128 kbps by the
//    engine, beside `parec | lame` recording the same minute at the same time.
// Usage: encoders_bench [minutes]   (default 10); run it under scripts/with-test-sound-server.sh
// for the recording part.
#include "BenchSupport.h"
#include "Brekkon.h"
#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"
#include "Varnenc.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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

template <typename Fn> Fn entry(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

SYSTEMTIME localTimeIn(int seconds) {
    SYSTEMTIME now{};
    kr::GetLocalTime(&now);
    kr::FILETIME ft{};
    kr::SystemTimeToFileTime(&now, &ft);
    const kr::FILETIME later = kr::U64ToFileTime(kr::FileTimeToU64(ft) + uint64_t(seconds) * kr::kFileTimeTicksPerSecond);
    SYSTEMTIME result{};
    kr::FileTimeToSystemTime(&later, &result);
    return result;
}

// The engine records one minute while parec | lame records the same minute beside it.
void benchRecording(const fs::path& dir) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("MP3 recording part skipped: run under scripts/with-test-sound-server.sh\n");
        return;
    }
    void* engine = dlopen((ownFolder() / "libOstinEng.so").c_str(), RTLD_NOW);
    if (engine == nullptr) {
        std::printf("libOstinEng.so not found beside the benchmark\n");
        return;
    }
    auto start = entry<PFN_VMStartTimedRecordingEx>(engine, "VMStartTimedRecordingEx");
    auto stopRecording = entry<PFN_VMStopTimedRecording>(engine, "VMStopTimedRecording");
    auto count = entry<PFN_VMGetMaxSupportedEncoders>(engine, "VMGetMaxSupportedEncoders");
    auto bitRate = entry<PFN_VMGetMP3BitRateFromFormatIndex>(engine, "VMGetMP3BitRateFromFormatIndex");
    const WAVEFORMATEX cd{1, 2, 44100, 176400, 4, 16, 0};
    const int32_t lame = count() - 1;
    int32_t format = -1;
    for (int32_t i = 0; i < 14 && format < 0; ++i) {
        int32_t kbps = 0;
        if (bitRate(lame, VMRE_ENCODING_MP3, &cd, i, &kbps) == 0 && kbps == 128)
            format = i;
    }
    if (format < 0) {
        std::printf("no LAME in the engine: MP3 recording part skipped\n");
        return;
    }
    writeTestWave(dir / "tone.wav", 44100, 2, 75);
    const pid_t player = spawnProgram({"paplay", "--device=kr_speakers", (dir / "tone.wav").string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int seconds = 60;
    const SYSTEMTIME from = localTimeIn(0), to = localTimeIn(seconds);
    RecordingFileEntry file{};
    file.size = sizeof file;
    std::strcpy(file.name, "engine.mp3");
    file.start = from;
    file.stop = to;
    EncoderSettings settings{sizeof(EncoderSettings), format, lame, {}};
    SilenceSettings silence{};
    void* session = nullptr;
    const double cpu0 = selfCpuSeconds(), wall0 = wallSeconds();
    const double peerCpu0 = childrenCpuSeconds();
    const auto peer = spawnPipeline({"parec", "--device=kr_mic", "--rate=44100", "--channels=2", "--format=s16le",
                                     "--latency-msec=250"},
                                    {"lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                                     "--little-endian", "-b", "128", "-", (dir / "peer.mp3").string()});
    const int32_t started = start(0, dir.c_str(), &cd, VMRE_ENCODING_MP3, &from, &to, &settings, &silence, &file, 1,
                                  &session, "");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (started == 0)
        stopRecording(session, 1);
    const Cost ours{wallSeconds() - wall0, selfCpuSeconds() - cpu0};
    kill(peer.first, SIGTERM); // parec ends; lame finishes its file at the end of its input
    waitForChild(peer.first);
    waitForChild(peer.second);
    const Cost theirs{wallSeconds() - wall0, childrenCpuSeconds() - peerCpu0};
    kill(player, SIGTERM);
    waitForChild(player);
    if (started != 0) {
        std::printf("the engine did not start recording (%d)\n", started);
        return;
    }
    printRow("record 1 min to MP3 128k", ours, "parec | lame -b 128", theirs);
    std::printf("%-34s ours %ju bytes, parec | lame %ju bytes\n", "",
                std::uintmax_t(fs::file_size(dir / "engine.mp3")), std::uintmax_t(fs::file_size(dir / "peer.mp3")));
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
    benchRecording(dir.path);
    return 0;
}

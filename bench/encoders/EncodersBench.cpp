// Encoder costs beside the peer command-line tools, each side a whole process (start-up and
// library loading included), in interleaved pairs on music-like input:
//  - WAVE -> WMA (WMA version 2, 128 kbps): ConvertFileToWMA beside ffmpeg;
//  - WAVE -> MP3 at 128 kbps: Varnenc beside lame;
//  - with the test sound server (PULSE_SERVER set): recording to MP3 at 128 kbps, the engine
//    beside `parec | lame`, both recording the same music at the same time with the same 50 ms
//    latency (the engine's capture hands audio over in 50 ms pieces).
// Prints the pair-by-pair ratios ours / peer (min, median, max).
//   encoders_bench [minutes (3)] [pairs (5)] [recording seconds (20)]
// Run it under scripts/with-test-sound-server.sh for the recording part.
#include "Brekkon.h"
#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"
#include "PairedRuns.h"
#include "Varnenc.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fields depend on each other: 2 channels of 16 bits make a block of 4 bytes, and 44100 blocks
// make 176400 bytes a second.
constexpr WAVEFORMATEX kCd{1, 2, 44100, 176400, 4, 16, 0};
constexpr int kRecordingLatencyMs = 50;

// The cast is unchecked, so `Fn` has to match the exported function's real signature.
template <typename Fn> Fn Entry(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// The WMA format index of 128 kbps for CD stereo.
int32_t Wma128Index(void* brekkon, const char* encoder) {
    auto rateOf = Entry<GetBitRateFromFormatIndexFn>(brekkon, "GetBitRateFromFormatIndex");
    // Tries the indexes upwards and stops at the first one the library refuses, or after 32; -1
    // means that no format had 128 kbps.
    for (int32_t i = 0; i < 32; ++i) {
        uint32_t kbps = 0;
        if (rateOf(encoder, &kCd, i, &kbps) != BREKKON_OK)
            break;
        if (kbps == 128)
            return i;
    }
    return -1;
}

// Our side, run as a child process: the WMA library loaded as the engine loads it.
int ConvertToWma(const char* wave, const char* wma) {
    void* brekkon = dlopen((bench::OwnFolder() / "libBrekkon.so").c_str(), RTLD_NOW);
    if (brekkon == nullptr)
        return 1;
    auto convert = Entry<ConvertFileToWMAFn>(brekkon, "ConvertFileToWMA");
    auto detail = Entry<GetEncoderDetailFn>(brekkon, "GetEncoderDetail");
    char encoder[BREKKON_NAME_LENGTH] = {};
    // Takes the name of encoder 0. The same name goes to the index lookup and to the conversion,
    // because the index was found for that encoder.
    detail(0, encoder);
    int32_t progress = 0, spare = 0, error = 0;
    return convert(wave, wma, Wma128Index(brekkon, encoder), encoder, &progress, &spare, nullptr, &error) ==
                   BREKKON_OK
               ? 0
               : 1;
}

// Our side, run as a child process: a canonical 44-byte-header CD WAVE file to MP3 at 128 kbps.
int EncodeMp3(const char* wave, const char* mp3) {
    const VarnencBitRate rate{128, {0, 0}};
    VarnencStream stream = nullptr;
    if (InitLAMEWaveMP3Conversion(bench::OwnFolder().c_str(), &kCd, &rate, &stream) != VARNENC_OK)
        return 1;
    uint32_t outLen = 0, inLen = 0;
    // The library names the buffer sizes for this rate and format: `inLen` bytes of PCM go in per
    // call, and `outLen` is the room for the MP3 data coming back.
    GetSuggestedLengthOfBuffersForLame(&rate, &kCd, &outLen, &inLen);
    std::ifstream in(wave, std::ios::binary);
    // Only samples may reach the encoder; header bytes would be encoded as sound.
    in.seekg(44);
    std::ofstream out(mp3, std::ios::binary);
    std::vector<uint8_t> pcm(inLen), encoded(outLen);
    uint32_t got = 0;
    // The last read usually comes up short and fails, yet gcount still tells how many bytes
    // arrived, so the tail is encoded too. The read after that brings nothing and ends the loop.
    while (in.read(reinterpret_cast<char*>(pcm.data()), inLen) || in.gcount() > 0) {
        // Rounds down to whole stereo frames: 4610 bytes become 4610 / 4 * 4 = 4608.
        const auto n = static_cast<uint32_t>(in.gcount()) / kCd.nBlockAlign * kCd.nBlockAlign;
        if (LAMEConvertWaveMP3(stream, pcm.data(), encoded.data(), n, &got) == VARNENC_OK)
            out.write(reinterpret_cast<const char*>(encoded.data()), got);
    }
    // The closing call passes no PCM, and what it gives back ends the file. It has to come before
    // the stream is released.
    LAMEConvertWaveMP3(stream, nullptr, encoded.data(), 0, &got);
    out.write(reinterpret_cast<const char*>(encoded.data()), got);
    UnInitLAMEWaveMP3Conversion(stream);
    return 0;
}

// Adds through FILETIME, a plain count of ticks, because the fields of a SYSTEMTIME don't carry:
// 23:59:58 plus 5 seconds comes out as 00:00:03 of the next day.
SYSTEMTIME LocalTimeIn(int seconds) {
    SYSTEMTIME now{};
    kr::GetLocalTime(&now);
    kr::FILETIME ft{};
    kr::SystemTimeToFileTime(&now, &ft);
    const kr::FILETIME later =
        kr::U64ToFileTime(kr::FileTimeToU64(ft) + uint64_t(seconds) * kr::kFileTimeTicksPerSecond);
    SYSTEMTIME result{};
    kr::FileTimeToSystemTime(&later, &result);
    return result;
}

// Our side, run as a child process: the engine records `seconds` of device 0 to MP3 at 128 kbps.
int RecordMp3(int seconds, const char* folder) {
    void* engine = dlopen((bench::OwnFolder() / "libOstinEng.so").c_str(), RTLD_NOW);
    if (engine == nullptr)
        return 1;
    auto start = Entry<PFN_VMStartTimedRecordingEx>(engine, "VMStartTimedRecordingEx");
    auto stop = Entry<PFN_VMStopTimedRecording>(engine, "VMStopTimedRecording");
    auto count = Entry<PFN_VMGetMaxSupportedEncoders>(engine, "VMGetMaxSupportedEncoders");
    auto bitRate = Entry<PFN_VMGetMP3BitRateFromFormatIndex>(engine, "VMGetMP3BitRateFromFormatIndex");
    // Takes the last encoder index as the MP3 one. The search below must then find 128 kbps under
    // it, or the process ends with 1.
    const int32_t lame = count() - 1;
    int32_t format = -1;
    // A refused index is passed over here, while Wma128Index stops at the first refusal.
    for (int32_t i = 0; i < 14 && format < 0; ++i) {
        int32_t kbps = 0;
        if (bitRate(lame, VMRE_ENCODING_MP3, &kCd, i, &kbps) == 0 && kbps == 128)
            format = i;
    }
    if (format < 0)
        return 1;
    // The scheduled end lies 5 seconds beyond the wanted length, so the explicit stop below ends
    // the recording: for 20 seconds the schedule runs to 25.
    const SYSTEMTIME from = LocalTimeIn(0), to = LocalTimeIn(seconds + 5);
    RecordingFileEntry file{};
    file.size = sizeof file;
    std::strcpy(file.name, "engine.mp3");
    file.start = from;
    file.stop = to;
    EncoderSettings settings{sizeof(EncoderSettings), format, lame, {}};
    SilenceSettings silence{};
    void* session = nullptr;
    if (start(0, folder, &kCd, VMRE_ENCODING_MP3, &from, &to, &settings, &silence, &file, 1, &session, "") !=
        0)
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Exit code 0 means that both the start and the stop succeeded; the parent process learns the
    // outcome from it.
    return stop(session, 1) == 0 ? 0 : 1;
}

// The link gives the full path of the running executable, so it can be started again whatever the
// working directory or argv[0].
std::string Self() {
    return fs::read_symlink("/proc/self/exe").string();
}

void BenchWma(const fs::path& wave, const fs::path& dir, double minutes, int pairs) {
    const auto result = bench::RunInterleaved(
        pairs,
        [&] {
            // The mode word and two paths make argc 4, which main checks for. A word that main
            // doesn't know would make the child run the whole benchmark itself.
            return bench::RunProcess({Self(), "--convert-wma", wave.string(), (dir / "ours.wma").string()});
        },
        [&] {
            // Each pair writes the same peer.wma, so -y is needed from the second pair on;
            // -nostdin keeps ffmpeg from reading the benchmark's own input.
            return bench::RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", wave.string(), "-c:a",
                                      "wmav2", "-b:a", "128k", (dir / "peer.wma").string()});
        });
    char title[120];
    std::snprintf(title, sizeof title,
                  "WAVE -> WMA 128k, %g min: ConvertFileToWMA (process) beside ffmpeg (process)", minutes);
    bench::PrintPairs(title, "ours", "ffmpeg", result);
}

void BenchMp3(const fs::path& wave, const fs::path& dir, double minutes, int pairs) {
    VarnencStream probe = nullptr;
    const VarnencBitRate rate{128, {0, 0}};
    // Opens the encoder once before measuring, so that a missing library skips this part with a
    // message instead of giving failed runs. The probe is released before the pairs start.
    if (InitLAMEWaveMP3Conversion(bench::OwnFolder().c_str(), &kCd, &rate, &probe) != VARNENC_OK) {
        std::printf("no LAME library: MP3 part skipped\n\n");
        return;
    }
    UnInitLAMEWaveMP3Conversion(probe);
    const auto result = bench::RunInterleaved(
        pairs,
        [&] {
            return bench::RunProcess({Self(), "--encode-mp3", wave.string(), (dir / "ours.mp3").string()});
        },
        [&] {
            return bench::RunProcess(
                {"lame", "--quiet", "-b", "128", wave.string(), (dir / "peer.mp3").string()});
        });
    char title[120];
    std::snprintf(title, sizeof title, "WAVE -> MP3 128k, %g min: Varnenc (process) beside lame (process)",
                  minutes);
    bench::PrintPairs(title, "ours", "lame", result);
}

// Each pair: the engine and `parec | lame` record the same music at the same time, started in
// alternating order.
void BenchRecording(const fs::path& dir, int pairs, int seconds) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("MP3 recording part skipped: run under scripts/with-test-sound-server.sh\n");
        return;
    }
    const fs::path music = dir / "playing.wav";
    // The music is 3 seconds longer than the recording, which covers the head start below and the
    // time the recorders take to start.
    bench::WriteMusicLikeWave(music, 44100, 2, seconds + 3);
    const std::vector<std::string> parec = {
        "parec",        "--device=kr_mic", "--rate=44100",
        "--channels=2", "--format=s16le",  "--latency-msec=" + std::to_string(kRecordingLatencyMs)};
    std::vector<bench::Pair> result;
    for (int i = 0; i < pairs; ++i) {
        const pid_t player = bench::Spawn({"paplay", "--device=kr_speakers", music.string()});
        // Lets the player get going, so that the recorders meet sound from their beginning.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const fs::path folder = dir / ("recording-" + std::to_string(i));
        fs::create_directories(folder);
        // parec sends bare samples without a header, so lame has to be told their format. These
        // options must change together with the rate and format given to parec.
        const std::vector<std::string> lame = {"lame",
                                               "--quiet",
                                               "-r",
                                               "-s",
                                               "44.1",
                                               "--bitwidth",
                                               "16",
                                               "--signed",
                                               "--little-endian",
                                               "-b",
                                               "128",
                                               "-",
                                               (folder / "peer.mp3").string()};
        // Read before either side starts, since Wait leaves wall time to its caller; both sides
        // count from here.
        const double began = bench::Now();
        pid_t engine = -1;
        std::pair<pid_t, pid_t> peer{-1, -1};
        // With 5 pairs the engine starts first in pairs 0, 2 and 4, and the pipeline in 1 and 3.
        if (i % 2 == 0) {
            engine = bench::Spawn({Self(), "--record-mp3", std::to_string(seconds), folder.string()});
            peer = bench::SpawnPipeline(parec, lame);
        } else {
            peer = bench::SpawnPipeline(parec, lame);
            engine = bench::Spawn({Self(), "--record-mp3", std::to_string(seconds), folder.string()});
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        kill(peer.first, SIGTERM); // parec ends; lame finishes its file at the end of its input
        bench::Pair pair;
        const bench::RunCost recorder = bench::Wait(peer.first);
        const bench::RunCost encoder = bench::Wait(peer.second);
        pair.peer.wallSeconds = bench::Now() - began;
        // The peer is two processes, so their costs are added. The sum of the peaks is an upper
        // bound, as the two need not peak at the same moment.
        pair.peer.cpuSeconds = recorder.cpuSeconds + encoder.cpuSeconds;
        pair.peer.peakMiB = recorder.peakMiB + encoder.peakMiB;
        // parec is ended by a signal, so its exit status doesn't count; lame's decides whether the
        // peer's run was good.
        pair.peer.ok = encoder.ok;
        pair.ours = bench::Wait(engine);
        pair.ours.wallSeconds = bench::Now() - began;
        result.push_back(pair);
        // The player stops only after both recorders have ended, and is waited for so that it
        // cannot sound into the next pair.
        kill(player, SIGTERM);
        bench::Wait(player);
    }
    bench::PrintPairs("record " + std::to_string(seconds) + " s to MP3 128k, " +
                          std::to_string(kRecordingLatencyMs) +
                          " ms latency: engine (process) beside parec | lame",
                      "engine", "parec|lame", result);
}

} // namespace

int main(int argc, char** argv) {
    // The child modes come before the numbers are read. A normal run such as "3 5 20" also has
    // argc 4, so the word in argv[1] decides.
    if (argc == 4 && std::strcmp(argv[1], "--convert-wma") == 0)
        return ConvertToWma(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--encode-mp3") == 0)
        return EncodeMp3(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--record-mp3") == 0)
        return RecordMp3(std::atoi(argv[2]), argv[3]);

    // The arguments go by position: to set the recording seconds, the minutes and pairs have to be
    // given too.
    const double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : bench::kDefaultPairs;
    const int recordingSeconds = argc > 3 ? std::atoi(argv[3]) : 20;
    // Has to outlive all three parts, which read the music from it and write their results into
    // it.
    const bench::TempFolder dir("kr-encoders-bench");
    const fs::path wave = dir.path / "music.wav";
    // Three minutes make 180 seconds at 176400 bytes each, about 31.8 million bytes of samples.
    bench::WriteMusicLikeWave(wave, 44100, 2, minutes * 60);
    std::printf("Encoder benchmark: music-like 44.1 kHz 16-bit stereo, %g minute(s), %d interleaved pairs;\n"
                "CPU = user + system of the whole process (and its children)\n\n",
                minutes, pairs);
    BenchWma(wave, dir.path, minutes, pairs);
    BenchMp3(wave, dir.path, minutes, pairs);
    BenchRecording(dir.path, pairs, recordingSeconds);
    // The parts return nothing, so the exit code is 0 even when one of them was skipped.
    return 0;
}

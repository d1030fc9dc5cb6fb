// MP3 and WMA recordings through the engine from the test sound server: a tone played into
// kr_speakers is recorded from kr_mic (device 0) and the files are judged by ffprobe/ffmpeg.
#include "AudioCheck.h"
#include "Brekkon.h"
#include "EngineLibrary.h"
#include "Varnenc.h"
#include "WmaHeaderMerge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace krtest;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr double kTone = 440;

const EngineLibrary& engine() { return EngineLibrary::build(); }

// A program running beside the test, ended (by its own id) when the object goes.
class Background {
  public:
    explicit Background(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Background() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// Plays a long tone into the test server's speakers, which its microphone hears.
class TonePlayer {
  public:
    TonePlayer() {
        writeWave(dir_ / "tone.wav", 44100, 2, 16, sinePcm(44100, 2, 16, kTone, 40.0));
        player_ = std::make_unique<Background>(
            std::vector<std::string>{"paplay", "--device=kr_speakers", (dir_ / "tone.wav").string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the tone is on before recording starts
    }
    bool running() const { return player_->running(); }

  private:
    TempFolder dir_;
    std::unique_ptr<Background> player_;
};

int32_t indexOfType(int32_t type) {
    for (int32_t i = 0; i < engine().getMaxSupportedEncoders(); ++i) {
        char name[OSTIN_MAX_PATH];
        int32_t t = 0;
        if (engine().getEncoderNameAndType(i, name, &t) == 0 && t == type)
            return i;
    }
    return -1;
}

int32_t formatIndexOfRate(int32_t encoder, int32_t type, const WAVEFORMATEX& f, int32_t kbps) {
    for (int32_t i = 0; i < 20; ++i) {
        int32_t rate = 0;
        if (engine().getMp3BitRateFromFormatIndex(encoder, type, &f, i, &rate) == 0 && rate == kbps)
            return i;
    }
    return -1;
}

struct Recording {
    fs::path file;
    fs::path headerFile;
};

// Records `fileSeconds` of budget into `name`, stopping (with drain) after `stopAfter` seconds.
void record(const TempFolder& dir, const std::string& name, int32_t type, double fileSeconds, double stopAfter,
            Recording& made) {
    const WAVEFORMATEX cd = PcmFormat(44100, 2, 16);
    const int32_t encoder = indexOfType(type);
    ASSERT_GE(encoder, 0);
    const int32_t format = formatIndexOfRate(encoder, type, cd, 128);
    ASSERT_GE(format, 0);
    const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(fileSeconds);
    const RecordingFileEntry entry = FileEntry(name, start, stop);
    EncoderSettings settings{sizeof(EncoderSettings), format, encoder, {}};
    SilenceSettings silence{};
    made.file = dir / name;
    made.headerFile = dir / (fs::path(name).stem().string() + ".KR.HDR");
    void* session = nullptr;
    ASSERT_EQ(engine().startTimedRecordingEx(0, dir.path().c_str(), &cd, type, &start, &stop, &settings, &silence,
                                             &entry, 1, &session, made.headerFile.c_str()),
              VMRE_ERROR_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(stopAfter * 1000)));
    RecordingInformation info{};
    EXPECT_EQ(engine().getRecordingInformation(session, &info), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(info.lastError, VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(engine().stopTimedRecording(session, 1), VMRE_ERROR_NO_ERROR);
}

// A file with a budget of `seconds` receives exactly that much audio: the capture buffer that
// crosses the budget is cut there.
double budgetedSeconds(double seconds) {
    return seconds;
}

void expectTheTone(const Decoded& audio) {
    EXPECT_NEAR(dominantFrequency(audio), kTone, 5);
    EXPECT_GT(rms(audio), 0.2) << "the played tone, not silence";
}

class EngineRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-test-sound-server.sh";
    }
};

} // namespace

TEST_F(EngineRecording, TenSecondsOfMp3) {
    TonePlayer tone;
    ASSERT_TRUE(tone.running());
    TempFolder dir;
    Recording made;
    record(dir, "rec.mp3", VMRE_ENCODING_MP3, 10.0, 11.5, made);

    const double expected = budgetedSeconds(10.0);

    EXPECT_FALSE(fs::exists(made.headerFile)) << "MP3 has no header file";
    EXPECT_EQ(engine().getMp3RecordingQuality(made.file.c_str()), 44100);
    EXPECT_EQ(engine().getMp3BitRate(made.file.c_str()), 128);
    const auto info = probe(made.file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "mp3");
    EXPECT_EQ(info->sampleRate, 44100);
    EXPECT_EQ(info->channels, 2);
    const auto decoded = decodeMono(made.file);
    ASSERT_TRUE(decoded);
    // The stream holds every budgeted frame plus LAME's start-up delay (1105 samples) and the
    // padding of its last frame.
    EXPECT_GE(decoded->seconds(), expected);
    EXPECT_LE(decoded->seconds(), expected + (1105 + 1152) / 44100.0);
    expectTheTone(*decoded);
}

// The budget runs out before the stop: the file is completed there, its flushed data and its
// final header are kept.
TEST_F(EngineRecording, TenSecondsOfWmaWithItsHeaderFile) {
    TonePlayer tone;
    ASSERT_TRUE(tone.running());
    TempFolder dir;
    Recording made;
    record(dir, "rec.wma", VMRE_ENCODING_WMA, 10.0, 11.5, made);

    const double expected = budgetedSeconds(10.0);
    ASSERT_TRUE(fs::exists(made.headerFile));
    const auto header = readAll(made.headerFile), recording = readAll(made.file);
    ASSERT_GT(recording.size(), header.size());
    EXPECT_NE(header, std::vector<uint8_t>(recording.begin(), recording.begin() + header.size()))
        << "the final header differs from the provisional one";
    ASSERT_TRUE(MergeHeader(made.headerFile, made.file, dir / "merged.wma"));

    const auto info = probe(dir / "merged.wma");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "wmav2");
    EXPECT_EQ(info->sampleRate, 44100);
    EXPECT_EQ(info->channels, 2);
    const double frame = 2048 / 44100.0;
    EXPECT_NEAR(info->containerSeconds, expected, frame + 0.001);
    const auto decoded = decodeMono(dir / "merged.wma");
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->seconds(), expected, frame);
    expectTheTone(*decoded);
}

// Stopped before its budget: the stop ends the stream and writes the header file.
TEST_F(EngineRecording, WmaStoppedEarlyIsCompleteToo) {
    TonePlayer tone;
    ASSERT_TRUE(tone.running());
    TempFolder dir;
    Recording made;
    record(dir, "early.wma", VMRE_ENCODING_WMA, 30.0, 4.0, made);
    ASSERT_TRUE(fs::exists(made.headerFile));
    ASSERT_TRUE(MergeHeader(made.headerFile, made.file, dir / "merged.wma"));
    const auto info = probe(dir / "merged.wma");
    const auto decoded = decodeMono(dir / "merged.wma");
    ASSERT_TRUE(info && decoded);
    EXPECT_NEAR(decoded->seconds(), 4.0, 0.8);
    EXPECT_NEAR(info->containerSeconds, decoded->seconds(), 2048 / 44100.0 + 0.001)
        << "the header states the length of what was recorded";
    expectTheTone(*decoded);
}

// A final header file that cannot be written (its folder is read-only) fails the stop, instead of
// a recording that cannot be completed being reported as made.
TEST_F(EngineRecording, WmaHeaderFileThatCannotBeWrittenFailsTheStop) {
    TonePlayer tone;
    ASSERT_TRUE(tone.running());
    TempFolder dir;
    const fs::path readOnly = dir / "read-only";
    fs::create_directories(readOnly);
    const fs::path headerFile = readOnly / "rec.KR.HDR";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (access(readOnly.c_str(), W_OK) == 0) {
        // Permissions do not stop this user (root): a folder in the header file's place does.
        fs::permissions(readOnly, fs::perms::owner_all, fs::perm_options::add);
        fs::create_directories(headerFile);
    }
    const WAVEFORMATEX cd = PcmFormat(44100, 2, 16);
    const int32_t encoder = indexOfType(VMRE_ENCODING_WMA);
    ASSERT_GE(encoder, 0);
    const int32_t format = formatIndexOfRate(encoder, VMRE_ENCODING_WMA, cd, 128);
    ASSERT_GE(format, 0);
    const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(30);
    const RecordingFileEntry entry = FileEntry("rec.wma", start, stop);
    EncoderSettings settings{sizeof(EncoderSettings), format, encoder, {}};
    void* session = nullptr;
    ASSERT_EQ(engine().startTimedRecordingEx(0, dir.path().c_str(), &cd, VMRE_ENCODING_WMA, &start, &stop,
                                             &settings, nullptr, &entry, 1, &session, headerFile.c_str()),
              VMRE_ERROR_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(engine().stopTimedRecording(session, 1), VMRE_ERROR_CANNOT_WRITE);
    EXPECT_FALSE(fs::is_regular_file(headerFile));
    fs::permissions(readOnly, fs::perms::owner_all, fs::perm_options::add);
}

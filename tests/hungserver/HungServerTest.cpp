// A sound server that stops answering (its daemon stopped, stuck or swapped out) must not freeze
// the program's window: every engine and playback call answers within its time limit (a start
// within 3 s, any other call within 1 s) with its error code, and one playback's wait holds up
// no other playback.
#include "LocalTime.h"
#include "Mirvane.h"
#include "MirvaneTestSupport.h"
#include "MmSystem.h"
#include "OstinEng.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the daemon
// inherits the variables set by the constructor.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A PulseAudio daemon of this test alone, with the test server's devices: the test may stop it
// without disturbing anyone. The process's environment points every library at it.
class PrivateSoundServer {
  public:
    // The order matters: directories, then the script, then the environment, then the daemon that
    // reads them all. Nothing is thrown if the daemon fails to start, so a test has to ask
    // answers() before it relies on the server.
    PrivateSoundServer() {
        std::string pattern = (fs::temp_directory_path() / "kr-hung-server-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        // Set only once mkdtemp has filled in the pattern, so the destructor removes a directory
        // only if one was made here.
        runtime_ = pattern;
        fs::create_directories(runtime_ / "pulse");
        fs::create_directories(runtime_ / "state");
        const std::string socket = (runtime_ / "pulse" / "native").string();
        // The microphone is a remap of the null sink's monitor, so it records whatever is played
        // and no hardware is needed. The sink has to be loaded first because the remap names it as
        // master. The temporary stream closes at the end of the statement, which puts the whole
        // script on disk before the daemon starts.
        std::ofstream(runtime_ / "server.pa")
            << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
            << "load-module module-null-sink sink_name=kr_speakers\n"
            << "load-module module-remap-source source_name=kr_mic master=kr_speakers.monitor\n"
            << "set-default-sink kr_speakers\nset-default-source kr_mic\n";
        // These must be set before the spawn and before any library in this process first
        // connects. The final 1 overwrites values inherited from the user's session.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (runtime_ / "pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", (runtime_ / "state").c_str(), 1);
        setenv("PULSE_COOKIE", (runtime_ / "cookie").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        const std::string config = (runtime_ / "server.pa").string();
        const std::string log = "--log-target=file:" + (runtime_ / "daemon.log").string();
        // Without daemonizing, the spawned child is the daemon itself, so pid_ is the process that
        // the stop and continue signals reach. It must not leave when idle either, or the test
        // would meet a missing server instead of a silent one.
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "-F",
                                         config,
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disallow-exit",
                                         "--use-pid-file=no",
                                         "--system=no",
                                         log};
        // argv points into the strings of args, so args must stay unchanged until the spawn has
        // returned. The list ends with a null pointer, as exec requires.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        // Polls until the daemon takes clients: 100 rounds with pauses of 100 ms, so at least 10 s
        // before giving up. A failed spawn skips the loop.
        for (int i = 0; i < 100 && pid_ > 0 && !answers(); ++i)
            std::this_thread::sleep_for(100ms);
    }
    ~PrivateSoundServer() {
        if (pid_ > 0) {
            // A stopped process does not act on SIGTERM until it is continued, so without this
            // signal first the waitpid below could block forever. The daemon is reaped before its
            // directory is removed.
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!runtime_.empty())
            fs::remove_all(runtime_);
    }
    // A copy would signal the same process and delete the same directory a second time.
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool answers() const { return mirvane_test::RunProgram({"pactl", "info"}) == 0; }
    // SIGSTOP cannot be caught or ignored. The daemon's sockets stay open, so clients get silence
    // rather than a refused or closed connection, which is the case under test.
    void hang() { kill(pid_, SIGSTOP); }
    void resume() { kill(pid_, SIGCONT); }

  private:
    fs::path runtime_;
    pid_t pid_ = -1;
};

// FILETIME counts units of 100 ns, 10000 to the millisecond: 60 * 1000 ms adds 600,000,000. The
// sum is done in signed arithmetic, so a negative offset gives a time in the past.
SYSTEMTIME LocalTimePlus(int64_t milliseconds) {
    SYSTEMTIME st{};
    const kr::FILETIME ft = kr::U64ToFileTime(
        static_cast<uint64_t>(static_cast<int64_t>(kr::LocalNowAsFileTime()) + milliseconds * 10000));
    kr::FileTimeToSystemTime(&ft, &st);
    return st;
}

// 44100 frames of 2 channels at 2 bytes each give 4 bytes a frame and 176400 bytes a second.
constexpr WAVEFORMATEX kCdFormat{kr::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// Records from now for one minute, with the single file entry covering the same span as the
// session. The caller gets the session through the last parameter and has to stop it.
int32_t StartRecording(const std::string& folder, const char* name, void** session) {
    const SYSTEMTIME start = LocalTimePlus(0), stop = LocalTimePlus(60 * 1000);
    RecordingFileEntry entry{};
    entry.size = sizeof entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.start = start;
    entry.stop = stop;
    return VMStartTimedRecordingEx(0, folder.c_str(), &kCdFormat, VMRE_ENCODING_WAVE, &start, &stop, nullptr,
                                   nullptr, &entry, 1, session, "");
}

// One call with its time limit and the answer it must give.
struct TimedCall {
    std::string name;
    std::chrono::milliseconds limit;
    std::function<int32_t()> call;
    int32_t expected;
};

// Also the mark that tells starts from other calls: expectAnswersInTime adds the slack only to
// limits below this one.
constexpr auto kStartLimit = 3000ms;
constexpr auto kCallLimit = 1000ms;
// What a machine busy with other builds may add to the limit of a short call. Starts get none:
// their own limits inside are well below 3 s.
constexpr auto kSlack = 250ms;

class HungServerTest : public ::testing::Test {
  protected:
    // Runs each call on a thread of its own, so that a call that never returns fails the test
    // instead of hanging it; such calls are collected once the server runs again.
    void expectAnswersInTime(const std::vector<TimedCall>& calls) {
        // Calls run one after another, so each finds the state the previous one left, and a late
        // or wrong answer does not keep the rest from being tried.
        for (const TimedCall& c : calls) {
            const auto began = Clock::now();
            std::future<int32_t> answer = std::async(std::launch::async, c.call);
            // A 1000 ms limit becomes 1250 ms and a 200 ms limit 450 ms, while 3000 ms stays as it
            // is.
            const auto limit = c.limit + (c.limit < kStartLimit ? kSlack : 0ms);
            if (answer.wait_for(limit) != std::future_status::ready) {
                ADD_FAILURE() << c.name << " still waits after " << limit.count() << " ms";
                // The destructor of a future from std::async waits for its thread. Letting it go
                // out of scope here would hang the test, so it is moved to the list.
                stuck_.push_back(std::move(answer));
                continue;
            }
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
            EXPECT_EQ(answer.get(), c.expected) << c.name << " (" << took.count() << " ms)";
            std::printf("%-44s %5lld ms\n", c.name.c_str(), static_cast<long long>(took.count()));
        }
    }
    void TearDown() override {
        // The server has to run again before the futures are destroyed, since their destructors
        // wait for calls that may need its answer. This also runs when an ASSERT has left the test
        // early.
        server_.resume();
        stuck_.clear(); // waits for them
    }

    // Declared first, so the environment points at the private server before the other members and
    // the test body exist, and the daemon is the last to go.
    PrivateSoundServer server_;
    mirvane_test::TempDir dir_;
    std::vector<std::future<int32_t>> stuck_;
};

TEST_F(HungServerTest, EveryCallAnswersInTimeWithItsErrorCode) {
    ASSERT_TRUE(server_.answers()) << "the private sound server did not start";
    const std::string folder = dir_.file("");
    const std::string tone = dir_.file("tone.wav");
    mirvane_test::MakeFromLavfi("sine=f=440:d=20", {"-ac", "2"}, tone);
    const std::string wma = dir_.file("tone.wma");
    mirvane_test::MakeFromLavfi("sine=f=440:d=2", {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"}, wma);

    // These sessions are opened while the server still answers, because the calls on running
    // sessions need handles that were valid before the hang. The half second lets sound flow
    // first.
    void* recording = nullptr;
    ASSERT_EQ(StartRecording(folder, "before.wav", &recording), VMRE_ERROR_NO_ERROR);
    void* playing = nullptr;
    void* other = nullptr;
    ASSERT_EQ(StartPlayBack(&playing, -1, tone.c_str(), 0, 0), MIRVANE_OK);
    ASSERT_EQ(StartPlayBack(&other, -1, tone.c_str(), 0, 0), MIRVANE_OK);
    std::this_thread::sleep_for(500ms);

    server_.hang();
    std::this_thread::sleep_for(200ms);

    // The lambdas below write to these locals from other threads, by reference, so the locals must
    // outlive every call that gets stuck. The late handles stay null unless a start succeeds after
    // all.
    void* lateRecording = nullptr;
    void* lateGrabber = nullptr;
    void* latePlayback = nullptr;
    RecordingInformation information{};
    int32_t left = 0, right = 0, count = 0, type = 0, kbps = 0;
    uint32_t position = 0, length = 0, levelLeft = 0, levelRight = 0, waveMs = 0;
    char text[OSTIN_MAX_PATH] = {};
    const SilenceSettings silence{2.0, 5000};
    RecordingFileEntry next{};
    next.size = sizeof next;
    std::snprintf(next.name, sizeof next.name, "next.wav");
    // Begins a minute from now, after the hang was set up, and so at least 700 ms later than the
    // end of the first entry: the two spans do not overlap.
    next.start = LocalTimePlus(60 * 1000);
    next.stop = LocalTimePlus(120 * 1000);
    uint64_t freeSpace = 0, bytesPerSecond = 0;
    int32_t hours = 0, minutes = 0, seconds = 0, progress = 0, conversionError = 0;
    volatile uint32_t cancel = 0;
    MirvaneFileInfo info{};
    std::snprintf(info.fileName, sizeof info.fileName, "%s", tone.c_str());
    const std::string converted = dir_.file("converted.wav");
    char grabbed[4][OSTIN_MAX_PATH] = {};

    // Order matters within the list: the recording is stopped only after the calls that query or
    // change it, and the playback is still open for its pause and resume. New starts must report
    // an error, while reads of running sessions must still succeed. Where the exact result is not
    // the point, the lambda reduces it to 0 for acceptable and 1 for not.
    expectAnswersInTime({
        {"VMStartTimedRecordingEx", kStartLimit,
         [&] { return StartRecording(folder, "late.wav", &lateRecording); }, VMRE_ERROR_NO_DRIVER},
        {"SoundGrabberStartRecording", kStartLimit,
         [&] {
             // The count of 4 matches the rows of grabbed, which receives the names if this
             // session has to be stopped at the end.
             return SoundGrabberStartRecording(0, folder.c_str(), &kCdFormat, VMRE_ENCODING_WAVE, nullptr,
                                               nullptr, &lateGrabber, 4, 1, "", "grab");
         },
         VMRE_ERROR_NO_DRIVER},
        {"StartPlayBack", kStartLimit, [&] { return StartPlayBack(&latePlayback, -1, tone.c_str(), 0, 0); },
         MIRVANE_ERROR_START},
        {"VMGetRecordingInformation", kCallLimit,
         [&] { return VMGetRecordingInformation(recording, &information); }, VMRE_ERROR_NO_ERROR},
        {"VMGetRecordingLevel", kCallLimit, [&] { return VMGetRecordingLevel(recording, &left, &right); },
         VMRE_ERROR_NO_ERROR},
        {"VMSetSilenceParameters", kCallLimit, [&] { return VMSetSilenceParameters(recording, &silence); },
         VMRE_ERROR_NO_ERROR},
        {"VMSetContinueRecordingAfterEndTime", kCallLimit,
         [&] { return VMSetContinueRecordingAfterEndTime(recording, 0); }, VMRE_ERROR_NO_ERROR},
        {"VMQueueRecordingFile", kCallLimit, [&] { return VMQueueRecordingFile(recording, &next, 1); },
         VMRE_ERROR_NO_ERROR},
        {"VMGetMaxSupportedEncoders", kCallLimit, [&] { return VMGetMaxSupportedEncoders() > 0 ? 0 : 1; }, 0},
        {"VMGetEncoderNameAndType", kCallLimit, [&] { return VMGetEncoderNameAndType(0, text, &type); },
         VMRE_ERROR_NO_ERROR},
        {"VMIsEncoderAvailable", kCallLimit, [&] { return VMIsEncoderAvailable(0) >= 0 ? 0 : 1; }, 0},
        {"VMGetNumDestFormatSupported", kCallLimit,
         [&] { return VMGetNumDestFormatSupported(0, VMRE_ENCODING_MP3, &kCdFormat, &count) >= 0 ? 0 : 1; },
         0},
        {"VMGetDestFormatDetails", kCallLimit,
         [&] { return VMGetDestFormatDetails(0, VMRE_ENCODING_MP3, &kCdFormat, 0, text) >= 0 ? 0 : 1; }, 0},
        {"VMGetMP3BitRateFromFormatIndex", kCallLimit,
         [&] {
             return VMGetMP3BitRateFromFormatIndex(0, VMRE_ENCODING_MP3, &kCdFormat, 0, &kbps) >= 0 ? 0 : 1;
         },
         0},
        {"VMGetMP3RecordingQuality", kCallLimit,
         [&] { return VMGetMP3RecordingQuality(tone.c_str()) >= 0 ? 0 : 1; }, 0},
        {"VMGetMP3BitRate", kCallLimit, [&] { return VMGetMP3BitRate(tone.c_str()) >= 0 ? 0 : 1; }, 0},
        {"VMGetFreeDiskSpaceForFormat", kCallLimit,
         [&] {
             VMGetFreeDiskSpaceForFormat(folder.c_str(), 1, -1, VMRE_ENCODING_WAVE, &kCdFormat, 0, &freeSpace,
                                         &hours, &minutes, &seconds);
             // The function reports through its pointers, so the lambda makes the verdict. Free
             // space varies by machine, so only zero fails.
             return freeSpace > 0 ? 0 : 1;
         },
         0},
        {"VMCalculateSpaceRequiredForFormat", kCallLimit,
         [&] {
             VMCalculateSpaceRequiredForFormat(-1, VMRE_ENCODING_WAVE, &kCdFormat, 0, &bytesPerSecond);
             // For PCM the rate must equal the format's own 176400 bytes a second.
             return bytesPerSecond == kCdFormat.nAvgBytesPerSec ? 0 : 1;
         },
         0},
        {"VMStopTimedRecording", kCallLimit, [&] { return VMStopTimedRecording(recording, 1); },
         VMRE_ERROR_NO_ERROR},
        {"GetPlayBackPosition", kCallLimit, [&] { return GetPlayBackPosition(playing, &position); },
         MIRVANE_OK},
        {"GetPlaybackPositionRelativeToDuration", kCallLimit,
         [&] { return GetPlaybackPositionRelativeToDuration(playing, &position, &length); }, MIRVANE_OK},
        {"GetPlaybackOutputLevels", kCallLimit,
         [&] { return GetPlaybackOutputLevels(playing, &levelLeft, &levelRight); }, MIRVANE_OK},
        {"PausePlayBack", kCallLimit, [&] { return PausePlayBack(playing); }, MIRVANE_ERROR_PAUSE},
        {"ResumePlayBack", kCallLimit, [&] { return ResumePlayBack(playing); }, MIRVANE_ERROR_RESUME},
        {"GetFileInfo", kCallLimit, [&] { return GetFileInfo(&info); }, MIRVANE_OK},
        {"GetWaveFileInfo", kCallLimit, [&] { return GetWaveFileInfo(tone.c_str(), &waveMs, nullptr); },
         MIRVANE_OK},
        {"ConvertWmaFileIntoWave", kCallLimit,
         [&] {
             // The source lasts 2 s and its conversion must finish within 1250 ms. Nothing sets
             // cancel, so it runs to the end.
             return ConvertWmaFileIntoWave(wma.c_str(), converted.c_str(), &cancel, &progress,
                                           &conversionError);
         },
         MIRVANE_OK},
    });

    // One playback waiting on the server holds up no other: while a pause waits out its limit,
    // the other playback answers at once.
    std::future<int32_t> pausing = std::async(std::launch::async, [&] { return PausePlayBack(other); });
    // Gives the pause time to be under way, so that the next calls really run beside it.
    std::this_thread::sleep_for(100ms);
    // Its address serves as a handle that no start ever gave out.
    void* third = nullptr;
    expectAnswersInTime({
        {"GetPlaybackOutputLevels beside a waiting pause", 200ms,
         [&] { return GetPlaybackOutputLevels(playing, &levelLeft, &levelRight); }, MIRVANE_OK},
        {"StopPlayBack of an unknown handle beside a waiting pause", 200ms,
         [&] { return StopPlayBack(&third); }, MIRVANE_ERROR_STOP},
    });
    // The wait is bounded here too. If it runs out, the future is destroyed only at the end of the
    // test, after the server has resumed, so its destructor can finish.
    if (pausing.wait_for(kCallLimit + kSlack) == std::future_status::ready)
        EXPECT_EQ(pausing.get(), MIRVANE_ERROR_PAUSE);
    else
        ADD_FAILURE() << "PausePlayBack of the other playback still waits";
    // Both stops are made while the server is still hung, which is why they come before the
    // resume.
    expectAnswersInTime({
        {"StopPlayBack", kCallLimit, [&] { return StopPlayBack(playing); }, MIRVANE_OK},
        {"StopPlayBack of a paused one", kCallLimit, [&] { return StopPlayBack(other); }, MIRVANE_OK},
    });
    // The stuck calls are waited for here rather than left to TearDown because they hold
    // references to locals of this function. Resuming must come first, or the waits might never
    // end.
    server_.resume();
    for (auto& stuck : stuck_)
        stuck.wait();
    // Read only now that no stuck call can still write to these handles. A start that missed its
    // limit may have succeeded once the server ran again, and its session has to be closed.
    if (latePlayback)
        StopPlayBack(latePlayback);
    if (lateRecording)
        VMStopTimedRecording(lateRecording, 0);
    if (lateGrabber)
        SoundGrabberStopRecording(lateGrabber, 0, grabbed);
}

} // namespace

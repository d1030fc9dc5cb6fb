// Playback against the test sound server: what StartPlayBack plays into kr_speakers is
// recorded from kr_mic and compared with the file; position, pause, start and end positions,
// levels, output devices and the release of everything at stop.
#include "Mirvane.h"
#include "MirvaneTestSupport.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace mirvane_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
// 4410 frames put the measurable frequencies 10 Hz apart. All test tones are multiples of 10, such
// as 440 with 44 cycles, so one steady tone does not leak into the reading of another.
constexpr size_t kWindowFrames = kRate / 10; // 100 ms: every test tone fits whole cycles

std::unique_ptr<TempDir> gDir;
std::string F(const std::string& name) {
    return gDir->file(name);
}

// Builds an ffmpeg source expression; Tone(440, 3) gives
// "aevalsrc=0.500000*sin(2*PI*440*t):s=44100:d=3.000000".
std::string Tone(int hz, double seconds, double amplitude = 0.5) {
    return "aevalsrc=" + std::to_string(amplitude) + "*sin(2*PI*" + std::to_string(hz) +
           "*t):s=44100:d=" + std::to_string(seconds);
}

long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Listing /proc/self/fd opens a descriptor of its own, which is counted too. Every call does so,
// so differences between two counts remain right.
size_t CountEntries(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Records a source of the test server (by default kr_mic, which hears kr_speakers) until
// stopped: 16-bit stereo at 44100 Hz.
class Recorder {
  public:
    explicit Recorder(const char* source = "kr_mic") {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        // The value -1 leaves a setting to the server. Only the last one, the fragment size, is
        // chosen: 4 * 44100 / 50 = 3528 bytes, or 20 ms, so sound arrives in small, prompt pieces.
        pa_buffer_attr attributes{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                  static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), 4 * kRate / 50};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "mirvane-test", PA_STREAM_RECORD, source, "listen", &spec, nullptr,
                                &attributes, &error);
        if (stream_ == nullptr)
            throw std::runtime_error("cannot record from the test sound server");
        // Until this thread is joined it alone touches samples_; other threads may look only at
        // the atomic members.
        thread_ = std::thread([this] {
            // 1764 samples are 882 stereo frames, the same 20 ms as one fragment.
            std::vector<int16_t> chunk(2 * kRate / 50);
            while (!stop_ && pa_simple_read(stream_, chunk.data(), chunk.size() * 2, nullptr) >= 0) {
                samples_.insert(samples_.end(), chunk.begin(), chunk.end());
                // Counted after the samples are stored, so a count above zero means that sound has
                // really arrived.
                ++chunks_;
            }
        });
    }
    // Waits until the source delivers sound; false when it did not within `limit`.
    bool waitForData(std::chrono::milliseconds limit) {
        const auto start = Clock::now();
        while (chunks_ == 0 && Clock::now() - start < limit)
            std::this_thread::sleep_for(10ms);
        return chunks_ > 0;
    }
    ~Recorder() { stop(); }
    // The order is fixed: raise the flag, join, then free the stream, which the thread may still
    // be reading. The thread sees the flag once its current read returns. A second call, as from
    // the destructor, finds nothing left to do. The returned reference lives only as long as the
    // Recorder.
    const std::vector<int16_t>& stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (stream_ != nullptr)
            pa_simple_free(std::exchange(stream_, nullptr));
        return samples_;
    }

  private:
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> chunks_{0};
    std::vector<int16_t> samples_;
    std::thread thread_;
};

// Amplitude (0-1) of `hz` in one channel of a window, by the Goertzel filter.
double ToneAmplitude(const std::vector<int16_t>& stereo, size_t firstFrame, int channel, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    // The caller must make sure that the whole window lies within the samples; nothing is checked
    // here.
    for (size_t i = 0; i < kWindowFrames; ++i) {
        const double s0 =
            stereo[(firstFrame + i) * 2 + static_cast<size_t>(channel)] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at `hz`, taken from the last two filter states. Rounding can push it
    // slightly below zero when there is no tone, hence the max before the root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A gives a magnitude of A * N / 2 over N frames: 0.5 over 4410 frames
    // gives 1102.5, and doubling and dividing by 4410 returns 0.5.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / kWindowFrames;
}

// Number of 100 ms windows in which the left channel clearly carries `hz`. Tones of 0.5 made
// stereo by ffmpeg's upmix (-ac 2) are about 3 dB down, near 0.35.
int WindowsWithTone(const std::vector<int16_t>& stereo, double hz) {
    int count = 0;
    // Counts whole windows only and drops the rest. The size is in samples, two per frame, so one
    // second of 88200 samples gives 10 windows.
    for (size_t first = 0; (first + kWindowFrames) * 2 <= stereo.size(); first += kWindowFrames)
        count += ToneAmplitude(stereo, first, 0, hz) > 0.2 ? 1 : 0;
    return count;
}

int16_t Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (const int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return static_cast<int16_t>(peak);
}

// Keeps the result code beside the position, because the end of playback is reported as a code
// while the position stays meaningful.
struct Position {
    int32_t code;
    uint32_t ms;
};

Position PositionOf(void* handle) {
    Position p{};
    uint32_t length = 0;
    p.code = GetPlaybackPositionRelativeToDuration(handle, &p.ms, &length);
    return p;
}

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failure the
// caller gets whatever length the call left, starting from zero.
uint64_t LengthOf(const std::string& name) {
    MirvaneFileInfo info{};
    std::snprintf(info.fileName, sizeof info.fileName, "%s", name.c_str());
    EXPECT_EQ(GetFileInfo(&info), MIRVANE_OK);
    return info.lengthMs;
}

// A sink loaded for one test and unloaded after it. Like kr_speakers it keeps a low-latency
// reader on its monitor, so that it plays in small periods as a sound card does, and it is
// ready once that reader hears it (a new null sink first sleeps for one long period).
class ExtraSink {
  public:
    explicit ExtraSink(const std::string& name) {
        std::string out;
        EXPECT_EQ(RunProgram({"pactl", "load-module", "module-null-sink", "sink_name=" + name}, &out), 0);
        // pactl prints the number of the new module. It is kept without its line end, as the
        // destructor needs it to unload this module.
        module_ = out.substr(0, out.find('\n'));
        keepAlive_ = std::make_unique<Recorder>((name + ".monitor").c_str());
        EXPECT_TRUE(keepAlive_->waitForData(5000ms));
    }
    ~ExtraSink() {
        // The reader goes first, so its stream is closed before the source it records from
        // disappears.
        keepAlive_.reset();
        RunProgram({"pactl", "unload-module", module_});
    }

  private:
    std::string module_;
    std::unique_ptr<Recorder> keepAlive_;
};

class MirvanePlayback_ : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gDir = std::make_unique<TempDir>();
        // Most sources have a frequency of their own, so what the microphone hears also tells
        // which file was played.
        MakeFromLavfi(Tone(440, 3), {"-ac", "2", "-c:a", "pcm_s16le"}, F("tone.wav"));
        MakeFromLavfi(Tone(660, 3), {"-ac", "2", "-c:a", "pcm_s16le"}, F("tone660.wav"));
        MakeFromLavfi(Tone(990, 3), {"-ac", "2", "-c:a", "pcm_s16le"}, F("tone990.wav"));
        WriteRecordingInProgress(F("tone990.wav"), F("recording-in-progress.wav"));
        ASSERT_EQ(RunProgram({"lame", "--silent", "-b", "192", F("tone660.wav"), F("tone.mp3")}), 0);
        MakeFromLavfi(Tone(550, 3), {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"}, F("tone.wma"));
        MakeWmaRecording(Tone(770, 3), F("complete.wma"), F("recording.wma"));
        MakeFromLavfi(Tone(440, 8), {"-ac", "2", "-c:a", "pcm_s16le"}, F("long.wav"));
        MakeFromLavfi("aevalsrc=if(lt(t\\,5)\\,0.5*sin(2*PI*440*t)\\,0.5*sin(2*PI*880*t)):s=44100:d=8",
                      {"-ac", "2", "-c:a", "pcm_s16le"}, F("two-tones.wav"));
        ASSERT_EQ(RunProgram({"lame", "--silent", "-b", "192", F("two-tones.wav"), F("two-tones.mp3")}), 0);
        ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", F("two-tones.wav"), "-c:a", "wmav2", "-b:a",
                              "160k", F("two-tones.wma")}),
                  0);
        // The bar separates the expressions for left and right. Both stay silent for 2 s and then
        // differ threefold in loudness.
        MakeFromLavfi(
            "aevalsrc=if(gte(t\\,2)\\,0.9*sin(2*PI*440*t)\\,0)|if(gte(t\\,2)\\,0.3*sin(2*PI*440*t)\\,0)"
            ":s=44100:d=4",
            {"-c:a", "pcm_s16le"}, F("silence-then-loud.wav"));
    }
    static void TearDownTestSuite() { gDir.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without the
        // server.
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run under scripts/with-test-sound-server.sh: these tests need the test sound server";
    }
};

TEST_F(MirvanePlayback_, StopReleasesThreadsAndDescriptors) {
    const size_t threads = CountEntries("/proc/self/task");
    const size_t descriptors = CountEntries("/proc/self/fd");
    // Stopped while playing, while paused, and after the end.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* handle = nullptr;
        // Round 2 begins at 2900 ms of a 3 s file, so it reaches the end after about 100 ms. The
        // end position 0 sets no earlier end.
        ASSERT_EQ(StartPlayBack(&handle, -1, F("tone.wav").c_str(), round == 2 ? 2900 : 0, 0), MIRVANE_OK);
        // Shows that a running playback does add threads and descriptors; without that, equal
        // counts after the stop would prove nothing.
        EXPECT_GT(CountEntries("/proc/self/task"), threads);
        EXPECT_GT(CountEntries("/proc/self/fd"), descriptors);
        if (round == 1) {
            EXPECT_EQ(PausePlayBack(handle), MIRVANE_OK);
        }
        if (round == 2) {
            const auto start = Clock::now();
            while (PositionOf(handle).code == MIRVANE_OK && MsSince(start) < 3000)
                std::this_thread::sleep_for(20ms);
            // A playback that has ended still owns its handle: it answers until StopPlayBack,
            // which must succeed here too.
            EXPECT_EQ(PositionOf(handle).code, MIRVANE_PLAYBACK_ENDED);
        } else {
            std::this_thread::sleep_for(300ms);
        }
        ASSERT_EQ(StopPlayBack(handle), MIRVANE_OK);
        // Counted right after the stop with no wait, so StopPlayBack has to finish its threads
        // before it returns.
        EXPECT_EQ(CountEntries("/proc/self/task"), threads);
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    }
}

TEST_F(MirvanePlayback_, EachFormatIsHeardAdvancesInRealTimeAndEnds) {
    struct Case {
        std::string name;
        int hz;
    };
    const Case cases[] = {{F("tone.wav"), 440},
                          {F("recording-in-progress.wav"), 990},
                          {F("tone.mp3"), 660},
                          {F("tone.wma"), 550},
                          {MakePlaybackSet(F("complete.wma"), F("recording.wma")), 770}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t length = LengthOf(c.name);
        ASSERT_NEAR(static_cast<double>(length), 3000.0, 60.0);
        // Listens before playback starts, so the beginning of the tone is recorded as well.
        Recorder recorder;
        void* handle = nullptr;
        const auto start = Clock::now();
        ASSERT_EQ(StartPlayBack(&handle, -1, c.name.c_str(), 0, length), MIRVANE_OK);
        ASSERT_NE(handle, nullptr);

        std::this_thread::sleep_for(700ms);
        const Position early = PositionOf(handle);
        const long earlyWall = MsSince(start);
        std::this_thread::sleep_for(1500ms);
        const Position late = PositionOf(handle);
        const long lateWall = MsSince(start);
        ASSERT_EQ(early.code, MIRVANE_OK);
        ASSERT_EQ(late.code, MIRVANE_OK);
        // The difference between two readings cancels the delay at the start, so this checks only
        // the speed of the clock, within 150 ms over 1.5 s.
        EXPECT_NEAR(static_cast<double>(late.ms - early.ms), static_cast<double>(lateWall - earlyWall),
                    150.0);
        // The single reading still contains the start-up delay, hence the wider limit.
        EXPECT_NEAR(static_cast<double>(early.ms), static_cast<double>(earlyWall), 500.0);

        Position end{};
        while ((end = PositionOf(handle)).code == MIRVANE_OK && MsSince(start) < 10000)
            std::this_thread::sleep_for(20ms);
        const long endWall = MsSince(start);
        EXPECT_EQ(end.code, MIRVANE_PLAYBACK_ENDED);
        EXPECT_NEAR(static_cast<double>(end.ms), static_cast<double>(length), 100.0);
        // The lower limit catches a playback that ends as soon as the file is decoded rather than
        // when it has been heard.
        EXPECT_GE(endWall, static_cast<long>(length) - 100);
        EXPECT_LE(endWall, static_cast<long>(length) + 1000);
        EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);

        const std::vector<int16_t>& heard = recorder.stop();
        // Three seconds make 30 windows; five may be lost at the edges, where a window is only
        // partly filled.
        EXPECT_GE(WindowsWithTone(heard, c.hz), 25) << "the tone was not heard on kr_mic";
        // A tone that the file does not contain must be absent, which shows that the detector does
        // not answer to just any sound.
        EXPECT_EQ(WindowsWithTone(heard, c.hz == 440 ? 550 : 440), 0);
    }
}

TEST_F(MirvanePlayback_, PauseHoldsThePositionAndResumeContinues) {
    void* handle = nullptr;
    ASSERT_EQ(StartPlayBack(&handle, -1, F("long.wav").c_str(), 0, 0), MIRVANE_OK);
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(PausePlayBack(handle), MIRVANE_OK);
    const Position paused = PositionOf(handle);
    EXPECT_EQ(paused.code, MIRVANE_OK);
    // One second has passed; up to 400 ms are allowed for the start and for sound not yet heard.
    EXPECT_GT(paused.ms, 600u);
    {
        // Created after the pause and stopped before the resume, so it covers paused time only.
        // The limit of 100 is about 0.3 percent of full scale.
        Recorder recorder;
        std::this_thread::sleep_for(800ms);
        EXPECT_LT(Peak(recorder.stop()), 100) << "nothing is heard while paused";
    }
    const Position still = PositionOf(handle);
    EXPECT_EQ(still.code, MIRVANE_OK);
    EXPECT_NEAR(static_cast<double>(still.ms), static_cast<double>(paused.ms), 30.0);
    // Both start at 1, so the zeros expected below must come from the call: a pause silences the
    // levels as well.
    uint32_t left = 1;
    uint32_t right = 1;
    EXPECT_EQ(GetPlaybackOutputLevels(handle, &left, &right), MIRVANE_OK);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(right, 0u);

    ASSERT_EQ(ResumePlayBack(handle), MIRVANE_OK);
    Recorder recorder;
    std::this_thread::sleep_for(1000ms);
    const Position resumed = PositionOf(handle);
    EXPECT_EQ(resumed.code, MIRVANE_OK);
    // Measured from the position held during the pause, so neither the paused time nor a restart
    // from the beginning would fit.
    EXPECT_NEAR(static_cast<double>(resumed.ms - still.ms), 1000.0, 200.0);
    EXPECT_GE(WindowsWithTone(recorder.stop(), 440), 5);
    EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);
}

TEST_F(MirvanePlayback_, StartAndEndPositionsChooseWhatIsPlayed) {
    // 440 Hz for 5 s, then 880 Hz: started at 5000 ms only the second tone is heard, and ended
    // at 6000 ms one second of it.
    for (const char* file : {"two-tones.wav", "two-tones.mp3", "two-tones.wma"}) {
        SCOPED_TRACE(file);
        Recorder recorder;
        void* handle = nullptr;
        const auto start = Clock::now();
        ASSERT_EQ(StartPlayBack(&handle, -1, F(file).c_str(), 5000, 6000), MIRVANE_OK);
        const Position first = PositionOf(handle);
        EXPECT_EQ(first.code, MIRVANE_OK);
        // This position counts from the start of the file, so it begins at 5000;
        // GetPlayBackPosition below counts from the chosen start and begins near 0.
        EXPECT_GE(first.ms, 5000u);
        EXPECT_LT(first.ms, 5300u);
        uint32_t fromStart = 0;
        EXPECT_EQ(GetPlayBackPosition(handle, &fromStart), MIRVANE_OK);
        EXPECT_LT(fromStart, 300u) << "counted from the start position";

        Position end{};
        while ((end = PositionOf(handle)).code == MIRVANE_OK && MsSince(start) < 5000)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(end.code, MIRVANE_PLAYBACK_ENDED);
        EXPECT_NEAR(static_cast<double>(end.ms), 6000.0, 30.0);
        // One second of sound plus about 250 ms for starting and draining, so 850 to 1650 ms pass.
        EXPECT_NEAR(static_cast<double>(MsSince(start)), 1000.0 + 250.0, 400.0) << "one second was played";
        EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);
        // Gives the last sound time to travel through the server to the recorder before it is
        // stopped.
        std::this_thread::sleep_for(200ms);

        const std::vector<int16_t>& heard = recorder.stop();
        // One second makes 10 windows, of which two may be lost at the edges.
        EXPECT_GE(WindowsWithTone(heard, 880), 8);
        // A seek that landed too early, for instance at the nearest earlier frame, would let some
        // of the first tone through.
        EXPECT_EQ(WindowsWithTone(heard, 440), 0);
    }
}

TEST_F(MirvanePlayback_, LevelsAreThoseOfWhatIsHeardNow) {
    // Silent for 2 s, then left at 0.9 and right at 0.3 of full scale. Sound decoded ahead of
    // the listener must not show before it is heard.
    void* handle = nullptr;
    const auto start = Clock::now();
    ASSERT_EQ(StartPlayBack(&handle, -1, F("silence-then-loud.wav").c_str(), 0, 0), MIRVANE_OK);
    int quietChecks = 0;
    int loudChecks = 0;
    while (MsSince(start) < 4000) {
        uint32_t left = 0;
        uint32_t right = 0;
        // The levels are read just before the position, so the two describe almost the same
        // moment.
        ASSERT_EQ(GetPlaybackOutputLevels(handle, &left, &right), MIRVANE_OK);
        const Position p = PositionOf(handle);
        if (p.code != MIRVANE_OK)
            break;
        // The ranges leave out 1950 to 2100 ms, around the change at 2000 ms, where a small delay
        // between the two readings could mix silence and tone.
        if (p.ms >= 1500 && p.ms <= 1950) {
            ++quietChecks;
            EXPECT_EQ(left, 0u) << "at " << p.ms << " ms";
            EXPECT_EQ(right, 0u) << "at " << p.ms << " ms";
        } else if (p.ms >= 2100 && p.ms <= 3800) {
            ++loudChecks;
            // Levels are percentages of full scale, so a peak of 0.9 reads as 90.
            EXPECT_NEAR(left, 90.0, 2.0) << "at " << p.ms << " ms";
            EXPECT_NEAR(right, 30.0, 2.0) << "at " << p.ms << " ms";
        }
        std::this_thread::sleep_for(20ms);
    }
    // Makes sure the checks really ran. At one poll every 20 ms, 450 ms of silence allow about 22
    // and 1700 ms of tone about 85.
    EXPECT_GE(quietChecks, 10);
    EXPECT_GE(loudChecks, 30);
    EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);
}

TEST_F(MirvanePlayback_, OutputDevicesAreTheSinksInIndexOrder) {
    // Loaded after kr_speakers, so it gets the higher index and becomes device 1.
    ExtraSink second("kr_second");
    struct Case {
        int32_t device;
        bool heardOnMic;
    };
    // Device -1 leaves the choice to the server, whose default is heard on kr_mic just like device
    // 0.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-1, true}}) {
        SCOPED_TRACE(c.device);
        Recorder mic;
        Recorder secondMonitor("kr_second.monitor");
        void* handle = nullptr;
        ASSERT_EQ(StartPlayBack(&handle, c.device, F("tone.wav").c_str(), 0, 1500), MIRVANE_OK);
        std::this_thread::sleep_for(1800ms);
        EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);
        // Comparing the truth of "at least 8 of 15 windows" with the expectation checks both ways:
        // heard where it should be, and not on the other sink.
        EXPECT_EQ(WindowsWithTone(mic.stop(), 440) >= 8, c.heardOnMic);
        EXPECT_EQ(WindowsWithTone(secondMonitor.stop(), 440) >= 8, !c.heardOnMic);
    }
    void* handle = reinterpret_cast<void*>(1);
    // With two sinks the valid numbers are 0 and 1, so 2 must fail rather than fall back to the
    // default. The handle starts non-null to show that it is cleared.
    EXPECT_EQ(StartPlayBack(&handle, 2, F("tone.wav").c_str(), 0, 0), MIRVANE_ERROR_START);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(MirvanePlayback_, PlaybackGoesOnWhenItsDeviceIsRemoved) {
    // The server moves the stream to its default sink; the playback must not take that for an
    // end or a failure.
    void* handle = nullptr;
    {
        // Declared before the listener, so at the end of the block the listener is gone first and
        // the sink is then unloaded under the running playback.
        ExtraSink unplugged("kr_unplugged");
        Recorder listener("kr_unplugged.monitor");
        ASSERT_EQ(StartPlayBack(&handle, 1, F("long.wav").c_str(), 0, 0), MIRVANE_OK);
        std::this_thread::sleep_for(1500ms);
        EXPECT_GE(WindowsWithTone(listener.stop(), 440), 3);
    }
    // Starts only after the removal, so what it hears must come from the stream in its new place.
    Recorder mic;
    std::this_thread::sleep_for(1500ms);
    const Position p = PositionOf(handle);
    EXPECT_EQ(p.code, MIRVANE_OK);
    // Playback had run for about 1.5 s when the sink went, so a position beyond 2 s shows that the
    // clock kept moving afterwards.
    EXPECT_GT(p.ms, 2000u);
    EXPECT_GE(WindowsWithTone(mic.stop(), 440), 8);
    EXPECT_EQ(StopPlayBack(handle), MIRVANE_OK);
}

TEST_F(MirvanePlayback_, AServerThatNeverAnswersFailsTheStartInTime) {
    // A socket that takes connections but never speaks.
    const std::string path = F("silent-server");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit into sun_path, which holds 108 bytes on Linux, including the terminating
    // zero.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without any accept, so the client believes
    // it is connected and then waits for a reply that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    const std::string server = std::getenv("PULSE_SERVER");
    const size_t threads = CountEntries("/proc/self/task");
    // Counted with the listening socket already open, so the comparison at the end covers only
    // what the failed start left behind.
    const size_t descriptors = CountEntries("/proc/self/fd");

    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    void* handle = reinterpret_cast<void*>(1);
    const auto start = Clock::now();
    const int32_t code = StartPlayBack(&handle, -1, F("tone.wav").c_str(), 0, 0);
    const long took = MsSince(start);
    ::setenv("PULSE_SERVER", server.c_str(), 1);

    EXPECT_EQ(code, MIRVANE_ERROR_START);
    EXPECT_EQ(handle, nullptr);
    // Allows the library a timeout of several seconds, but not an endless wait.
    EXPECT_LT(took, 8000);
    // A failed start returns no handle to stop, so it has to release its threads and descriptors
    // itself.
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    ::close(listener);
}

TEST_F(MirvanePlayback_, UnknownHandlesAndMissingArgumentsAnswerErrors) {
    void* handle = nullptr;
    ASSERT_EQ(StartPlayBack(&handle, -1, F("tone.wav").c_str(), 0, 0), MIRVANE_OK);
    ASSERT_EQ(StopPlayBack(handle), MIRVANE_OK);
    // `handle` is stale now.
    uint32_t a = 0;
    uint32_t b = 0;
    // A stopped handle must be recognised as unknown by every function. Stop, pause and resume
    // have codes of their own; both position calls and the levels share MIRVANE_ERROR_POSITION.
    EXPECT_EQ(StopPlayBack(handle), MIRVANE_ERROR_STOP);
    EXPECT_EQ(PausePlayBack(handle), MIRVANE_ERROR_PAUSE);
    EXPECT_EQ(ResumePlayBack(handle), MIRVANE_ERROR_RESUME);
    EXPECT_EQ(GetPlayBackPosition(handle, &a), MIRVANE_ERROR_POSITION);
    EXPECT_EQ(GetPlaybackPositionRelativeToDuration(handle, &a, &b), MIRVANE_ERROR_POSITION);
    EXPECT_EQ(GetPlaybackOutputLevels(handle, &a, &b), MIRVANE_ERROR_POSITION);
    EXPECT_EQ(StopPlayBack(nullptr), MIRVANE_ERROR_STOP);
    EXPECT_EQ(StartPlayBack(nullptr, -1, F("tone.wav").c_str(), 0, 0), MIRVANE_ERROR_START);
    // A null or empty name is a faulty call and gives MIRVANE_ERROR_START, while a name whose file
    // is missing gives MIRVANE_ERROR_OPEN_STREAM.
    EXPECT_EQ(StartPlayBack(&handle, -1, nullptr, 0, 0), MIRVANE_ERROR_START);
    EXPECT_EQ(StartPlayBack(&handle, -1, "", 0, 0), MIRVANE_ERROR_START);
}

} // namespace

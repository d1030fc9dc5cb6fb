// Recordings from a live device of the test sound server, through the library's entry points.
// Each test plays its signal into a speaker of its own and records the microphone that hears it.
#include "RecordingTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace kr::enginetest;

constexpr uint32_t kBufferBytes = 44100;  // a quarter second of CD stereo

Generator Square() {
    return [](uint64_t frame, int) { return static_cast<int16_t>((frame / 50) % 2 ? 32767 : -32767); };
}

// Counter values of every frame of a 16-bit stereo PCM block.
std::vector<int64_t> Counters(const std::vector<int16_t>& s) {
    std::vector<int64_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(CounterValue(s[i], s[i + 1]));
    return out;
}

bool Consecutive(const std::vector<int64_t>& c) {
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i] != c[i - 1] + 1)
            return false;
    return !c.empty();
}

TEST_F(RecordingTest, LevelsFollowTheSignalAndANotificationIsReadOnce) {
    PrivateDevice device("levels");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Square());
    ASSERT_TRUE(player.playing());

    // A zero silence duration raises the notification with every buffer written.
    const SilenceSettings silence{1.0, 0};
    void* session = nullptr;
    ASSERT_EQ(Start(device.inputDevice(), "levels.wav", 0, 30, &session, &silence), VMRE_ERROR_NO_ERROR);
    int32_t left = 0, right = 0;
    EXPECT_TRUE(WaitFor(3000, [&] {
        VMGetRecordingLevel(session, &left, &right);
        return left == 100 && right == 100;
    })) << left << " " << right;

    RecordingInformation info{};
    EXPECT_TRUE(WaitFor(3000, [&] {
        info = Information(session);
        return info.notification == VMRE_NOTIFY_SILENCE;
    }));
    EXPECT_EQ(Information(session).notification, 0) << "a notification is returned once";
    EXPECT_EQ(info.state, RECORDING_IN_PROGRESS);
    EXPECT_EQ(info.lastError, VMRE_ERROR_NO_ERROR);
    const WAVEFORMATEX cd = CdStereo();
    EXPECT_EQ(std::memcmp(&info.format, &cd, sizeof cd), 0);

    EXPECT_EQ(VMStopTimedRecording(session, 0), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(VMGetRecordingLevel(session, &left, &right), VMRE_ERROR_INVALID_PARAMETERS)
        << "after the stop the handle is gone";
    ExpectCompleteWave(folder.path() / "levels.wav");
}

TEST_F(RecordingTest, TwoPlannedFilesSplitTheRecordingExactlyAtTheBudget) {
    PrivateDevice device("twofiles");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), FrameCounter());
    const SYSTEMTIME start = LocalTimeIn(300), middle = LocalTimeIn(2300), stop = LocalTimeIn(4300);
    RecordingFileEntry entries[] = {Entry("first.wav", start, middle), Entry("second.wav", middle, stop)};
    const WAVEFORMATEX format = CdStereo();
    void* session = nullptr;
    ASSERT_EQ(VMStartTimedRecordingEx(device.inputDevice(), folder.str().c_str(), &format, VMRE_ENCODING_WAVE, &start,
                                      &stop, nullptr, nullptr, entries, 2, &session, ""),
              VMRE_ERROR_NO_ERROR);
    Sleep(5500);
    EXPECT_EQ(VMStopTimedRecording(session, 1), VMRE_ERROR_NO_ERROR);

    const uint64_t budget = 2 * 176400;
    WaveFileInfo first = ReadWaveFile(folder.path() / "first.wav");
    WaveFileInfo second = ReadWaveFile(folder.path() / "second.wav");
    EXPECT_EQ(first.dataSize, budget);
    EXPECT_EQ(second.dataSize, budget);
    ExpectCompleteWave(folder.path() / "first.wav");
    ExpectCompleteWave(folder.path() / "second.wav");
    // The speaker-to-microphone path is lossless, so the counter runs on without a gap or a repeat
    // inside each file and across the two.
    std::vector<int64_t> a = Counters(first.samples), b = Counters(second.samples);
    EXPECT_TRUE(Consecutive(a));
    EXPECT_TRUE(Consecutive(b));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.front(), a.back() + 1);
}

struct RefusedStart {
    const char* what;
    int32_t expected;
    WAVEFORMATEX format;
    bool holdSource = false;
    int device = -2; // -2: the test's own microphone
    const char* fileName = "refused.wav";
};

class FailedDeviceStart : public RecordingTest, public ::testing::WithParamInterface<RefusedStart> {};

// A start that fails at the device answers the device's code and leaves no thread, stream,
// descriptor, file or session behind.
TEST_P(FailedDeviceStart, AnswersTheDeviceCodeAndLeavesNothingBehind) {
    const RefusedStart& c = GetParam();
    PrivateDevice device("refused");
    ASSERT_TRUE(device.loaded());
    const int input = c.device == -2 ? device.inputDevice() : c.device;
    if (c.holdSource)
        RunProgram({"pactl", "suspend-source", device.sourceName(), "1"});
    const size_t threads = ThreadCount(), fds = OpenDescriptorCount();
    const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(5000);
    RecordingFileEntry entry = Entry(c.fileName, start, stop);
    for (auto startFn : {&VMStartTimedRecordingEx, &VMStartTimedRecording}) {
        void* session = nullptr;
        EXPECT_EQ(startFn(input, folder.str().c_str(), &c.format, VMRE_ENCODING_WAVE, &start, &stop, nullptr, nullptr,
                          &entry, 1, &session, ""),
                  c.expected)
            << c.what;
        EXPECT_EQ(session, nullptr);
    }
    if (c.holdSource)
        RunProgram({"pactl", "suspend-source", device.sourceName(), "0"});
    EXPECT_EQ(ThreadCount(), threads) << c.what;
    EXPECT_EQ(OpenDescriptorCount(), fds) << c.what;
    EXPECT_TRUE(fs::is_empty(folder.path())) << c.what;
    CommandResult outputs = RunProgram({"pactl", "list", "short", "source-outputs"});
    EXPECT_EQ(outputs.out.find("Recording"), std::string::npos) << outputs.out;
}

WAVEFORMATEX WithBlockAlign(uint16_t align) {
    WAVEFORMATEX f = CdStereo();
    f.nBlockAlign = align;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Device, FailedDeviceStart,
    ::testing::Values(
        RefusedStart{"24-bit refused at the format query", VMRE_ERROR_BAD_FORMAT, Pcm(44100, 24, 2)},
        RefusedStart{"inconsistent block align refused at the query", VMRE_ERROR_BAD_FORMAT,
                     WithBlockAlign(3)},
        RefusedStart{"zero block align refused at the query", VMRE_ERROR_BAD_FORMAT, WithBlockAlign(0)},
        RefusedStart{"source held elsewhere refuses at the open", VMRE_ERROR_DEVICE_ALLOCATED, CdStereo(),
                     true},
        RefusedStart{"device number beyond the list", VMRE_ERROR_BAD_DEVICE_ID, CdStereo(), false, 99},
        RefusedStart{"negative device number other than the default", VMRE_ERROR_BAD_DEVICE_ID, CdStereo(),
                     false, -7},
        RefusedStart{"planned file cannot be created after the device was opened",
                     VMRE_ERROR_UNABLE_TO_CREATE_FILE, CdStereo(), false, -2, "missing/x.wav"}));

TEST_F(RecordingTest, StopsLeaveNoThreadStreamOrDescriptorBehind) {
    PrivateDevice device("leaks");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(440));
    const int input = device.inputDevice();
    const size_t threads = ThreadCount(), fds = OpenDescriptorCount();
    for (int drain : {1, 0, 1}) {
        void* session = nullptr;
        const std::string name = "run" + std::to_string(drain) + ".wav";
        ASSERT_EQ(Start(input, name, 0, 10, &session), VMRE_ERROR_NO_ERROR);
        Sleep(700);
        EXPECT_EQ(VMStopTimedRecording(session, drain), VMRE_ERROR_NO_ERROR);
        EXPECT_EQ(VMStopTimedRecording(session, drain), VMRE_ERROR_INVALID_PARAMETERS) << "the handle is gone";
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_EQ(OpenDescriptorCount(), fds);
        ExpectCompleteWave(folder.path() / name);
    }
    CommandResult outputs = RunProgram({"pactl", "list", "short", "source-outputs"});
    EXPECT_EQ(outputs.out.find("Recording"), std::string::npos) << outputs.out;
}

// A capture thread that stops reacting is held inside a signal handler until the test lets go.
std::atomic<bool> gHoldCaptureThread{false};
std::atomic<bool> gCaptureThreadHeld{false};

void HoldThread(int) {
    gCaptureThreadHeld = true;
    while (gHoldCaptureThread.load()) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    gCaptureThreadHeld = false;
}

pid_t ThreadNamed(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string value;
        std::getline(comm, value);
        if (value == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return -1;
}

TEST_F(RecordingTest, AHangingCaptureThreadIsAbandonedAndTheStopReturns) {
    PrivateDevice device("hang");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(440));
    struct sigaction action {};
    action.sa_handler = HoldThread;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
    const size_t threads = ThreadCount();

    void* session = nullptr;
    ASSERT_EQ(Start(device.inputDevice(), "hang.wav", 0, 30, &session), VMRE_ERROR_NO_ERROR);
    Sleep(1000);
    const pid_t capture = ThreadNamed("kr-capture");
    ASSERT_GT(capture, 0);
    gHoldCaptureThread = true;
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), capture, SIGUSR1), 0);
    ASSERT_TRUE(WaitFor(2000, [] { return gCaptureThreadHeld.load(); }));

    const auto before = std::chrono::steady_clock::now();
    const int32_t stopped = VMStopTimedRecording(session, 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_TRUE(stopped == VMRE_ERROR_NO_ERROR || stopped == VMRE_ERROR_UNABLE_TO_STOP_RECORDING) << stopped;
    // Up to 2 s for the capture path to finish (less when the save thread ends first), then 2 s
    // for the thread to end by itself and 4 s after the quit message.
    EXPECT_LT(took, std::chrono::seconds(12));
    EXPECT_GE(took, std::chrono::milliseconds(5900));
    EXPECT_EQ(ThreadCount(), threads + 1) << "only the abandoned capture thread is left";
    ExpectCompleteWave(folder.path() / "hang.wav");
    const CommandResult outputs = RunProgram({"pactl", "list", "short", "source-outputs"});
    EXPECT_EQ(outputs.out.find("Recording"), std::string::npos) << "the stream is closed all the same";

    // Let go: the thread finds its session ended and goes away without touching freed memory.
    gHoldCaptureThread = false;
    EXPECT_TRUE(WaitFor(3000, [&] { return ThreadCount() == threads; }));
    signal(SIGUSR1, SIG_DFL);
}

TEST_F(RecordingTest, AMicrophoneThatDisappearsEndsTheRecordingWithACompleteFile) {
    PrivateDevice device("unplug");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(1000));
    const size_t threads = ThreadCount(), fds = OpenDescriptorCount();
    void* session = nullptr;
    ASSERT_EQ(Start(device.inputDevice(), "unplugged.wav", 0, 30, &session), VMRE_ERROR_NO_ERROR);
    Sleep(2000);
    device.unplugMicrophone();

    RecordingInformation info{};
    EXPECT_TRUE(WaitFor(5000, [&] {
        info = Information(session);
        return info.state == RECORDING_FINISHED;
    }));
    EXPECT_EQ(info.lastError, VMRE_ERROR_NO_DRIVER);
    // Ended and complete before anyone stops it.
    const fs::path file = folder.path() / "unplugged.wav";
    EXPECT_TRUE(WaitFor(3000, [&] { return ReadWaveFile(file, 0).dataSize == ReadWaveFile(file, 0).fileSize - 46; }));
    ExpectCompleteWave(file);
    WaveFileInfo w = ReadWaveFile(file);
    EXPECT_GT(w.dataSize, 176400u) << "what was captured before the loss is kept";
    EXPECT_GT(ToneStrength(w.samples, 2, 0, 1000), 0.4);

    EXPECT_EQ(VMStopTimedRecording(session, 1), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    ExpectCompleteWave(file);
}

fs::path HelperPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "engine_record_helper"; }

// A recording process killed without warning leaves a file that peers read up to about the last
// second before the kill.
TEST_F(RecordingTest, AKilledRecordingLeavesAFileReadableUpToTheLastSecond) {
    PrivateDevice device("killed");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(1000));
    const std::string input = std::to_string(device.inputDevice());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(HelperPath().c_str(), "engine_record_helper", "--device", input.c_str(), folder.str().c_str(),
              "killed.wav", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char started[16] = {};
    ASSERT_GT(read(out[0], started, sizeof started - 1), 0);
    ASSERT_STREQ(started, "started\n");
    Sleep(3600);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const fs::path file = folder.path() / "killed.wav";
    WaveFileInfo w = ReadWaveFile(file);
    ASSERT_TRUE(w.layoutOk);
    const uint64_t onDisk = w.fileSize - 46;
    EXPECT_LE(w.dataSize, onDisk) << "the header never claims more than the file holds";
    EXPECT_GE(w.dataSize + 176400 + 2 * kBufferBytes, onDisk) << "the sizes lag at most about a second";
    EXPECT_GE(w.dataSize, 2u * 176400) << "three and a half seconds in, at least two are accounted";
    EXPECT_EQ(w.riffSize, w.dataSize + 38);
    EXPECT_EQ(w.dataSize % 4, 0u);
    CommandResult sox = RunProgram({"sox", "--i", "-D", file.string()});
    ASSERT_EQ(sox.status, 0);
    EXPECT_NEAR(std::stod(sox.out), w.dataSize / 176400.0, 0.01);
    CommandResult ffprobe =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
                    file.string()});
    ASSERT_EQ(ffprobe.status, 0);
    EXPECT_NEAR(std::stod(ffprobe.out), w.dataSize / 176400.0, 0.01);
    // What the header claims is the tone that was played.
    std::vector<int16_t> claimed(w.samples.begin(), w.samples.begin() + w.dataSize / 2);
    EXPECT_GT(ToneStrength(claimed, 2, 0, 1000, 44100, 22050), 0.4);
}

// On a drive that fills up the recording ends by itself, as one whose device went away does: the
// file is closed complete with what it holds, the session is finished with 9, and nothing keeps
// growing in memory.
TEST_F(RecordingTest, AFullDiskEndsTheRecordingWithACompleteFileAndReportsInsufficientSpace) {
    PrivateDevice device("full");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(1000));
    // A 256 KiB file system of its own, in a user and mount namespace, holds about a second and a half.
    if (RunProgram({"unshare", "-Urm", "true"}).status != 0)
        GTEST_SKIP() << "this system allows no user namespaces, so no small file system can be mounted";
    CommandResult run = RunProgram({"unshare", "-Urm", HelperPath().string(), "--tmpfs", "256", "--device",
                                    std::to_string(device.inputDevice()), folder.str(), "full.wav", "15"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream words(run.out);
    std::string started, word;
    int32_t result = -1, state = -1, error = -1;
    uint64_t riff = 0, data = 0, size = 0;
    words >> started >> word >> result >> word >> state >> word >> error >> word >> riff >> word >> data >> word >>
        size;
    ASSERT_EQ(started, "started") << run.out;
    EXPECT_EQ(error, VMRE_ERROR_INSUFFICIENT_DISK_SPACE) << run.out;
    EXPECT_EQ(state, RECORDING_FINISHED) << "the session ends by itself";
    EXPECT_EQ(result, VMRE_ERROR_INSUFFICIENT_DISK_SPACE) << "the stop does not claim a complete recording";
    EXPECT_GT(data, 0u);
    EXPECT_EQ(data, size - 46) << "closed with what it holds";
    EXPECT_EQ(riff, size - 8);
    EXPECT_LE(size, 256u * 1024);
}

// The MP3 encoder's index and the format index of 128 kbps CD stereo; -1 without LAME.
std::pair<int32_t, int32_t> Mp3At128() {
    const WAVEFORMATEX cd = CdStereo();
    for (int32_t encoder = 0; encoder < VMGetMaxSupportedEncoders(); ++encoder) {
        char name[OSTIN_MAX_PATH] = {};
        int32_t type = -1;
        if (VMGetEncoderNameAndType(encoder, name, &type) != 0 || type != VMRE_ENCODING_MP3)
            continue;
        for (int32_t format = 0; format < 32; ++format) {
            int32_t kbps = 0;
            if (VMGetMP3BitRateFromFormatIndex(encoder, type, &cd, format, &kbps) == 0 && kbps == 128)
                return {encoder, format};
        }
    }
    return {-1, -1};
}

// A file whose writer stalls: a FIFO with a one-page pipe, read only when the test says so.
class StallingReader {
  public:
    explicit StallingReader(const fs::path& path) {
        if (mkfifo(path.c_str(), 0600) != 0)
            return;
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        fcntl(fd_, F_SETPIPE_SZ, 4096);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~StallingReader() {
        if (fd_ >= 0)
            close(fd_);
    }
    StallingReader(const StallingReader&) = delete;
    StallingReader& operator=(const StallingReader&) = delete;
    bool ready() const { return fd_ >= 0; }

    // Reads until the writer closes its end (true) or `ms` pass (false).
    bool readToEnd(int ms, std::vector<uint8_t>* all) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint8_t chunk[65536];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n == 0)
                return true;
            if (n > 0)
                all->insert(all->end(), chunk, chunk + n);
        }
        return false;
    }

  private:
    int fd_ = -1;
};

// A disk that stalls at the stop: the draining stop cannot wait for the save thread for ever, so it
// returns with an error instead of success, frees nothing the thread still uses, and the thread
// writes every queued buffer and completes the file once the disk takes data again.
TEST_F(RecordingTest, ADrainingStopOnAStalledDiskFailsAndTheFileIsCompletedLater) {
    const auto [encoder, format] = Mp3At128();
    if (encoder < 0)
        GTEST_SKIP() << "no MP3 encoder";
    PrivateDevice device("stall");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(1000));
    const fs::path path = folder.path() / "stalled.mp3";
    StallingReader reader(path);
    ASSERT_TRUE(reader.ready());
    const size_t threads = ThreadCount();

    const WAVEFORMATEX cd = CdStereo();
    const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(60000);
    RecordingFileEntry entry = Entry("stalled.mp3", start, stop);
    EncoderSettings settings{sizeof(EncoderSettings), format, encoder, {}};
    void* session = nullptr;
    ASSERT_EQ(VMStartTimedRecordingEx(device.inputDevice(), folder.str().c_str(), &cd, VMRE_ENCODING_MP3,
                                      &start, &stop, &settings, nullptr, &entry, 1, &session, ""),
              VMRE_ERROR_NO_ERROR);
    const auto began = std::chrono::steady_clock::now();
    Sleep(2500); // about 40 kB of MP3: the one-page pipe stalls the save thread at once
    const auto stopAsked = std::chrono::steady_clock::now();
    const int32_t stopped = VMStopTimedRecording(session, 1);
    const auto took = std::chrono::steady_clock::now() - stopAsked;
    const double recordedSeconds = std::chrono::duration<double>(stopAsked - began).count();
    EXPECT_EQ(stopped, VMRE_ERROR_CANNOT_WRITE) << "queued audio is not on the disk: no success";
    EXPECT_LT(took, std::chrono::seconds(10)) << "the stop does not wait for the disk";

    // The disk recovers: the thread writes everything that was queued and completes the file.
    std::vector<uint8_t> mp3;
    ASSERT_TRUE(reader.readToEnd(15000, &mp3)) << "the save thread closes the file";
    const fs::path copy = folder.path() / "copy.mp3";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), mp3.size());
    CommandResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                      "default=nw=1:nk=1", copy.string()});
    ASSERT_EQ(probe.status, 0);
    EXPECT_GT(std::stod(probe.out), recordedSeconds - 0.6) << "every queued buffer reached the file";
    EXPECT_LT(std::stod(probe.out), recordedSeconds + 0.6);
    EXPECT_TRUE(WaitFor(3000, [&] { return ThreadCount() == threads; })) << "the save thread ends";
}

TEST_F(RecordingTest, SongGrabberKeptWithinItsFirstSegmentGivesOneCompleteWaveFile) {
    PrivateDevice device("grab");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), Sine(1000));
    const WAVEFORMATEX format = CdStereo();
    void* session = nullptr;
    // The encoding type asks for MP3; segments are PCM all the same.
    ASSERT_EQ(SoundGrabberStartRecording(device.inputDevice(), folder.str().c_str(), &format, VMRE_ENCODING_MP3,
                                         nullptr, nullptr, &session, 6, 1, "_VMKR2_hdr", "_VMKR2_sg_"),
              VMRE_ERROR_NO_ERROR);
    Sleep(1500);
    SoundGrabberStartRecordingAhead(session);
    int32_t count = 0;
    ASSERT_EQ(SoundGrabberGetNumberOfFilesRecorded(session, &count), VMRE_ERROR_NO_ERROR);
    ASSERT_EQ(count, 1);
    Sleep(1000);
    char names[1][OSTIN_MAX_PATH] = {};
    EXPECT_EQ(SoundGrabberStopRecording(session, 0, names), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(fs::path(names[0]), folder.path() / "_VMKR2_sg_0");
    ExpectCompleteWave(names[0]);
    WaveFileInfo w = ReadWaveFile(names[0]);
    EXPECT_GT(w.dataSize, 2u * 176400);
    EXPECT_GT(ToneStrength(w.samples, 2, 1, 1000), 0.4);
}

// The program stops a Song Grabber that recorded no segment without a name list; the session
// must end all the same.
TEST_F(RecordingTest, SongGrabberStoppedWithoutANameListStillEnds) {
    PrivateDevice device("grabnolist");
    ASSERT_TRUE(device.loaded());
    const WAVEFORMATEX format = CdStereo();
    const size_t threads = ThreadCount(), fds = OpenDescriptorCount();
    void* session = nullptr;
    ASSERT_EQ(SoundGrabberStartRecording(device.inputDevice(), folder.str().c_str(), &format, VMRE_ENCODING_WAVE,
                                         nullptr, nullptr, &session, 6, 1, "_VMKR2_hdr", "_VMKR2_sg_"),
              VMRE_ERROR_NO_ERROR);
    Sleep(500);
    EXPECT_EQ(SoundGrabberStopRecording(session, 0, nullptr), VMRE_ERROR_NO_ERROR);
    int32_t count = 0;
    EXPECT_EQ(SoundGrabberGetNumberOfFilesRecorded(session, &count), VMRE_ERROR_INVALID_PARAMETERS)
        << "the session is gone";
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

}  // namespace

// The save path without a device: captured buffers of a known pattern go through the same write
// step the save thread runs, into real planned files that are then read back.
#include "EngineLog.h"
#include "EngineTestSupport.h"
#include "RecordingFiles.h"
#include "RecordingSession.h"
#include "SaveConversionThread.h"
#include "SongGrabber.h"
#include "WaveCapture.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kr::enginetest;
using kr::engine::RecFileInfo;
using kr::engine::RecordingSession;

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint32_t kFramesPerBuffer = 11025;  // a quarter second at 44.1 kHz
constexpr uint32_t kBufferBytes = kFramesPerBuffer * 4;

RecordingFileEntry Entry(const std::string& name, uint64_t start, uint64_t stop) {
    RecordingFileEntry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    if (start)
        e.start = LocalTimeAt(start);
    if (stop)
        e.stop = LocalTimeAt(stop);
    return e;
}

// Counter values of every frame of a 16-bit stereo PCM block.
std::vector<int64_t> Counters(const std::vector<int16_t>& s) {
    std::vector<int64_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(CounterValue(s[i], s[i + 1]));
    return out;
}

bool Consecutive(const std::vector<int64_t>& c, int64_t first) {
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != first + static_cast<int64_t>(i))
            return false;
    return true;
}

class SavePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s.format = CdStereo();
        s.folder = folder.str() + "/";
        // Planned a minute ago: the clock check lets everything through unless a test says otherwise.
        s.startTime = LocalNow() - 60 * kTicksPerSecond;
        s.state = RECORDING_IN_PROGRESS;
    }
    void TearDown() override { kr::engine::UnPrepareFilesForRecording(s); }

    void Plan(const std::vector<std::pair<std::string, int>>& files) {
        std::vector<RecordingFileEntry> entries;
        uint64_t at = s.startTime;
        for (const auto& [name, seconds] : files) {
            entries.push_back(Entry(name, at, at + seconds * kTicksPerSecond));
            at += seconds * kTicksPerSecond;
        }
        ASSERT_EQ(kr::engine::PrepareFilesForRecording(s, entries.data(), static_cast<int32_t>(entries.size())), 0);
    }

    // The next buffer of the counter pattern, heard `offsetMs` after the session's start.
    int32_t FeedAt(int64_t offsetMs) {
        std::vector<uint8_t> pcm = Render(FrameCounter(), s.format, nextFrame, kFramesPerBuffer);
        nextFrame += kFramesPerBuffer;
        const uint64_t heard = static_cast<uint64_t>(static_cast<int64_t>(s.startTime) + offsetMs * 10000);
        return kr::engine::ConvertAndSaveQueueData(s, pcm.data(), static_cast<uint32_t>(pcm.size()), heard);
    }
    void Feed(int buffers) {
        for (int i = 0; i < buffers; ++i)
            ASSERT_EQ(FeedAt(static_cast<int64_t>(nextFrame * 1000 / 44100)), 0);
    }
    // Buffers of the counter pattern that do not line up with whole seconds.
    void FeedFrames(uint32_t frames, int buffers) {
        for (int i = 0; i < buffers; ++i) {
            std::vector<uint8_t> pcm = Render(FrameCounter(), s.format, nextFrame, frames);
            const uint64_t heard = s.startTime + nextFrame * kTicksPerSecond / 44100;
            nextFrame += frames;
            ASSERT_EQ(
                kr::engine::ConvertAndSaveQueueData(s, pcm.data(), static_cast<uint32_t>(pcm.size()), heard),
                0);
        }
    }
    void FeedSilence(int buffers) {
        std::vector<uint8_t> pcm(kBufferBytes, 0);
        for (int i = 0; i < buffers; ++i)
            ASSERT_EQ(kr::engine::ConvertAndSaveQueueData(s, pcm.data(), kBufferBytes, LocalNow()), 0);
    }

    fs::path File(const std::string& name) const { return folder.path() / name; }

    TempFolder folder;
    RecordingSession s;
    uint64_t nextFrame = 0;
};

TEST_F(SavePathTest, HeaderIsOnDiskAsSoonAsTheFileIsPlanned) {
    Plan({{"a.wav", 10}});
    WaveFileInfo w = ReadWaveFile(File("a.wav"));
    EXPECT_EQ(w.fileSize, 46u);
    EXPECT_TRUE(w.layoutOk);
    EXPECT_EQ(w.riffSize, 38u);
    EXPECT_EQ(w.fmtSize, 18u);
    EXPECT_EQ(w.dataSize, 0u);
    EXPECT_EQ(std::memcmp(&w.format, &s.format, sizeof(WAVEFORMATEX)), 0);
}

// Each file ends exactly on its budget: the buffer that crosses it is cut, and its rest starts the
// next planned file.
TEST_F(SavePathTest, FilesEndOnTheirBudgetAndTheCrossingBufferGoesOnInTheNext) {
    Plan({{"one.wav", 2}, {"two.wav", 2}});
    FeedFrames(10000, 24); // 240000 frames: both files fill, the rest is dropped
    EXPECT_EQ(s.plannedFiles.count(), 0u);
    kr::engine::UnPrepareFilesForRecording(s);

    const uint64_t budget = 2 * 176400;
    WaveFileInfo one = ReadWaveFile(File("one.wav"));
    WaveFileInfo two = ReadWaveFile(File("two.wav"));
    for (const WaveFileInfo* w : {&one, &two}) {
        EXPECT_EQ(w->dataSize, budget);
        EXPECT_EQ(w->riffSize, w->fileSize - 8);
        EXPECT_EQ(w->dataSize, w->fileSize - 46);
    }
    EXPECT_TRUE(Consecutive(Counters(one.samples), 0));
    EXPECT_TRUE(Consecutive(Counters(two.samples), 88200))
        << "the second file starts with the very next frame";
}

// A file whose budget is filled exactly is closed and complete at once; it is not given the next
// buffer.
TEST_F(SavePathTest, AFileFilledExactlyIsClosedAtOnce) {
    Plan({{"exact.wav", 1}, {"next.wav", 1}});
    Feed(4); // exactly one second
    EXPECT_EQ(s.plannedFiles.count(), 1u) << "the full file has left the plan";
    WaveFileInfo exact = ReadWaveFile(File("exact.wav"));
    EXPECT_EQ(exact.dataSize, 176400u);
    EXPECT_EQ(exact.fileSize, 176400u + 46) << "complete on the disk before anything follows";
    Feed(1);
    kr::engine::UnPrepareFilesForRecording(s);
    EXPECT_EQ(ReadWaveFile(File("exact.wav")).dataSize, 176400u);
    WaveFileInfo next = ReadWaveFile(File("next.wav"));
    EXPECT_EQ(next.dataSize, kBufferBytes);
    EXPECT_TRUE(Consecutive(Counters(next.samples), 44100));
}

TEST_F(SavePathTest, ContinueFlagLetsTheFirstFileGrowPastItsBudget) {
    Plan({{"keep.wav", 1}, {"unused.wav", 5}});
    s.continueAfterEnd = 1;
    Feed(12);
    kr::engine::UnPrepareFilesForRecording(s);
    WaveFileInfo w = ReadWaveFile(File("keep.wav"));
    EXPECT_EQ(w.dataSize, 12 * kBufferBytes);
    EXPECT_TRUE(Consecutive(Counters(w.samples), 0));
    EXPECT_FALSE(fs::exists(File("unused.wav"))) << "a planned file that got no audio is deleted at the stop";
}

TEST_F(SavePathTest, AudioHeardBeforeThePlannedStartNeverReachesTheFile) {
    Plan({{"start.wav", 10}});
    // Entirely before the start, then straddling it by 100 ms, then after it.
    EXPECT_EQ(FeedAt(-600), 0);
    EXPECT_EQ(FeedAt(-100), 0);
    EXPECT_EQ(FeedAt(150), 0);
    kr::engine::UnPrepareFilesForRecording(s);
    WaveFileInfo w = ReadWaveFile(File("start.wav"));
    std::vector<int64_t> c = Counters(w.samples);
    ASSERT_EQ(c.size(), kFramesPerBuffer - 4410 + kFramesPerBuffer);
    // The straddling buffer began at frame 11025; its first 100 ms (4410 frames) were early.
    EXPECT_TRUE(Consecutive(c, 11025 + 4410));
}

// Once the recording has begun, a clock set back past its start (the end of daylight saving
// time, a correction) does not make it drop what follows.
TEST_F(SavePathTest, AClockSetBackAfterTheStartDropsNothing) {
    Plan({{"dst.wav", 10}});
    Feed(2);
    s.startTime = LocalNow() + 3600 * kTicksPerSecond;  // the wall clock is now an hour before the start
    EXPECT_EQ(FeedAt(-3600 * 1000), 0);
    kr::engine::UnPrepareFilesForRecording(s);
    std::vector<int64_t> c = Counters(ReadWaveFile(File("dst.wav")).samples);
    EXPECT_EQ(c.size(), 3u * kFramesPerBuffer);
    EXPECT_TRUE(Consecutive(c, 0));
}

// A write the file system refuses is reported, and the buffer stays for another try, instead of
// the audio being lost while the recording claims success.
TEST_F(SavePathTest, AWriteTheFileSystemRefusesIsReported) {
    Plan({{"limited.wav", 10}});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files of this process may not grow past two buffers and a little.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{46 + 2 * kBufferBytes + 100, 46 + 2 * kBufferBytes + 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        int32_t codes[3];
        for (int32_t& code : codes)
            code = FeedAt(static_cast<int64_t>(nextFrame * 1000 / 44100));
        _exit(codes[0] == 0 && codes[1] == 0 ? codes[2] : 100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), VMRE_ERROR_CANNOT_WRITE);
}

TEST_F(SavePathTest, NothingIsWrittenWhileTheStartTimeIsStillAhead) {
    s.startTime = LocalNow() + 3600 * kTicksPerSecond;
    Plan({{"later.wav", 10}});
    EXPECT_EQ(FeedAt(1000), 0);
    EXPECT_EQ(ReadWaveFile(File("later.wav")).fileSize, 46u);
}

TEST_F(SavePathTest, AfterTheLastPlannedFileIsFullBuffersAreDroppedAndTheSessionGoesOn) {
    Plan({{"only.wav", 1}});
    Feed(8);
    EXPECT_EQ(s.plannedFiles.count(), 0u);
    EXPECT_EQ(FeedAt(5000), 0) << "no file, disk not full: the buffer is dropped without an error";
    EXPECT_EQ(ReadWaveFile(File("only.wav")).dataSize, 4 * kBufferBytes) << "exactly its second";
}

TEST_F(SavePathTest, FilesQueuedLaterTakeTheAudioThatFollows) {
    Plan({{"first.wav", 1}});
    Feed(5);
    RecordingFileEntry next = Entry("queued.wav", s.startTime, s.startTime + 1 * kTicksPerSecond);
    ASSERT_EQ(kr::engine::AddFilesToQueueForRecording(s, &next, 1), 0);
    EXPECT_EQ(ReadWaveFile(File("queued.wav")).fileSize, 46u) << "created with its header when queued";
    Feed(5);
    kr::engine::UnPrepareFilesForRecording(s);
    std::vector<int64_t> c = Counters(ReadWaveFile(File("queued.wav")).samples);
    ASSERT_FALSE(c.empty());
    EXPECT_TRUE(Consecutive(c, 5 * kFramesPerBuffer));
}

TEST_F(SavePathTest, SilenceRaisesTheNotificationWhenTheRunReachesItsDuration) {
    Plan({{"quiet.wav", 60}});
    s.silence = SilenceSettings{1.0, 500};
    s.silenceThresholdFrames = kr::engine::SilenceThresholdFrames(s.format, 500);
    ASSERT_EQ(s.silenceThresholdFrames, 22000u);

    Feed(1);
    FeedSilence(1);
    EXPECT_EQ(s.notification.load(), 0) << "a quarter second of silence is not enough";
    FeedSilence(1);
    EXPECT_EQ(s.notification.exchange(0), VMRE_NOTIFY_SILENCE);
    FeedSilence(1);
    Feed(1);  // sound resets the run
    FeedSilence(1);
    EXPECT_EQ(s.notification.load(), 0);
}

TEST_F(SavePathTest, ZeroSilenceDurationNotifiesForEveryBuffer) {
    Plan({{"zero.wav", 60}});
    s.silence = SilenceSettings{1.0, 0};
    s.silenceThresholdFrames = kr::engine::SilenceThresholdFrames(s.format, 0);
    EXPECT_EQ(s.silenceThresholdFrames, 0u);
    for (int i = 0; i < 3; ++i) {
        Feed(1);
        EXPECT_EQ(s.notification.exchange(0), VMRE_NOTIFY_SILENCE);
    }
}

TEST(SilenceThreshold, FramesFollowTheMillisecondRuleOfEachFormat) {
    struct Row {
        WAVEFORMATEX format;
        uint64_t ms;
        uint64_t frames;
    };
    for (const Row& r : {Row{Pcm(44100, 16, 2), 500, 22000}, Row{Pcm(11025, 8, 1), 1000, 11000},
                         Row{Pcm(22050, 16, 1), 2000, 44000}, Row{Pcm(44100, 16, 2), 0, 0}})
        EXPECT_EQ(kr::engine::SilenceThresholdFrames(r.format, r.ms), r.frames) << r.format.nSamplesPerSec;
}

// Sizes past 4 GiB do not fit the 32-bit fields; they are written as 0xFFFFFFFF, so that readers
// take the file as running to its end instead of a wrapped, much too short length.
TEST_F(SavePathTest, SizesBeyondFourGigabytesAreClampedNotWrapped) {
    Plan({{"huge.wav", 100000}});
    Feed(1);
    RecFileInfo* file = s.plannedFiles.front();
    ASSERT_NE(file, nullptr);
    // Jump the write position past 4 GiB; the gap stays a hole in the file.
    const int64_t far = 46 + (int64_t{1} << 32) + 8 * kBufferBytes;
    ASSERT_EQ(kr::mmioSeek(file->file.get(), far, SEEK_SET), far);
    Feed(1);
    ASSERT_EQ(kr::engine::UpdateWaveFileSizes(*file), 0);
    WaveFileInfo grown = ReadWaveFile(File("huge.wav"), 0);
    EXPECT_EQ(grown.fileSize, static_cast<uint64_t>(far) + kBufferBytes);
    EXPECT_EQ(grown.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(grown.dataSize, 0xFFFFFFFFu);

    kr::engine::UnPrepareFilesForRecording(s);
    WaveFileInfo closed = ReadWaveFile(File("huge.wav"), 0);
    EXPECT_EQ(closed.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(closed.dataSize, 0xFFFFFFFFu);

    // A peer reads it as the long file it is (about 6.8 hours), not as a wrapped short one. (sox
    // takes the clamped size too, but scans the whole file to do so: too slow for a test.)
    const double seconds = double(grown.fileSize - 46) / 176400;
    CommandResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                      "default=nw=1:nk=1", File("huge.wav").string()});
    ASSERT_EQ(probe.status, 0);
    EXPECT_NEAR(std::stod(probe.out), seconds, 2.0);
}

class RollingTest : public SavePathTest {
  protected:
    // Segments of three buffers' worth; a buffer that would reach the limit opens the next one,
    // so each segment holds two buffers.
    void StartRolling(uint32_t keep) {
        Plan({{"sg_0", 0}});
        auto& g = s.songGrabber;
        g.mode = 1;
        g.fileCount = keep;
        g.segmentLimit = 3 * kBufferBytes;
        g.firstFile = 1;
        g.filePrefix = "sg_";
        g.names = {s.folder + "sg_0"};
        g.counter = 1;
        s.continueAfterEnd = 1;
    }
    std::vector<std::string> Names() {
        std::lock_guard lock(s.songGrabber.namesMutex);
        return s.songGrabber.names;
    }
};

TEST_F(RollingTest, KeepsTheNewestSegmentsInOrderAndDeletesTheOlderOnes) {
    StartRolling(3);
    Feed(14);  // seven segments of two buffers
    const std::vector<std::string> expected = {s.folder + "sg_4", s.folder + "sg_5", s.folder + "sg_6"};
    EXPECT_EQ(Names(), expected);
    for (int gone = 0; gone < 4; ++gone)
        EXPECT_FALSE(fs::exists(File("sg_" + std::to_string(gone)))) << gone;

    kr::engine::UnPrepareFilesForRecording(s);
    // Joined in order, the kept segments are the last six buffers without a gap.
    std::vector<uint8_t> joined;
    for (const std::string& name : expected) {
        std::vector<uint8_t> part = ReadFileBytes(name);
        EXPECT_EQ(part.size(), 2 * kBufferBytes) << name << " raw PCM, no header";
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(Consecutive(Counters(Samples16(joined)), 8 * kFramesPerBuffer));
}

TEST_F(RollingTest, SegmentZeroIsACompleteWaveFileOnceRolledOver) {
    StartRolling(10);
    Feed(3);
    ASSERT_EQ(Names().size(), 2u);
    WaveFileInfo zero = ReadWaveFile(File("sg_0"));
    EXPECT_TRUE(zero.layoutOk);
    EXPECT_EQ(zero.dataSize, 2 * kBufferBytes);
    EXPECT_EQ(zero.riffSize, zero.fileSize - 8);
    EXPECT_TRUE(Consecutive(Counters(zero.samples), 0));
}

TEST_F(RollingTest, KeptRecordingGrowsInOneSegmentUntilTheStop) {
    StartRolling(3);
    Feed(5);
    s.songGrabber.recordAhead = 1;
    Feed(10);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    kr::engine::UnPrepareFilesForRecording(s);
    EXPECT_EQ(ReadFileBytes(names.back()).size(), 11 * kBufferBytes) << "closed and complete at the stop";
    EXPECT_FALSE(fs::exists(File("sg_3")));
}

TEST_F(RollingTest, KeepingWithinTheFirstSegmentLeavesOneCompleteWaveFile) {
    StartRolling(6);
    Feed(1);
    s.songGrabber.recordAhead = 1;
    Feed(6);
    EXPECT_EQ(Names(), std::vector<std::string>{s.folder + "sg_0"});
    kr::engine::UnPrepareFilesForRecording(s);
    WaveFileInfo zero = ReadWaveFile(File("sg_0"));
    EXPECT_EQ(zero.dataSize, 7 * kBufferBytes);
    EXPECT_EQ(zero.dataSize, zero.fileSize - 46);
    EXPECT_TRUE(Consecutive(Counters(zero.samples), 0));
}

constexpr int kNoSmallDisk = 250;

void WriteProcFile(const char* path, const std::string& text) {
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

// Runs `body` in a child process that sees `folder` covered by a tmpfs of `kb` kilobytes (in a user
// and mount namespace of its own); the child's exit status, kNoSmallDisk when no such file system
// can be had here.
int WithSmallDisk(const fs::path& folder, int kb, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(kNoSmallDisk);
        WriteProcFile("/proc/self/setgroups", "deny");
        WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        const std::string options = "size=" + std::to_string(kb) + "k";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kNoSmallDisk);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The disk fills up (another program takes the last of it) while the last of the audio still
// waits in the file's buffer: the stop cannot complete the file and says so with the write-failure
// code, instead of reporting a cut-off file as recorded.
TEST(EndOfRecording, ADiskThatFillsBeforeTheStopFailsTheStop) {
    TempFolder folder;
    const int code = WithSmallDisk(folder.path(), 64, [&] {
        auto session = std::make_shared<RecordingSession>();
        RecordingSession& s = *session;
        s.format = CdStereo();
        s.folder = folder.str() + "/";
        s.startTime = LocalNow() - 60 * kTicksPerSecond;
        s.state = RECORDING_IN_PROGRESS;
        RecordingFileEntry entry = Entry("end.wav", s.startTime, s.startTime + 60 * kTicksPerSecond);
        if (kr::engine::PrepareFilesForRecording(s, &entry, 1) != 0)
            return 101;
        // Less than a page: it stays in the file's buffer, and with the 46-byte header it needs a
        // second page of the disk.
        std::vector<uint8_t> pcm = Render(FrameCounter(), s.format, 0, 1023);
        if (kr::engine::ConvertAndSaveQueueData(s, pcm.data(), static_cast<uint32_t>(pcm.size()),
                                                LocalNow()) != 0)
            return 102;
        FILE* filler = std::fopen((folder.path() / "filler").c_str(), "wb");
        if (!filler)
            return 103;
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::vector<char> page(4096, 'x');
        while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
        }
        std::fclose(filler);
        s.state = RECORDING_FINISHED;
        return static_cast<int>(kr::engine::StopTimedRecording(session, 1));
    });
    if (code == kNoSmallDisk)
        GTEST_SKIP() << "this system allows no user namespaces, so no small file system can be mounted";
    EXPECT_EQ(code, VMRE_ERROR_CANNOT_WRITE);
}

// A file's budget is the time that really passes between its start and stop on the wall clock:
// on the nights daylight saving begins or ends the clock skips or repeats an hour.
TEST(ByteBudget, CountsTheRealTimeAcrossChangesOfDaylightSaving) {
    struct Case {
        const char* zone;
        SYSTEMTIME start, stop;
        uint64_t seconds;
    } cases[] = {
        {"Europe/Berlin", {2026, 10, 0, 25, 1, 0, 0, 0}, {2026, 10, 0, 25, 4, 0, 0, 0}, 4 * 3600},
        {"Europe/Berlin", {2026, 3, 0, 29, 1, 0, 0, 0}, {2026, 3, 0, 29, 4, 0, 0, 0}, 2 * 3600},
        {"Europe/Berlin", {2026, 6, 0, 1, 1, 0, 0, 0}, {2026, 6, 0, 1, 4, 0, 0, 0}, 3 * 3600},
        // The repeated hour ends the first time the clock shows it.
        {"Europe/Berlin", {2026, 10, 0, 25, 1, 30, 0, 0}, {2026, 10, 0, 25, 2, 30, 0, 0}, 3600},
        {"America/New_York", {2026, 11, 0, 1, 0, 30, 0, 0}, {2026, 11, 0, 1, 3, 30, 0, 0}, 4 * 3600},
        {"America/New_York", {2026, 3, 0, 8, 1, 0, 0, 0}, {2026, 3, 0, 8, 4, 0, 0, 0}, 2 * 3600},
        {"America/New_York", {2026, 10, 0, 31, 22, 0, 0, 0}, {2026, 11, 0, 1, 7, 0, 0, 500}, 10 * 3600},
    };
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        kr::FILETIME start{}, stop{};
        ASSERT_TRUE(kr::SystemTimeToFileTime(&c.start, &start));
        ASSERT_TRUE(kr::SystemTimeToFileTime(&c.stop, &stop));
        const WAVEFORMATEX cd = CdStereo();
        EXPECT_EQ(kr::engine::ByteBudget(cd, kr::FileTimeToU64(start), kr::FileTimeToU64(stop)),
                  176400 * c.seconds)
            << c.zone << " " << c.start.wMonth << "/" << c.start.wDay << " " << c.start.wHour << ":"
            << c.start.wMinute;
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The names a Song Grabber's stop hands out are those of the segments as the stop left them: the
// buffers it still writes may roll over to a new segment and delete the oldest one.
TEST(SongGrabberStop, NamesAreTakenAfterTheLastRollover) {
    TempFolder folder;
    auto session = std::make_shared<RecordingSession>();
    RecordingSession& s = *session;
    s.format = CdStereo();
    s.folder = folder.str() + "/";
    s.startTime = LocalNow() - 60 * kTicksPerSecond;
    RecordingFileEntry entry = Entry("sg_0", 0, 0);
    ASSERT_EQ(kr::engine::PrepareFilesForRecording(s, &entry, 1), 0);
    auto& g = s.songGrabber;
    g.mode = 1;
    g.fileCount = 2;
    g.segmentLimit = 3 * kBufferBytes; // two buffers per segment
    g.firstFile = 1;
    g.filePrefix = "sg_";
    g.names = {s.folder + "sg_0"};
    g.counter = 1;
    s.continueAfterEnd = 1;
    s.state = RECORDING_IN_PROGRESS;
    for (uint64_t frame = 0; frame < 4 * kFramesPerBuffer; frame += kFramesPerBuffer) {
        std::vector<uint8_t> pcm = Render(FrameCounter(), s.format, frame, kFramesPerBuffer);
        ASSERT_EQ(kr::engine::ConvertAndSaveQueueData(s, pcm.data(), kBufferBytes, LocalNow()), 0);
    }
    ASSERT_EQ(g.names, (std::vector<std::string>{s.folder + "sg_0", s.folder + "sg_1"}));

    // Two more buffers wait in the queue when the stop comes: the first of them opens segment 2
    // and deletes segment 0.
    for (uint64_t frame = 4 * kFramesPerBuffer; frame < 6 * kFramesPerBuffer; frame += kFramesPerBuffer) {
        kr::engine::CapturedBuffer buffer;
        buffer.data.reset(new uint8_t[kBufferBytes]);
        std::vector<uint8_t> pcm = Render(FrameCounter(), s.format, frame, kFramesPerBuffer);
        std::memcpy(buffer.data.get(), pcm.data(), kBufferBytes);
        buffer.bytes = kBufferBytes;
        buffer.firstFrameTime = LocalNow();
        ASSERT_TRUE(s.recordedData.pushBack(std::move(buffer)));
    }
    ASSERT_EQ(kr::engine::InitSaveConversionThreadSettings(session), 0);
    s.state = RECORDING_FINISHED; // the device is done; the draining stop writes what is queued
    void* handle = kr::engine::RegisterSession(session);

    char names[2][OSTIN_MAX_PATH] = {};
    EXPECT_EQ(SoundGrabberStopRecording(handle, 1, names), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(names[0]), s.folder + "sg_1");
    EXPECT_EQ(std::string(names[1]), s.folder + "sg_2");
    EXPECT_FALSE(fs::exists(folder.path() / "sg_0"));
    std::vector<uint8_t> joined;
    for (const char* name : {names[0], names[1]}) {
        std::vector<uint8_t> part = ReadFileBytes(name);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(Consecutive(Counters(Samples16(joined)), 2 * kFramesPerBuffer))
        << "the newest audio is there";
}

// The exception log lies in the folder that was current when the library was loaded and grows by
// appending; it is written only when an operation fails with an exception, so this writes to it.
TEST(EngineLog, ExceptionTextsAreAppendedToTheLogInTheStartFolder) {
    const fs::path log = fs::current_path() / "VMREENGEX.LOG";
    EXPECT_EQ(kr::engine::LogFilePath(), log.string());
    const std::vector<uint8_t> before = ReadFileBytes(log);
    kr::engine::LogException("Test : first !!!\n");
    kr::engine::LogException("Test : second !!!\n");
    const std::vector<uint8_t> after = ReadFileBytes(log);
    const std::string added(after.begin() + static_cast<long>(before.size()), after.end());
    EXPECT_EQ(added, "Test : first !!!\nTest : second !!!\n");
    if (before.empty())
        fs::remove(log);
    else
        fs::resize_file(log, before.size());
}

TEST(WaveLevels, PeakMeterPerFormat) {
    struct Row {
        const char* what;
        WAVEFORMATEX format;
        std::vector<uint8_t> data;
        int32_t left, right;
    };
    auto s16 = [](std::initializer_list<int16_t> v) {
        std::vector<uint8_t> out;
        for (int16_t x : v) {
            out.push_back(static_cast<uint8_t>(x & 0xFF));
            out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(x) >> 8) & 0xFF));
        }
        return out;
    };
    const std::vector<Row> rows = {
        {"8-bit silence", Pcm(11025, 8, 1), std::vector<uint8_t>(64, 128), 0, 0},
        {"8-bit mono, zero bytes ignored", Pcm(11025, 8, 1), {0, 0, 192, 128}, 50, 50},
        {"8-bit stereo", Pcm(11025, 8, 2), {255, 128, 128, 160}, 99, 25},
        {"16-bit mono full scale", Pcm(22050, 16, 1), s16({0, -32768, 100}), 100, 100},
        {"16-bit stereo square", Pcm(44100, 16, 2), s16({32767, -32767, 32767, -32767, -32767, 32767}), 100, 100},
        {"16-bit stereo channels apart", Pcm(44100, 16, 2), s16({16384, -3277, 0, 0}), 50, 10},
        {"16-bit stereo looks at every second frame", Pcm(44100, 16, 2), s16({0, 0, 32767, 32767}), 0, 0},
        {"empty", Pcm(44100, 16, 2), {}, 0, 0},
    };
    for (const Row& r : rows) {
        int32_t left = -1, right = -1;
        EXPECT_EQ(kr::engine::CalculateWaveLevels(r.format, r.data.data(), static_cast<uint32_t>(r.data.size()), &left,
                                                  &right),
                  0);
        EXPECT_EQ(left, r.left) << r.what;
        EXPECT_EQ(right, r.right) << r.what;
    }
}

}  // namespace

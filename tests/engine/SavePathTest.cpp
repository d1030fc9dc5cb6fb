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

#include <csignal>
#include <cstring>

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

TEST_F(SavePathTest, FirstFileEndsAtTheBufferThatCrossesItsBudgetAndTheNextTakesOver) {
    Plan({{"one.wav", 2}, {"two.wav", 2}});
    Feed(24);  // six seconds: both files fill, the rest is dropped
    kr::engine::UnPrepareFilesForRecording(s);

    const uint64_t budget = 2 * 176400;
    WaveFileInfo one = ReadWaveFile(File("one.wav"));
    WaveFileInfo two = ReadWaveFile(File("two.wav"));
    for (const WaveFileInfo* w : {&one, &two}) {
        EXPECT_GT(w->dataSize, budget);
        EXPECT_LE(w->dataSize, budget + kBufferBytes);
        EXPECT_EQ(w->dataSize % kBufferBytes, 0u) << "whole buffers only";
        EXPECT_EQ(w->riffSize, w->fileSize - 8);
        EXPECT_EQ(w->dataSize, w->fileSize - 46);
    }
    std::vector<int64_t> c1 = Counters(one.samples), c2 = Counters(two.samples);
    ASSERT_FALSE(c1.empty());
    ASSERT_FALSE(c2.empty());
    EXPECT_TRUE(Consecutive(c1, 0));
    EXPECT_TRUE(Consecutive(c2, c1.back() + 1)) << "the second file starts with the very next buffer";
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
    EXPECT_EQ(ReadWaveFile(File("only.wav")).dataSize, 5 * kBufferBytes);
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

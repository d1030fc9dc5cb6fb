// The Song Grabber's rolling on a live device, in real time: a minute's segment, then the next one,
// keeping only the newest.
#include "RecordingTestSupport.h"

namespace {

using namespace kr::enginetest;

TEST_F(RecordingTest, SongGrabberRollsToTheNextSegmentAfterAMinuteAndDeletesTheOldest) {
    PrivateDevice device("rolling");
    ASSERT_TRUE(device.loaded());
    SignalPlayer player(device.sinkName(), FrameCounter());
    const WAVEFORMATEX format = CdStereo();
    // Taken before the start call, so the offset computed at the end counts from the moment
    // recording was asked for.
    const uint64_t started = LocalNow();
    void* session = nullptr;
    // One segment kept, one minute each.
    ASSERT_EQ(SoundGrabberStartRecording(device.inputDevice(), folder.str().c_str(), &format, VMRE_ENCODING_WAVE,
                                         nullptr, nullptr, &session, 1, 1, "_VMKR2_hdr", "_VMKR2_sg_"),
              VMRE_ERROR_NO_ERROR);
    const fs::path zero = folder.path() / "_VMKR2_sg_0", one = folder.path() / "_VMKR2_sg_1";

    Sleep(30000);
    int32_t count = 0;
    ASSERT_EQ(SoundGrabberGetNumberOfFilesRecorded(session, &count), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(count, 1);
    const WaveFileInfo half = ReadWaveFile(zero, 0);
    EXPECT_TRUE(half.layoutOk);
    // CD stereo is 44100 frames of 4 bytes, 176400 bytes a second, so 30 s of sleep must have left
    // more than 28 s of data.
    EXPECT_GT(half.dataSize, 28u * 176400) << "segment 0's sizes follow the recording";
    EXPECT_FALSE(fs::exists(one));

    // 30 s plus 31.5 s passes the minute by about 1.5 s, hence the bounds of one and three seconds
    // on segment 1 below.
    Sleep(31500);
    SoundGrabberStartRecordingAhead(session);
    ASSERT_EQ(SoundGrabberGetNumberOfFilesRecorded(session, &count), VMRE_ERROR_NO_ERROR);
    ASSERT_EQ(count, 1);
    char names[1][OSTIN_MAX_PATH] = {};
    EXPECT_EQ(SoundGrabberStopRecording(session, 0, names), VMRE_ERROR_NO_ERROR);

    EXPECT_EQ(fs::path(names[0]), one);
    EXPECT_FALSE(fs::exists(zero)) << "the oldest segment is deleted when a new one would exceed the count";
    // Segment 1 is headerless PCM that starts where the first minute ended.
    const std::vector<uint8_t> pcm = ReadFileBytes(one);
    // A partial frame would shift the left and right pairing that the counters are read from.
    ASSERT_EQ(pcm.size() % 4, 0u);
    EXPECT_GT(pcm.size(), 176400u);
    EXPECT_LT(pcm.size(), 3u * 176400);
    const std::vector<int16_t> samples = Samples16(pcm);
    std::vector<int64_t> counters;
    // Samples are interleaved, and each left and right pair encodes one frame counter.
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        counters.push_back(CounterValue(samples[i], samples[i + 1]));
    for (size_t i = 1; i < counters.size(); ++i)
        ASSERT_EQ(counters[i], counters[i - 1] + 1) << "gap or repeat at frame " << i;
    // Both times become doubles before the subtraction, since an unsigned difference would wrap if
    // the sound came before the start. Dividing by 1e7 turns 100 ns units into seconds.
    const double firstHeard = (double(player.soundedAt(static_cast<uint64_t>(counters.front()))) - double(started)) / 1e7;
    // Accepts 59.15 s to 60.35 s.
    EXPECT_NEAR(firstHeard, 59.75, 0.6) << "a segment holds the minute less the buffer that would reach it";
}

}  // namespace

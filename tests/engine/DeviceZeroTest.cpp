// A scheduled recording from the test server's device 0, the microphone that hears kr_speakers.
// Runs alone (nothing else may play into kr_speakers meanwhile).
#include "RecordingTestSupport.h"

#include <cmath>

namespace {

using namespace kr::enginetest;

// Tone A plays until just before the planned start, tone B from then on; the recording started
// well ahead, as the scheduler starts it, must hold B from its first frame and no trace of A.
TEST_F(RecordingTest, DeviceZeroRecordsThePlayedSignalFromThePlannedStartOn) {
    constexpr double kToneA = 440, kToneB = 1000;
    SignalPlayer player("kr_speakers", Sine(kToneA));
    ASSERT_TRUE(player.playing());

    const SYSTEMTIME start = LocalTimeIn(1500), stop = LocalTimeIn(4500);
    const kr::FILETIME startFt = [&] {
        kr::FILETIME ft{};
        kr::SystemTimeToFileTime(&start, &ft);
        return ft;
    }();
    // The change sounds 20 ms before the start, so that nothing of A is left at the start.
    player.switchAt(kr::FileTimeToU64(startFt) - 20 * 10000, Sine(kToneB));

    RecordingFileEntry entry = Entry("scheduled.wav", start, stop);
    const WAVEFORMATEX format = CdStereo();
    void* session = nullptr;
    ASSERT_EQ(VMStartTimedRecordingEx(0, folder.str().c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop, nullptr,
                                      nullptr, &entry, 1, &session, ""),
              VMRE_ERROR_NO_ERROR);
    // The header is on the disk from the start.
    const fs::path file = folder.path() / "scheduled.wav";
    WaveFileInfo early = ReadWaveFile(file, 0);
    EXPECT_TRUE(early.layoutOk);
    EXPECT_EQ(early.fileSize, 46u);

    Sleep(5000);
    EXPECT_EQ(VMStopTimedRecording(session, 1), VMRE_ERROR_NO_ERROR);

    ExpectCompleteWave(file);
    WaveFileInfo w = ReadWaveFile(file);
    const double seconds = w.dataSize / 176400.0;
    EXPECT_GE(seconds, 2.9) << "the planned three seconds";
    EXPECT_LE(seconds, 3.26) << "and at most the buffer that crosses the budget";

    // B from the first 50 ms window on, in both channels, at the played level; A nowhere.
    const size_t window = 2205;
    const size_t frames = w.samples.size() / 2;
    ASSERT_GT(frames, 10 * window);
    for (size_t at = 0; at + window <= frames; at += window) {
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_GT(ToneStrength(w.samples, 2, channel, kToneB, 44100, at, window), 0.4)
                << "tone B missing at frame " << at;
            EXPECT_LT(ToneStrength(w.samples, 2, channel, kToneA, 44100, at, window), 0.02)
                << "tone A (played before the start) at frame " << at;
        }
    }
    EXPECT_NEAR(Rms(w.samples, 2, 0), 0.5 / std::sqrt(2.0), 0.02);
}

}  // namespace

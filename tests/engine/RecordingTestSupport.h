// Recording through the library's entry points, as the program does it.
#pragma once

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace kr::enginetest {

// Fixture for tests that record in real time and then check the finished file. Start plans one
// file in the fixture's own folder and hands the session back through `session`; the test then
// waits with Sleep or WaitFor and can query the session through Information. ExpectCompleteWave
// comes last, since it compares final sizes and lengths.
class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override { RequireSoundServer(); }

    // A timed recording of one planned file that starts in `startInMs` and lasts `seconds`.
    int32_t Start(int device, const std::string& name, int startInMs, int seconds, void** session,
                  const SilenceSettings* silence = nullptr, const WAVEFORMATEX& format = CdStereo()) {
        // With startInMs 500 and seconds 2 the offsets are 500 and 2500 ms. The same pair goes to
        // the session and to its file entry, so both plan the same span.
        const SYSTEMTIME start = LocalTimeIn(startInMs), stop = LocalTimeIn(startInMs + seconds * 1000);
        RecordingFileEntry entry = Entry(name, start, stop);
        return VMStartTimedRecordingEx(device, folder.str().c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop,
                                       nullptr, silence, &entry, 1, session, "");
    }

    static RecordingFileEntry Entry(const std::string& name, const SYSTEMTIME& start, const SYSTEMTIME& stop) {
        RecordingFileEntry e{};
        e.size = sizeof e;
        // Cuts a name that is too long and still terminates it.
        std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
        e.start = start;
        e.stop = stop;
        return e;
    }

    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Polls until `done` holds or `ms` pass; whether it held.
    template <class Done>
    static bool WaitFor(int ms, Done done) {
        // A steady clock keeps the timeout right when the wall clock is changed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested before the deadline, so even `ms` = 0 gets one check.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Sleep(10);
        }
        return true;
    }

    static RecordingInformation Information(void* session) {
        RecordingInformation info{};
        // An ASSERT cannot be used in a function that returns a value, so the caller continues
        // after a failure here.
        EXPECT_EQ(VMGetRecordingInformation(session, &info), VMRE_ERROR_NO_ERROR);
        return info;
    }

    // The checks every completed WAVE recording passes: our own reading of the header, and two
    // peer tools that must agree on format and length.
    static void ExpectCompleteWave(const fs::path& path, const WAVEFORMATEX& format = CdStereo()) {
        WaveFileInfo w = ReadWaveFile(path, 0);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(w.layoutOk) << path;
        EXPECT_EQ(w.riffSize, w.fileSize - 8) << path;
        // 46 = 12 (RIFF and WAVE) + 8 + 18 (fmt chunk) + 8 (data chunk header).
        EXPECT_EQ(w.dataSize, w.fileSize - 46) << path;
        EXPECT_EQ(w.fmtSize, 18u);
        EXPECT_EQ(std::memcmp(&w.format, &format, sizeof format), 0);
        const double seconds = double(w.dataSize) / format.nAvgBytesPerSec;
        CommandResult sox = RunProgram({"sox", "--i", "-r", path.string()});
        EXPECT_EQ(sox.out, std::to_string(format.nSamplesPerSec));
        CommandResult soxLength = RunProgram({"sox", "--i", "-D", path.string()});
        // Checked first because std::stod throws on text without a number.
        ASSERT_EQ(soxLength.status, 0) << path;
        EXPECT_NEAR(std::stod(soxLength.out), seconds, 0.01);
        CommandResult ffprobe = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                            "stream=sample_rate,channels:format=duration", "-of",
                                            "default=nw=1:nk=1", path.string()});
        ASSERT_EQ(ffprobe.status, 0) << path;
        std::istringstream values(ffprobe.out);
        uint32_t rate = 0, channels = 0;
        double duration = 0;
        // The keys are suppressed, so the values are told apart by order alone: stream fields,
        // then the duration. A value that cannot be read ends up zero and fails below.
        values >> rate >> channels >> duration;
        EXPECT_EQ(rate, format.nSamplesPerSec);
        EXPECT_EQ(channels, format.nChannels);
        EXPECT_NEAR(duration, seconds, 0.01);
    }

    TempFolder folder;
};

}  // namespace kr::enginetest

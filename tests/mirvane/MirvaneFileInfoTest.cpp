// GetFileInfo and GetWaveFileInfo against ffprobe, on files made by ffmpeg and lame, on the
// WAVE files our engine leaves with zero sizes, on playback sets, and on broken input.
#include "Mirvane.h"
#include "MirvaneTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using namespace mirvane_test;

namespace {

// An MP3 frame of 1152 samples at 44100 Hz lasts about 26 ms, so this allows a little less than
// two frames of padding or rounding.
constexpr double kToleranceMs = 50.0;

std::unique_ptr<TempDir> gDir;

std::string F(const std::string& name) {
    return gDir->file(name);
}

// Clears the whole structure first, so nothing of an earlier call remains in it. Copying one byte
// less than the field holds keeps the terminating zero; a longer name would be cut.
int32_t FileInfoOf(const std::string& name, MirvaneFileInfo& info) {
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.fileName, name.c_str(), sizeof info.fileName - 1);
    return GetFileInfo(&info);
}

class MirvaneFileInfo_ : public ::testing::Test {
  protected:
    // The order matters: lame reads source.wav, and the engine-style WAVE files are built from
    // tone.wav, so both must exist first.
    static void SetUpTestSuite() {
        gDir = std::make_unique<TempDir>();
        MakeFromLavfi("sine=f=440:d=3.3", {"-ac", "2", "-c:a", "pcm_s16le"}, F("tone.wav"));
        // One byte per frame at a low rate, the opposite of tone.wav's four, so a length worked
        // out with a fixed frame size would fail on one of them.
        MakeFromLavfi("sine=f=440:d=2.5", {"-ar", "11025", "-ac", "1", "-c:a", "pcm_u8"}, F("am.wav"));
        MakeFromLavfi("sine=f=330:d=4.2", {"-ac", "2"}, F("source.wav"));
        // Both MP3 files come from one source. With a constant bit rate the length follows from
        // the file size; with a variable one it does not.
        ASSERT_EQ(RunProgram({"lame", "--silent", "-b", "128", F("source.wav"), F("cbr.mp3")}), 0);
        ASSERT_EQ(RunProgram({"lame", "--silent", "-V", "2", F("source.wav"), F("vbr.mp3")}), 0);
        MakeFromLavfi("sine=f=330:d=3.7", {"-ar", "22050", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"},
                      F("ffmpeg.mp3"));
        MakeFromLavfi("sine=f=550:d=5.1", {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"}, F("tone.wma"));
        MakeWavesAsTheEngineLeavesThem();
        MakeRecordingWithStaleHeader();
    }
    static void TearDownTestSuite() { gDir.reset(); }

    // The PCM of tone.wav under the engine's header: sizes 0 (still recording), and sizes that
    // claim more than the file holds (cut short by a crash).
    static void MakeWavesAsTheEngineLeavesThem() {
        WriteRecordingInProgress(F("tone.wav"), F("zero-sizes.wav"));
        std::vector<uint8_t> cutShort = ReadBytes(F("zero-sizes.wav"));
        // One second is 44100 frames of 4 bytes, 176400 bytes. The header thus claims 10 s, while
        // tone.wav holds 3.3 s.
        const uint32_t claimed = 10 * 176400;
        // The 46-byte header less the 8 bytes that the RIFF size does not count gives 38, so the
        // field becomes 1764038.
        const uint32_t riffSize = 38 + claimed;
        std::memcpy(cutShort.data() + 4, &riffSize, 4);
        std::memcpy(cutShort.data() + 42, &claimed, 4);
        WriteBytes(F("cut-short.wav"), cutShort);
    }

    // The same WMA stream twice: complete.wma with its final header, recording.wma with the
    // provisional header the encoder wrote first (ffmpeg writing into a pipe cannot go back).
    static void MakeRecordingWithStaleHeader() {
        MakeWmaRecording("sine=f=440:d=6", F("complete.wma"), F("recording.wma"));
        // A recording whose provisional header is unreadable altogether.
        std::vector<uint8_t> blank = ReadBytes(F("recording.wma"));
        // Overwrites the header in place instead of removing it, so the sound packets keep their
        // offsets in the file.
        std::fill_n(blank.begin(), AsfHeaderLength(blank), uint8_t{0});
        WriteBytes(F("blank-header.wma"), blank);
    }
};

struct GoodFile {
    const char* name;
    const char* reference; // the file ffprobe measures
};

TEST_F(MirvaneFileInfo_, LengthsMatchFfprobe) {
    const std::string set = MakePlaybackSet(F("complete.wma"), F("recording.wma"));
    const std::string blankSet = MakePlaybackSet(F("complete.wma"), F("blank-header.wma"));
    // The files with zero or false sizes are measured against tone.wav, whose samples they carry,
    // because their own headers cannot tell the length. The last entry names the header file
    // directly, without a set.
    const std::vector<std::pair<std::string, std::string>> files = {
        {F("tone.wav"), F("tone.wav")},
        {F("am.wav"), F("am.wav")},
        {F("zero-sizes.wav"), F("tone.wav")},
        {F("cut-short.wav"), F("tone.wav")},
        {F("cbr.mp3"), F("cbr.mp3")},
        {F("vbr.mp3"), F("vbr.mp3")},
        {F("ffmpeg.mp3"), F("ffmpeg.mp3")},
        {F("tone.wma"), F("tone.wma")},
        {set, F("complete.wma")},
        {blankSet, F("complete.wma")},
        {F("recording.KR.HDR"), F("complete.wma")},
    };
    for (const auto& [name, reference] : files) {
        SCOPED_TRACE(name);
        const double expected = FfprobeLengthMs(reference);
        // Guards the comparison below: had ffprobe found no length, a result near zero could pass
        // within the tolerance.
        ASSERT_GT(expected, 1000.0);
        MirvaneFileInfo info;
        ASSERT_EQ(FileInfoOf(name, info), MIRVANE_OK);
        EXPECT_NEAR(static_cast<double>(info.lengthMs), expected, kToleranceMs);
        // WAVE files have a second way to their length, which must agree. The null argument shows
        // that the format may be left out.
        if (name.ends_with(".wav")) {
            uint32_t ms = 0;
            ASSERT_EQ(GetWaveFileInfo(name.c_str(), &ms, nullptr), MIRVANE_OK);
            EXPECT_NEAR(static_cast<double>(ms), expected, kToleranceMs);
        }
    }
}

TEST_F(MirvaneFileInfo_, PlaybackSetReadsTheRecordingWithItsFinalHeader) {
    const double complete = FfprobeLengthMs(F("complete.wma"));
    // Alone, a recording's provisional header misstates its length, or hides the stream.
    ASSERT_GT(std::abs(FfprobeLengthMs(F("recording.wma")) - complete), 100.0);
    MirvaneFileInfo info;
    // The same file reads correctly as part of a set in LengthsMatchFfprobe, so the header is all
    // that it lacks.
    EXPECT_EQ(FileInfoOf(F("blank-header.wma"), info), MIRVANE_ERROR_INVALID_FORMAT);
    // ... through its set it reads as the complete file; a set whose header file is gone reads
    // the recording as it stands.
    const std::string set = MakePlaybackSet(F("complete.wma"), F("recording.wma"));
    ASSERT_EQ(FileInfoOf(set, info), MIRVANE_OK);
    EXPECT_NEAR(static_cast<double>(info.lengthMs), complete, kToleranceMs);
    // Names without a folder are looked up beside the set.
    std::ofstream(F("relative.plst"), std::ios::binary) << "recording.KR.HDR\r\nrecording.wma\r\n";
    // The leading @ marks the name as a playback set, a text file that lists the header file first
    // and the recording second.
    ASSERT_EQ(FileInfoOf("@" + F("relative.plst"), info), MIRVANE_OK);
    EXPECT_NEAR(static_cast<double>(info.lengthMs), complete, kToleranceMs);

    // Removed only after the set has been read with it, so the same set name now has to fall back
    // to the recording alone.
    std::filesystem::remove(F("recording.KR.HDR"));
    MirvaneFileInfo alone;
    ASSERT_EQ(FileInfoOf(set, info), MIRVANE_OK);
    ASSERT_EQ(FileInfoOf(F("recording.wma"), alone), MIRVANE_OK);
    // Compared exactly, not within the tolerance, because both calls should now read the same
    // bytes in the same way.
    EXPECT_EQ(info.lengthMs, alone.lengthMs);
}

TEST_F(MirvaneFileInfo_, DescribesCodecRateAndChannels) {
    MirvaneFileInfo info;
    ASSERT_EQ(FileInfoOf(F("tone.wma"), info), MIRVANE_OK);
    EXPECT_STREQ(info.codec, "Windows Media Audio 2");
    EXPECT_EQ(info.bitRate, 128000u);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_STREQ(info.formatDescription, "128 kbps, 44100 Hz, stereo");
    EXPECT_STREQ(info.fileName, F("tone.wma").c_str()) << "the caller's name stays";

    // FileInfoOf clears the structure again, so the values checked from here on cannot be left
    // over from the WMA file.
    ASSERT_EQ(FileInfoOf(F("ffmpeg.mp3"), info), MIRVANE_OK);
    EXPECT_EQ(info.bitRate, 64000u);
    EXPECT_EQ(info.sampleRate, 22050u);
    EXPECT_EQ(info.channels, 1);
    EXPECT_NE(std::string(info.codec).find("MP3"), std::string::npos) << info.codec;
}

TEST_F(MirvaneFileInfo_, WaveFormatIsReported) {
    struct Case {
        const char* file;
        MirvaneWaveFormat format;
    };
    // The fields depend on each other: for tone.wav 2 channels of 16 bits make a block of 4 bytes,
    // and 44100 * 4 = 176400 bytes a second. For am.wav the block is 1 byte, so both rates are
    // 11025.
    const Case cases[] = {
        {"tone.wav", {1, 2, 44100, 176400, 4, 16, 0}},
        {"am.wav", {1, 1, 11025, 11025, 1, 8, 0}},
        {"zero-sizes.wav", {1, 2, 44100, 176400, 4, 16, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MirvaneWaveFormat format;
        // Filled with a pattern that none of the cases expects, so a field the call does not
        // write, such as the zero cbSize, shows up in the comparison.
        std::memset(&format, 0xAB, sizeof format);
        uint32_t ms = 0;
        ASSERT_EQ(GetWaveFileInfo(F(c.file).c_str(), &ms, &format), MIRVANE_OK);
        EXPECT_EQ(std::memcmp(&format, &c.format, sizeof format), 0)
            << format.wFormatTag << " " << format.nChannels << " " << format.nSamplesPerSec << " "
            << format.nAvgBytesPerSec << " " << format.nBlockAlign << " " << format.wBitsPerSample << " "
            << format.cbSize;
    }
}

TEST_F(MirvaneFileInfo_, BrokenInputGivesAnErrorCode) {
    const std::vector<uint8_t> wav = ReadBytes(F("tone.wav"));
    const std::vector<uint8_t> mp3 = ReadBytes(F("cbr.mp3"));
    const std::vector<uint8_t> wma = ReadBytes(F("tone.wma"));
    // 30 bytes end inside the format chunk, whose body starts at byte 20.
    WriteBytes(F("truncated.wav"), {wav.begin(), wav.begin() + 30});
    // A frame at 128 kbps and 44100 Hz takes 417 bytes, so 300 do not hold even one.
    WriteBytes(F("truncated.mp3"), {mp3.begin(), mp3.begin() + 300});
    WriteBytes(F("truncated.wma"), {wma.begin(), wma.begin() + 300});
    std::ofstream(F("text.mp3")) << std::string(20000, 'x') << "this is not audio\n";
    // The RIFF and WAVE marks stand at their right places, 0 and 8, but no valid chunk follows
    // them.
    std::ofstream(F("text.wav")) << "RIFF....WAVEjunk\n";
    WriteBytes(F("empty.mp3"), {});
    WriteBytes(F("empty.wav"), {});
    WriteBytes(F("empty.wma"), {});
    std::filesystem::create_directory(F("folder.wma"));
    // A plain blocking open of a FIFO waits for a writer, and there is none here, so a library
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(F("fifo.wav").c_str(), 0600), 0);
    MirvaneWaveFormat format{1, 2, 44100, 176400, 4, 16, 0};
    const std::vector<uint8_t> header = RecordingHeader(30, 0, format);
    // Byte 38 is where the data chunk would begin, so the format is complete and only the sound is
    // absent.
    WriteBytes(F("no-data.wav"), {header.begin(), header.begin() + 38});
    // A set with one line lacks its recording and counts as malformed; lost.plst has both lines,
    // but neither file exists.
    std::ofstream(F("short.plst")) << F("short.KR.HDR") << "\r\n";
    std::ofstream(F("lost.plst")) << F("lost.KR.HDR") << "\r\n" << F("lost.wma") << "\r\n";

    struct Case {
        const char* name;
        int32_t code;
    };
    // What can be opened but not understood gives INVALID_FORMAT. What is missing, or is no
    // regular file, gives OPEN_STREAM.
    const Case cases[] = {
        {"truncated.wav", MIRVANE_ERROR_INVALID_FORMAT}, {"truncated.mp3", MIRVANE_ERROR_INVALID_FORMAT},
        {"truncated.wma", MIRVANE_ERROR_INVALID_FORMAT}, {"text.mp3", MIRVANE_ERROR_INVALID_FORMAT},
        {"text.wav", MIRVANE_ERROR_INVALID_FORMAT},      {"empty.mp3", MIRVANE_ERROR_INVALID_FORMAT},
        {"empty.wav", MIRVANE_ERROR_INVALID_FORMAT},     {"empty.wma", MIRVANE_ERROR_INVALID_FORMAT},
        {"no-data.wav", MIRVANE_ERROR_INVALID_FORMAT},   {"missing.mp3", MIRVANE_ERROR_OPEN_STREAM},
        {"missing.wav", MIRVANE_ERROR_OPEN_STREAM},      {"folder.wma", MIRVANE_ERROR_OPEN_STREAM},
        {"fifo.wav", MIRVANE_ERROR_OPEN_STREAM},         {"@short.plst", MIRVANE_ERROR_INVALID_FORMAT},
        {"@lost.plst", MIRVANE_ERROR_OPEN_STREAM},       {"@missing.plst", MIRVANE_ERROR_OPEN_STREAM},
    };
    for (const Case& c : cases) {
        // The @ belongs in front of the full path, so it is taken off before F() adds the folder
        // and then put back.
        const std::string name = c.name[0] == '@' ? "@" + F(c.name + 1) : F(c.name);
        SCOPED_TRACE(name);
        MirvaneFileInfo info;
        EXPECT_EQ(FileInfoOf(name, info), c.code);
        EXPECT_EQ(info.lengthMs, 0u);
        if (name.ends_with(".wav")) {
            // Starts at 1, so the zero expected below must have been written by the failing call.
            uint32_t ms = 1;
            EXPECT_EQ(GetWaveFileInfo(name.c_str(), &ms, nullptr), c.code);
            EXPECT_EQ(ms, 0u);
        }
        void* handle = reinterpret_cast<void*>(1);
        const int32_t started = StartPlayBack(&handle, -1, name.c_str(), 0, 0);
        // The file's own code is expected, not MIRVANE_ERROR_START, so the input has to be judged
        // before any trouble with the sound output is reported.
        EXPECT_EQ(started, c.code);
        EXPECT_EQ(handle, nullptr);
        // A start that succeeds against expectation is stopped, so that it does not play on into
        // the next case.
        if (started == MIRVANE_OK)
            StopPlayBack(handle);
    }
}

TEST_F(MirvaneFileInfo_, RejectsMissingArguments) {
    EXPECT_EQ(GetFileInfo(nullptr), MIRVANE_ERROR_FILE_INFO);
    MirvaneFileInfo info;
    std::memset(&info, 'a', sizeof info); // a name without its terminating zero
    EXPECT_EQ(GetFileInfo(&info), MIRVANE_ERROR_FILE_INFO);
    // All zeros make the name empty, which counts as missing just like the unterminated one.
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(GetFileInfo(&info), MIRVANE_ERROR_FILE_INFO);
    uint32_t ms = 0;
    EXPECT_EQ(GetWaveFileInfo(nullptr, &ms, nullptr), MIRVANE_ERROR_FILE_INFO);
    // The length pointer is required, unlike the format pointer, which other tests pass as null.
    EXPECT_EQ(GetWaveFileInfo(F("tone.wav").c_str(), nullptr, nullptr), MIRVANE_ERROR_FILE_INFO);
}

} // namespace

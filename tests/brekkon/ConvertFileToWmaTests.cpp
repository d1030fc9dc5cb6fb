// WAVE to WMA conversion of whole files, its progress, cancel and error codes.
#include "AudioCheck.h"
#include "BrekkonLibrary.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace krtest;
namespace fs = std::filesystem;

namespace {

// Converts whole WAVE files and checks the return value, the separate error code, the final
// progress and what is left on disk. convert gathers these numbers in one struct whose fields
// start at -1, so a value the library never wrote stands out. Most tests go through it; the null
// path check and the cancel test call the library directly, the latter because it must watch the
// progress during the run. Every test works in its own temporary folder, and failed or cancelled
// runs must leave no output file there.
struct Conversion {
    int32_t result = -1;
    int32_t error = -1;
    int32_t progress = -1;
};

// Runs the conversion to its end on the calling thread. Without a cancel flag the library gets
// null, which means that the run cannot be stopped.
Conversion convert(const fs::path& in, const fs::path& out, int32_t formatIndex, const std::string& encoder,
                   volatile uint32_t* cancel = nullptr) {
    Conversion c;
    int32_t spare = 0;
    c.result = BrekkonLibrary::get().convertFileToWma(in.c_str(), out.c_str(), formatIndex, encoder.c_str(),
                                                      &c.progress, &spare, cancel, &c.error);
    return c;
}

} // namespace

TEST(ConvertFileToWma, ConvertsAWaveFileIntoAPlayableWmaFile) {
    TempFolder dir;
    const auto pcm = sinePcm(22050, 2, 16, 660, 6.0);
    writeWave(dir / "in.wav", 22050, 2, 16, pcm);
    const Conversion c = convert(dir / "in.wav", dir / "out.wma", 3, BrekkonLibrary::get().firstEncoder());
    ASSERT_EQ(c.result, BREKKON_OK);
    EXPECT_EQ(c.error, BREKKON_OK);
    EXPECT_EQ(c.progress, 100);
    const auto info = probe(dir / "out.wma");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "wmav2");
    EXPECT_EQ(info->sampleRate, 22050);
    EXPECT_EQ(info->channels, 2);
    EXPECT_NEAR(info->containerSeconds, 6.0, 0.05) << "the file's own header is the final one";
    const auto decoded = decodeMono(dir / "out.wma");
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->seconds(), 6.0, 0.05);
    EXPECT_NEAR(dominantFrequency(*decoded), 660, 6);
}

TEST(ConvertFileToWma, ReadsRecordingsWhoseSizesWereNeverCompleted) {
    TempFolder dir;
    writeWave(dir / "in.wav", 11025, 1, 8, sinePcm(11025, 1, 8, 300, 3.0));
    auto bytes = readAll(dir / "in.wav");
    // Bytes 40 to 43 hold the data size only behind the plain 44-byte WAVE header, so this relies
    // on writeWave producing exactly that layout.
    std::fill(bytes.begin() + 40, bytes.begin() + 44, 0); // data size 0, as a cut-off recording has
    writeAll(dir / "in.wav", bytes);
    const Conversion c = convert(dir / "in.wav", dir / "out.wma", 0, BrekkonLibrary::get().firstEncoder());
    ASSERT_EQ(c.result, BREKKON_OK);
    const auto decoded = decodeMono(dir / "out.wma");
    ASSERT_TRUE(decoded);
    // The full three seconds show that a data size of 0 is read as "up to the end of the file" and
    // not as "no audio".
    EXPECT_NEAR(decoded->seconds(), 3.0, 0.05);
}

TEST(ConvertFileToWma, ReportsEachFailureWithItsCodeAndLeavesNoOutput) {
    TempFolder dir;
    const std::string encoder = BrekkonLibrary::get().firstEncoder();
    writeWave(dir / "good.wav", 44100, 2, 16, sinePcm(44100, 2, 16, 440, 1.0));
    // One second of silence: two channels of 3 bytes make 6 bytes per frame, times 44100 frames.
    writeWave(dir / "24bit.wav", 44100, 2, 24, std::vector<uint8_t>(44100 * 6));
    // Five bytes are too few for even the start of a WAVE header.
    writeAll(dir / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* what;
        fs::path input;
        fs::path output;
        int32_t formatIndex;
        std::string encoder;
        int32_t expected;
    } cases[] = {
        {"missing input", dir / "none.wav", dir / "out.wma", 0, encoder, BREKKON_INIT_FAILED},
        {"not a WAVE file", dir / "text.wav", dir / "out.wma", 0, encoder, BREKKON_INIT_FAILED},
        {"24-bit PCM", dir / "24bit.wav", dir / "out.wma", 0, encoder, BREKKON_NO_FORMAT},
        {"unknown encoder", dir / "good.wav", dir / "out.wma", 0, "MP3", BREKKON_NO_CODEC},
        {"format index out of range", dir / "good.wav", dir / "out.wma", 99, encoder, BREKKON_NO_FORMAT},
        {"output folder missing", dir / "good.wav", dir / "no" / "out.wma", 0, encoder, BREKKON_CANNOT_CREATE_FILE},
    };
    // Most cases share one output path, so a file left behind by one would also fail those after
    // it.
    for (const auto& c : cases) {
        const Conversion r = convert(c.input, c.output, c.formatIndex, c.encoder);
        EXPECT_EQ(r.result, c.expected) << c.what;
        EXPECT_EQ(r.error, c.expected) << c.what;
        EXPECT_FALSE(fs::exists(c.output)) << c.what;
    }
    int32_t progress = 0, error = 0;
    // The null input has to be refused before any file is opened, and the error code is still
    // delivered through its pointer.
    EXPECT_EQ(BrekkonLibrary::get().convertFileToWma(nullptr, "x", 0, encoder.c_str(), &progress, nullptr, nullptr,
                                                     &error),
              BREKKON_UNKNOWN_ERROR);
    EXPECT_EQ(error, BREKKON_UNKNOWN_ERROR);
}

// A disk that fills up mid-way: the file size limit makes writes fail as a full disk does.
TEST(ConvertFileToWma, AFullDiskIsAWriteError) {
    TempFolder dir;
    // Written before the limit is lowered, since its 882000 bytes of samples (5 s of 176400) would
    // exceed it.
    writeWave(dir / "in.wav", 44100, 2, 16, sinePcm(44100, 2, 16, 440, 5.0));
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails with
    // an error that the library can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    // Only the soft limit is lowered; with the hard limit unchanged the process may raise it again
    // afterwards.
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Conversion c = convert(dir / "in.wav", dir / "out.wma", 5, BrekkonLibrary::get().firstEncoder());
    // Limit and handler are put back before the first check, so that neither the test's own output
    // nor later tests run under them.
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(c.result, BREKKON_CANNOT_WRITE_FILE);
    EXPECT_EQ(c.error, BREKKON_CANNOT_WRITE_FILE);
    EXPECT_FALSE(fs::exists(dir / "out.wma"));
}

TEST(ConvertFileToWma, StopsWhenCancelledAndLeavesNoPartialFile) {
    TempFolder dir;
    // A minute of audio, over 10 MB, gives the cancel time to arrive while the conversion is still
    // running.
    writeWave(dir / "in.wav", 44100, 2, 16, sinePcm(44100, 2, 16, 440, 60.0));
    volatile uint32_t cancel = 0;
    int32_t progress = 0, error = -1, spare = 0;
    // Stays at -1 while the worker runs. The polling loop watches it too, so a conversion that
    // ends early cannot leave the loop waiting for progress.
    std::atomic<int32_t> result{-1};
    const std::string encoder = BrekkonLibrary::get().firstEncoder();
    std::thread worker([&] {
        result = BrekkonLibrary::get().convertFileToWma((dir / "in.wav").c_str(), (dir / "out.wma").c_str(), 4,
                                                        encoder.c_str(), &progress, &spare, &cancel, &error);
    });
    // The progress is polled from another thread, as the progress window does.
    while (result == -1 && reinterpret_cast<volatile int32_t&>(progress) < 5)
        std::this_thread::yield();
    cancel = 1;
    // The join must come before the checks: only then has the worker finished with progress, error
    // and the output file.
    worker.join();
    EXPECT_EQ(result, BREKKON_CANCELLED);
    EXPECT_EQ(error, BREKKON_OK) << "a cancel is not an error";
    EXPECT_LT(progress, 100);
    EXPECT_FALSE(fs::exists(dir / "out.wma"));
}

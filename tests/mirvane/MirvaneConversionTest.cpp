// ConvertWmaFileIntoWave: its output against ffmpeg's decode of the same file, its progress,
// its cancel flag, and its failures.
#include "Mirvane.h"
#include "MirvaneTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace mirvane_test;
using Clock = std::chrono::steady_clock;

namespace {

// Exists only between SetUpTestSuite and TearDownTestSuite. F() dereferences it, so file names can
// be built only inside the fixture's tests and set-up.
std::unique_ptr<TempDir> gDir;
std::string F(const std::string& name) {
    return gDir->file(name);
}

// Copies the four bytes instead of casting the pointer, because offsets such as 42 are not a
// multiple of four. There is no bounds check: the caller must know that at + 4 lies within the
// bytes.
uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A conversion on a thread of its own, as the program runs it, watched from this one.
struct BackgroundConversion {
    volatile uint32_t cancel = 0;
    // Starts outside 0 to 100, so a value read before the first report still sorts below every
    // real one.
    int32_t progress = -1;
    int32_t error = -1;
    std::atomic<int32_t> result{-1};
    std::atomic<bool> done{false};
    std::thread thread;

    BackgroundConversion(const std::string& in, const std::string& out) {
        // Started in the constructor's body, when all members are initialised, because the thread
        // writes to them through `this`. The names are captured by copy: callers pass temporaries
        // from F() that are gone once the constructor returns.
        thread = std::thread([this, in, out] {
            result = ConvertWmaFileIntoWave(in.c_str(), out.c_str(), &cancel, &progress, &error);
            // Stored last, so a watcher that sees `done` can rely on `result` and `error` being
            // final.
            done = true;
        });
    }
    // Waits for the conversion without cancelling it, so the thread cannot outlive the members it
    // writes to, even when a failed ASSERT leaves the test early.
    ~BackgroundConversion() { thread.join(); }
    // The conversion writes a plain int32_t through a pointer. Reading it through atomic_ref makes
    // each poll a real load instead of a value kept from an earlier turn of the loop.
    int32_t currentProgress() { return std::atomic_ref<int32_t>(progress).load(); }
};

class MirvaneConversion_ : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gDir = std::make_unique<TempDir>();
        // The channels differ in both pitch and loudness, so swapped or mixed channels would show
        // in the sample comparison.
        MakeFromLavfi("aevalsrc=0.7*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=44100:d=8",
                      {"-c:a", "wmav2", "-b:a", "128k"}, F("stereo.wma"));
        MakeFromLavfi("sine=f=1000:d=5:sample_rate=22050", {"-ac", "1", "-c:a", "wmav2", "-b:a", "32k"},
                      F("mono.wma"));
        // Ten minutes of sound keep the conversion busy long enough to be watched and to be
        // cancelled half way.
        MakeFromLavfi("sine=f=440:d=600", {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"}, F("long.wma"));
        MakeWmaRecording("sine=f=440:d=6", F("complete.wma"), F("recording.wma"));
        std::vector<uint8_t> recording = ReadBytes(F("recording.wma"));
        std::fill_n(recording.begin(), AsfHeaderLength(recording), uint8_t{0}); // header not final yet
        WriteBytes(F("recording.wma"), recording);
    }
    static void TearDownTestSuite() { gDir.reset(); }
};

TEST_F(MirvaneConversion_, OutputMatchesFfmpegDecodeSampleForSample) {
    const std::string set = MakePlaybackSet(F("complete.wma"), F("recording.wma"));
    // Each pair is the input and the file ffmpeg decodes as its reference. The set is measured
    // against complete.wma, because the recording's own header has been zeroed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {F("stereo.wma"), F("stereo.wma")}, {F("mono.wma"), F("mono.wma")}, {set, F("complete.wma")}};
    for (const auto& [in, reference] : cases) {
        SCOPED_TRACE(in);
        const std::string out = F("out.wav");
        volatile uint32_t cancel = 0;
        int32_t progress = -1;
        int32_t error = -1;
        ASSERT_EQ(ConvertWmaFileIntoWave(in.c_str(), out.c_str(), &cancel, &progress, &error), MIRVANE_OK);
        EXPECT_EQ(error, MIRVANE_OK);
        EXPECT_EQ(progress, 100);

        // Our recordings' 46-byte layout with completed sizes.
        const std::vector<uint8_t> bytes = ReadBytes(out);
        ASSERT_GT(bytes.size(), 46u);
        EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
        // The RIFF size leaves out the 8 bytes of the "RIFF" mark and the size field itself.
        EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8);
        // The format chunk has an 18-byte body: 12 + 8 + 18 = 38. Its last two bytes, at 36, are
        // the zero extension size; "data" follows at 38, its size at 42 and the samples at 46.
        EXPECT_EQ(std::memcmp(bytes.data() + 36, "\0\0data", 6), 0);
        EXPECT_EQ(Le32At(bytes, 42), bytes.size() - 46);

        std::string streams;
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                    "-of", "csv=p=0", reference},
                   &streams);
        std::string ours;
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                    "-of", "csv=p=0", out},
                   &ours);
        // ffprobe prints one line such as "wmav2,44100,2". The codec has to differ between input
        // and output, so only the text from the first comma on is compared.
        EXPECT_EQ(ours.substr(0, ours.find(',')), "pcm_s16le");
        EXPECT_EQ(ours.substr(ours.find(',')), streams.substr(streams.find(','))) << "rate and channels kept";

        const std::vector<int16_t> expected = FfmpegDecode(reference);
        const std::vector<int16_t> actual = FfmpegDecode(out);
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the size
        // of one.
        ASSERT_EQ(actual.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        // One step of 16-bit sound is allowed for differences in rounding between the two
        // decoders.
        EXPECT_LE(worst, 1);
        // The cases share out.wav; removing it keeps a later case from being judged on an earlier
        // one's output.
        std::filesystem::remove(out);
    }
}

TEST_F(MirvaneConversion_, ProgressRisesTo100) {
    std::vector<int32_t> seen;
    {
        // The inner block ends the conversion object, and so joins its thread, before the output
        // file is checked and removed.
        BackgroundConversion conversion(F("long.wma"), F("long.wav"));
        while (!conversion.done) {
            const int32_t p = conversion.currentProgress();
            // Stores a value only when it changes, so the list stays short however often the loop
            // polls.
            if (seen.empty() || seen.back() != p)
                seen.push_back(p);
            std::this_thread::yield();
        }
        ASSERT_EQ(conversion.result, MIRVANE_OK);
        // The last report may come after the final poll but before `done`, so it is read once more
        // here.
        seen.push_back(conversion.currentProgress());
    }
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Neighbours in the list differ and the list is sorted, so these are at least five distinct
    // values: a jump from 0 straight to 100 would not pass.
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int32_t p) { return p > 0 && p < 100; }), 5);
    EXPECT_TRUE(std::filesystem::exists(F("long.wav")));
    std::filesystem::remove(F("long.wav"));
}

TEST_F(MirvaneConversion_, CancelHalfWayStopsWithin200msAndLeavesNoFile) {
    BackgroundConversion conversion(F("long.wma"), F("cancelled.wav"));
    // Also ends on `done`, so a conversion that fails early cannot keep the test waiting for 50.
    while (!conversion.done && conversion.currentProgress() < 50)
        std::this_thread::yield();
    ASSERT_FALSE(conversion.done) << "finished before it could be cancelled";
    const auto cancelledAt = Clock::now();
    conversion.cancel = 1;
    // The limit of 5 s is far above the 200 ms demanded below, so a slow stop is reported with its
    // measured time.
    while (!conversion.done && Clock::now() - cancelledAt < std::chrono::seconds(5))
        std::this_thread::yield();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelledAt);
    ASSERT_TRUE(conversion.done);
    EXPECT_LE(took.count(), 200);
    EXPECT_EQ(conversion.result, MIRVANE_CANCELLED);
    EXPECT_EQ(conversion.error, MIRVANE_CANCELLED);
    EXPECT_LT(conversion.currentProgress(), 100);
    EXPECT_FALSE(std::filesystem::exists(F("cancelled.wav")));
}

TEST_F(MirvaneConversion_, FailuresReportTheirCodeAndLeaveNoFile) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // conversion reads it.
    std::ofstream(F("text.wma")) << std::string(5000, 't');
    const std::vector<uint8_t> original = ReadBytes(F("stereo.wma"));
    struct Case {
        std::string in;
        std::string out;
        int32_t code;
    };
    // The last case names one file as both input and output. It must be refused before the output
    // is opened for writing, which would empty the input.
    const Case cases[] = {
        {F("missing.wma"), F("a.wav"), MIRVANE_ERROR_OPEN_STREAM},
        {F("text.wma"), F("b.wav"), MIRVANE_ERROR_INVALID_FORMAT},
        {F("stereo.wma"), F("no-such-folder/c.wav"), MIRVANE_ERROR_CREATE_OUTPUT},
        {F("stereo.wma"), F("stereo.wma"), MIRVANE_ERROR_CREATE_OUTPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " -> " + c.out);
        volatile uint32_t cancel = 0;
        int32_t progress = 0;
        int32_t error = -1;
        EXPECT_EQ(ConvertWmaFileIntoWave(c.in.c_str(), c.out.c_str(), &cancel, &progress, &error), c.code);
        EXPECT_EQ(error, c.code);
        // Where both names are the same the file has to stay; its content is compared after the
        // loop.
        if (c.out != c.in) {
            EXPECT_FALSE(std::filesystem::exists(c.out));
        }
    }
    EXPECT_EQ(ReadBytes(F("stereo.wma")), original) << "the input survives being named as output";

    // Cancelled before it began, and without the optional outputs.
    volatile uint32_t cancel = 1;
    EXPECT_EQ(ConvertWmaFileIntoWave(F("stereo.wma").c_str(), F("d.wav").c_str(), &cancel, nullptr, nullptr),
              MIRVANE_CANCELLED);
    EXPECT_FALSE(std::filesystem::exists(F("d.wav")));
    EXPECT_EQ(ConvertWmaFileIntoWave(nullptr, F("e.wav").c_str(), nullptr, nullptr, nullptr),
              MIRVANE_ERROR_OPEN_STREAM);
    EXPECT_EQ(ConvertWmaFileIntoWave(F("stereo.wma").c_str(), nullptr, nullptr, nullptr, nullptr),
              MIRVANE_ERROR_CREATE_OUTPUT);
}

} // namespace

// The engine's encoder table and format and space queries, with both encoder libraries present:
// libBrekkon.so beside the engine and the system's LAME.
#include "AudioCheck.h"
#include "EngineLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace krtest;

namespace {

const EngineLibrary& engine() { return EngineLibrary::build(); }

struct Entry {
    std::string name;
    int32_t type;
};

// Reads the table through the exports into owned strings. A failed query is reported but its row
// is still added, so the result has one row per counted encoder and positions equal encoder
// indexes.
std::vector<Entry> encoderTable() {
    std::vector<Entry> table;
    for (int32_t i = 0; i < engine().getMaxSupportedEncoders(); ++i) {
        char name[OSTIN_MAX_PATH] = {};
        int32_t type = 0;
        EXPECT_EQ(engine().getEncoderNameAndType(i, name, &type), VMRE_ERROR_NO_ERROR);
        table.push_back({name, type});
    }
    return table;
}

// Relies on LAME being the last row, which the table test checks. With two rows this gives 1.
int32_t lameIndex() { return engine().getMaxSupportedEncoders() - 1; }

// Collects the text of each destination format offered for the source format f, in index order, so
// a position in the result is also the format index the other queries take.
std::vector<std::string> formatTexts(int32_t index, int32_t type, const WAVEFORMATEX& f) {
    // Starting at -1 means a query that fails without writing the count makes the loop run zero
    // times.
    int32_t count = -1;
    EXPECT_EQ(engine().getNumDestFormatSupported(index, type, &f, &count), VMRE_ERROR_NO_ERROR);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) {
        char text[OSTIN_MAX_PATH] = {};
        EXPECT_EQ(engine().getDestFormatDetails(index, type, &f, i, text), VMRE_ERROR_NO_ERROR);
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(EngineEncoderTable, ListsTheWmaEncodersThenLame) {
    const auto table = encoderTable();
    ASSERT_EQ(table.size(), 2u) << "one WMA encoder and the LAME entry";
    EXPECT_EQ(table[0].name, "Windows Media Audio 2");
    EXPECT_EQ(table[0].type, VMRE_ENCODING_WMA);
    EXPECT_EQ(table.back().name, "Lame Encoder");
    EXPECT_EQ(table.back().type, VMRE_ENCODING_MP3);
    for (int32_t i = 0; i < int32_t(table.size()); ++i)
        EXPECT_EQ(engine().isEncoderAvailable(i), 1) << i;
    // Valid indexes run from 0 to size - 1, so size itself is the first one that must be refused.
    EXPECT_EQ(engine().isEncoderAvailable(int32_t(table.size())), 0);
    EXPECT_EQ(engine().isEncoderAvailable(-1), 0);

    char name[OSTIN_MAX_PATH];
    int32_t type = 0;
    EXPECT_EQ(engine().getEncoderNameAndType(int32_t(table.size()), name, &type), VMRE_ERROR_INVALID_PARAMETERS);
    // Index 0 is valid here, so only the null name buffer can cause the refusal.
    EXPECT_EQ(engine().getEncoderNameAndType(0, nullptr, &type), VMRE_ERROR_INVALID_PARAMETERS);
}

TEST(EngineEncoderFormats, Mp3FormatsAreTheRatesLameAcceptsAscending) {
    // AM Radio mono: MPEG-2.5, where LAME goes up to 64 kbps.
    EXPECT_EQ(formatTexts(lameIndex(), VMRE_ENCODING_MP3, PcmFormat(11025, 1, 8)),
              (std::vector<std::string>{"32 kbps", "40 kbps", "48 kbps", "56 kbps", "64 kbps"}));
    const auto cd = formatTexts(lameIndex(), VMRE_ENCODING_MP3, PcmFormat(44100, 2, 16));
    // The 14 rates are those of MPEG-1 Layer III: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192,
    // 224, 256 and 320 kbps. Index 8 is therefore 128 kbps, and 14 is the first index past the
    // end.
    ASSERT_EQ(cd.size(), 14u) << "CD quality accepts every candidate";
    EXPECT_EQ(cd[2], "48 kbps");
    EXPECT_EQ(cd.front(), "32 kbps");
    EXPECT_EQ(cd.back(), "320 kbps");

    const WAVEFORMATEX f = PcmFormat(44100, 2, 16);
    int32_t kbps = -1;
    EXPECT_EQ(engine().getMp3BitRateFromFormatIndex(lameIndex(), VMRE_ENCODING_MP3, &f, 8, &kbps), 0);
    EXPECT_EQ(kbps, 128);
    // The call still answers 0 for a format index past the end, so callers must look at the rate.
    // kbps holds 128 from the call before, so reading 0 shows that the output was written.
    EXPECT_EQ(engine().getMp3BitRateFromFormatIndex(lameIndex(), VMRE_ENCODING_MP3, &f, 14, &kbps), 0);
    EXPECT_EQ(kbps, 0) << "beyond the accepted rates";
    // Reset to a value that is no bit rate, so an untouched output can be told from a written 0.
    kbps = -1;
    EXPECT_EQ(engine().getMp3BitRateFromFormatIndex(lameIndex() + 1, VMRE_ENCODING_MP3, &f, 0, &kbps), 0);
    EXPECT_EQ(kbps, -1) << "an index beyond the table leaves the output alone";
    char text[OSTIN_MAX_PATH];
    EXPECT_EQ(engine().getDestFormatDetails(lameIndex(), VMRE_ENCODING_MP3, &f, 14, text),
              VMRE_ERROR_FORMAT_DETAIL_FAILED);
}

TEST(EngineEncoderFormats, WmaFormatsComeFromTheWmaLibrary) {
    const auto texts = formatTexts(0, VMRE_ENCODING_WMA, PcmFormat(44100, 2, 16));
    ASSERT_FALSE(texts.empty());
    // The suffix is 16 characters long, so finding it at size - 16 means the text ends with it.
    EXPECT_EQ(texts.front().rfind(" kHz, stereo CBR"), texts.front().size() - 16);
    const WAVEFORMATEX f = PcmFormat(44100, 2, 16);
    int32_t kbps = 0;
    EXPECT_EQ(engine().getMp3BitRateFromFormatIndex(0, VMRE_ENCODING_WMA, &f, 0, &kbps), 0);
    // The rate is taken from the engine instead of being fixed here, which ties the text and the
    // numeric query to the same format. 44100 Hz is shown as 44 kHz.
    EXPECT_EQ(texts.front(), std::to_string(kbps) + " kbps, 44 kHz, stereo CBR");
    const WAVEFORMATEX pcm24 = PcmFormat(44100, 2, 24);
    // Set to -1 so that the 0 expected below must come from the failing call itself.
    int32_t count = -1;
    EXPECT_EQ(engine().getNumDestFormatSupported(0, VMRE_ENCODING_WMA, &pcm24, &count),
              VMRE_ERROR_FORMAT_COUNT_FAILED);
    EXPECT_EQ(count, 0);
    // Asking a WMA encoder for WAVE formats counts as success with nothing to offer, unlike the
    // 24-bit source above, which is an error.
    EXPECT_EQ(engine().getNumDestFormatSupported(0, VMRE_ENCODING_WAVE, &f, &count), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(count, 0);
}

TEST(EngineSpace, BytesPerSecondOfEachFormat) {
    const WAVEFORMATEX cd = PcmFormat(44100, 2, 16);
    uint64_t bytes = 0;
    // Uncompressed WAVE needs no encoder, hence index -1. The result is the PCM byte rate: 44100
    // frames of 4 bytes make 176400.
    engine().calculateSpaceRequiredForFormat(-1, VMRE_ENCODING_WAVE, &cd, 0, &bytes);
    EXPECT_EQ(bytes, 176400u);
    engine().calculateSpaceRequiredForFormat(lameIndex(), VMRE_ENCODING_MP3, &cd, 8, &bytes);
    // A kilobit counts as 1024 bits here: 128 * 1024 / 8 = 16384 bytes per second.
    EXPECT_EQ(bytes, 16384u) << "128 kbps";
    int32_t wma128 = -1;
    // The position of 128 kbps in the WMA list is not assumed. The first 20 indexes are searched
    // and the loop ends at the first match; wma128 stays -1 if there is none.
    for (int32_t i = 0; i < 20 && wma128 < 0; ++i) {
        int32_t kbps = 0;
        if (engine().getMp3BitRateFromFormatIndex(0, VMRE_ENCODING_WMA, &cd, i, &kbps) == 0 && kbps == 128)
            wma128 = i;
    }
    ASSERT_GE(wma128, 0);
    engine().calculateSpaceRequiredForFormat(0, VMRE_ENCODING_WMA, &cd, wma128, &bytes);
    EXPECT_EQ(bytes, 16384u);
    // Index 99 is past the 14 MP3 formats. bytes still holds 16384, so the 0 has to be written by
    // this call.
    engine().calculateSpaceRequiredForFormat(lameIndex(), VMRE_ENCODING_MP3, &cd, 99, &bytes);
    EXPECT_EQ(bytes, 0u) << "no rate, no estimate";
}

TEST(EngineSpace, RecordingTimeLeftOnTheDisk) {
    TempFolder dir;
    const WAVEFORMATEX cd = PcmFormat(44100, 2, 16);
    uint64_t free = 0;
    int32_t hours = -1, minutes = -1, seconds = -1;
    engine().getFreeDiskSpaceForFormat(dir.path().c_str(), 1, -1, VMRE_ENCODING_WAVE, &cd, 0, &free, &hours,
                                       &minutes, &seconds);
    ASSERT_GT(free, 0u);
    // Unit 1 reports free space in bytes. The expected times use the figure returned by the same
    // call, so other disk activity cannot upset them. For example, 1000000000 bytes give 5668
    // seconds, or 1 hour, 34 minutes and 28 seconds.
    const uint64_t total = free / 176400;
    EXPECT_EQ(hours, int32_t(total / 3600));
    EXPECT_EQ(minutes, int32_t(total / 60 % 60));
    EXPECT_EQ(seconds, int32_t(total % 60));
    engine().getFreeDiskSpaceForFormat(dir.path().c_str(), 1, lameIndex(), VMRE_ENCODING_MP3, &cd, 8, &free, &hours,
                                       &minutes, &seconds);
    EXPECT_EQ(hours, int32_t(free / 16384 / 3600)) << "MP3 at 128 kbps lasts longer";
    // A value no answer can have, so the 0 below proves the output was overwritten.
    hours = -7;
    engine().getFreeDiskSpaceForFormat(dir.path().c_str(), 9, -1, VMRE_ENCODING_WAVE, &cd, 0, &free, &hours,
                                       &minutes, &seconds);
    EXPECT_EQ(hours, 0) << "an unknown unit gives 0 free, and every output reads 0";
    EXPECT_EQ(free, 0u);
}

TEST(EngineMp3Probe, AnswersThroughTheExports) {
    TempFolder dir;
    writeWave(dir / "in.wav", 22050, 2, 16, sinePcm(22050, 2, 16, 440, 1.0));
    ASSERT_EQ(run({"lame", "--quiet", "-b", "64", (dir / "in.wav").string(), (dir / "out.mp3").string()}).status,
              0);
    EXPECT_EQ(engine().getMp3RecordingQuality((dir / "out.mp3").c_str()), 22050);
    EXPECT_EQ(engine().getMp3BitRate((dir / "out.mp3").c_str()), 64);
    // An MPEG audio frame header takes four bytes, so this file ends before a whole one can be
    // read and the answer is 0.
    writeAll(dir / "three.mp3", {0xFF, 0xFB, 0x90});
    EXPECT_EQ(engine().getMp3RecordingQuality((dir / "three.mp3").c_str()), 0);
    EXPECT_EQ(engine().getMp3BitRate((dir / "in.wav").c_str()), 0);
}

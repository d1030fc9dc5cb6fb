// The encoders and output formats libBrekkon.so offers.
#include "BrekkonLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// With one encoder listed, index 0 is the only valid one, so 1 and -1 mark both edges of the
// range. A null output pointer gets a different code from a bad index.
TEST(BrekkonCatalog, ListsTheWmaEncoder) {
    const auto& lib = BrekkonLibrary::get();
    uint32_t count = 0;
    ASSERT_EQ(lib.getNumEncodersSupported(&count), BREKKON_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(lib.firstEncoder(), "Windows Media Audio 2");
    char name[BREKKON_NAME_LENGTH];
    EXPECT_EQ(lib.getEncoderDetail(1, name), BREKKON_NO_CODEC);
    EXPECT_EQ(lib.getEncoderDetail(-1, name), BREKKON_NO_CODEC);
    EXPECT_EQ(lib.getEncoderDetail(0, nullptr), BREKKON_UNKNOWN_ERROR);
    EXPECT_EQ(lib.getNumEncodersSupported(nullptr), BREKKON_UNKNOWN_ERROR);
}

// Every quality preset of the recorder gets formats, ascending, that keep its rate and channels and
// compress at least two to one.
TEST(BrekkonCatalog, OffersAscendingFormatsForEveryPreset) {
    const auto& lib = BrekkonLibrary::get();
    const std::string encoder = lib.firstEncoder();
    for (uint32_t rate : {44100u, 22050u, 11025u}) {
        for (uint16_t channels : {uint16_t(1), uint16_t(2)}) {
            // The lowest rate is tried with 8-bit input, the other two with 16-bit.
            const WAVEFORMATEX f = pcmFormat(rate, channels, rate == 11025 ? 8 : 16);
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
            uint32_t count = 0;
            // The loop below relies on this count, so a failure here ends the test instead of
            // walking indexes that were never reported.
            ASSERT_EQ(lib.getNumDestFormatsSupported(encoder.c_str(), &f, &count), BREKKON_OK);
            ASSERT_GT(count, 2u);
            uint32_t previous = 0;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t kbps = 0;
                char text[BREKKON_NAME_LENGTH] = {};
                ASSERT_EQ(lib.getBitRateFromFormatIndex(encoder.c_str(), &f, int32_t(i), &kbps), BREKKON_OK);
                ASSERT_EQ(lib.getDestFormatDetail(encoder.c_str(), &f, int32_t(i), text), BREKKON_OK);
                // Starting from 0, this demands a nonzero first bit rate and a strict rise after
                // it, so two formats with the same rate fail too.
                EXPECT_GT(kbps, previous);
                // For 44100 Hz stereo the limit is 705600 bits per second, so 705 kbps is the
                // highest that passes.
                EXPECT_LE(kbps * 1000, rate * channels * 16 / 2);
                char expected[BREKKON_NAME_LENGTH];
                // The rate is cut to whole kHz by integer division: 44100 shows as 44, 22050 as 22
                // and 11025 as 11.
                std::snprintf(expected, sizeof expected, "%u kbps, %u kHz, %s CBR", kbps, rate / 1000,
                              channels == 1 ? "mono" : "stereo");
                EXPECT_STREQ(text, expected);
                previous = kbps;
            }
            uint32_t kbps = 0;
            // Valid indexes end at count - 1, so count itself is the first one refused.
            EXPECT_EQ(lib.getBitRateFromFormatIndex(encoder.c_str(), &f, int32_t(count), &kbps), BREKKON_NO_FORMAT);
        }
    }
}

TEST(BrekkonCatalog, AnswersUnknownEncodersAndFormatsWithTheirCodes) {
    const auto& lib = BrekkonLibrary::get();
    const std::string encoder = lib.firstEncoder();
    const WAVEFORMATEX cd = pcmFormat(44100, 2, 16);
    // Starts nonzero so that the 0 expected below proves the failing call wrote the count.
    uint32_t count = 7;
    EXPECT_EQ(lib.getNumDestFormatsSupported("MP3", &cd, &count), BREKKON_NO_CODEC);
    EXPECT_EQ(count, 0u);
    // Format tag 3 is IEEE float, where pcmFormat sets 1 for PCM.
    WAVEFORMATEX float32 = pcmFormat(44100, 2, 32);
    float32.wFormatTag = 3;
    // The first three each change one property of the accepted 44100 Hz, 16-bit stereo format:
    // sample size, rate, channel count.
    for (const WAVEFORMATEX& f : {pcmFormat(44100, 2, 24), pcmFormat(96000, 2, 16), pcmFormat(44100, 6, 16), float32})
        EXPECT_EQ(lib.getNumDestFormatsSupported(encoder.c_str(), &f, &count), BREKKON_NO_FORMAT);
    char text[BREKKON_NAME_LENGTH];
    EXPECT_EQ(lib.getDestFormatDetail(encoder.c_str(), &cd, -1, text), BREKKON_NO_FORMAT);
    // Index 0 is valid here, so the code can only come from the null text buffer.
    EXPECT_EQ(lib.getDestFormatDetail(encoder.c_str(), &cd, 0, nullptr), BREKKON_UNKNOWN_ERROR);
    EXPECT_EQ(lib.getNumDestFormatsSupported(nullptr, &cd, &count), BREKKON_UNKNOWN_ERROR);
    uint32_t outLen = 0, inLen = 0;
    // Index 99 lies past the formats offered for this input, and both lengths have real storage,
    // so the index is what gets refused.
    EXPECT_EQ(lib.getSuggestedLengthOfBuffers(encoder.c_str(), 99, &cd, &outLen, &inLen), BREKKON_NO_FORMAT);
}

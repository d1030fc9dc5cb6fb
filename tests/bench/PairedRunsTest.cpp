/*
 * Checks the bench helpers in two halves. The first covers the bookkeeping: the order in which two
 * callbacks are run in pairs, and the summary drawn from a list of ratios. The second covers the
 * generated input, sampled frame by frame to count zero crossings and then written out as a wave
 * file.
 */
#include "PairedRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(PairedRunsTest, PairsAlternateWhoGoesFirst) {
    std::string order;
    const auto pairs = bench::RunInterleaved(
        5,
        [&] {
            order += 'o';
            return bench::RunCost{1, 1, 0, true};
        },
        [&] {
            order += 'p';
            return bench::RunCost{2, 2, 0, true};
        });
    // Five pairs read op, po, op, po, op, so neither side always runs first; the fields of a pair
    // still follow the callback, not the running order.
    EXPECT_EQ(order, "oppooppoop");
    ASSERT_EQ(pairs.size(), 5u);
    for (const bench::Pair& p : pairs) {
        EXPECT_EQ(p.ours.cpuSeconds, 1);
        EXPECT_EQ(p.peer.cpuSeconds, 2);
    }
}

TEST(PairedRunsTest, RatiosAreSummarisedByMinMedianAndMax) {
    struct Case {
        std::vector<double> ratios;
        double min, median, max;
    };
    // An even count takes the mean of the two middle values: 0.6, 0.8, 0.9, 1.2 gives 0.85.
    const Case cases[] = {
        {{0.9, 0.7, 1.1, 0.8, 1.0}, 0.7, 0.9, 1.1},
        {{1.2, 0.6, 0.9, 0.8}, 0.6, 0.85, 1.2},
        {{0.5}, 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const bench::RatioSummary s = bench::Summarize(c.ratios);
        EXPECT_EQ(s.count, c.ratios.size());
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.max, c.max);
    }
    EXPECT_EQ(bench::Summarize({}).count, 0u);
}

// Zero crossings per second of one channel over [from, to) seconds.
double CrossingsPerSecond(uint32_t rate, double from, double to) {
    int crossings = 0;
    double previous = bench::MusicLikeSample(static_cast<uint64_t>(from * rate), rate, 0);
    for (auto f = static_cast<uint64_t>(from * rate) + 1; f < static_cast<uint64_t>(to * rate); ++f) {
        const double v = bench::MusicLikeSample(f, rate, 0);
        // Adds one when the sign flips, with zero counted as positive. A pure tone crosses twice
        // per cycle, so 1000 Hz gives about 2000.
        crossings += (v < 0) != (previous < 0);
        previous = v;
    }
    return crossings / (to - from);
}

// The input is not one steady tone: a rising sweep, a chord low in the spectrum, noise high in it.
TEST(PairedRunsTest, MusicLikeInputChangesItsSpectrumAndIsTheSameEveryTime) {
    const uint32_t rate = 44100;
    const double sweepStart = CrossingsPerSecond(rate, 0.0, 0.5);
    const double sweepEnd = CrossingsPerSecond(rate, 2.0, 2.5);
    const double chord = CrossingsPerSecond(rate, 3.0, 4.5);
    const double noise = CrossingsPerSecond(rate, 5.5, 7.0);
    EXPECT_GT(sweepEnd, 10 * sweepStart);
    EXPECT_LT(chord, 2500);
    EXPECT_GT(noise, 10000);
    for (uint64_t f = 0; f < 20 * rate; f += 997) {
        const double v = bench::MusicLikeSample(f, rate, 1);
        ASSERT_LE(std::fabs(v), 1.0);
        // Exact equality: the sample may depend only on its arguments, not on earlier calls.
        ASSERT_EQ(v, bench::MusicLikeSample(f, rate, 1));
    }

    const bench::TempFolder dir("kr-paired-runs-test");
    const auto path = dir.path / "music.wav";
    bench::WriteMusicLikeWave(path, rate, 2, 3.0);
    // A 44-byte header, then 3 seconds of 4-byte frames (two 16-bit channels): 529244 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 3u * rate * 4u);
}

} // namespace

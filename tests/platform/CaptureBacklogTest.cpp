#include "CaptureBacklog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a run: push a piece of `push` bytes (a hole in the stream when `hole`), or pop up
// to `pop` bytes.
struct Step {
    size_t push = 0;
    size_t pop = 0;
    bool hole = false;
};

struct BacklogCase {
    const char* name;
    size_t capacity;
    std::vector<Step> steps;
    std::vector<size_t> keptPieces; // the pieces (by push order) that must come out, whole
    kr::CaptureLoss loss;
};

// Pieces carry their own number in every byte, so what comes out shows which pieces were kept and
// whether any was cut.
std::vector<uint8_t> Piece(size_t number, size_t bytes) {
    return std::vector<uint8_t>(bytes, static_cast<uint8_t>(number));
}

const BacklogCase kCases[] = {
    {"everything fits", 100, {{40}, {60}}, {0, 1}, {0, 0, 0}},
    {"a piece that does not fit is dropped whole, not cut", 100, {{60}, {50}}, {0}, {1, 50, 1}},
    {"a stall drops every later piece in one episode", 100, {{90}, {20}, {20}, {20}}, {0}, {3, 60, 1}},
    // A consumer taking small buffers during the overflow frees less than a piece: the next
    // piece is still dropped whole instead of leaving a sliver.
    {"room smaller than a piece keeps nothing of it",
     100,
     {{100}, {0, 10}, {30}, {0, 10}, {30}, {0, 30}, {30}},
     {0, 3},
     {2, 60, 1}},
    // Once dropping, a small piece that fits the little room left would be a sliver between two
    // breaks: taking pieces again waits for a tenth of the backlog to be free.
    {"no sliver after a drop", 100, {{95}, {10}, {4}, {0, 20}, {12}}, {0, 3}, {2, 14, 1}},
    {"a kept piece between drops makes two episodes",
     100,
     {{80}, {30}, {0, 50}, {40}, {60}},
     {0, 2},
     {2, 90, 2}},
    {"a hole that fits is kept as silence", 10, {{4}, {6, 0, true}}, {0, 1}, {0, 0, 0}},
};

TEST(CaptureBacklogTest, PiecesAreKeptOrDroppedWholeAndTheDropsCounted) {
    for (const BacklogCase& c : kCases) {
        SCOPED_TRACE(c.name);
        kr::CaptureBacklog backlog;
        backlog.reserve(c.capacity);
        std::vector<uint8_t> out;
        std::vector<size_t> pushedSizes;
        for (const Step& step : c.steps) {
            if (step.push > 0) {
                const size_t number = pushedSizes.size();
                pushedSizes.push_back(step.push);
                const std::vector<uint8_t> piece = Piece(number, step.push);
                // A hole's silence is the piece's number too, so it reads back like the piece.
                backlog.push(step.hole ? nullptr : piece.data(), piece.size(), static_cast<uint8_t>(number));
            } else {
                std::vector<uint8_t> got(step.pop);
                got.resize(backlog.pop(got.data(), got.size()));
                out.insert(out.end(), got.begin(), got.end());
            }
        }
        std::vector<uint8_t> rest(c.capacity);
        rest.resize(backlog.pop(rest.data(), rest.size()));
        out.insert(out.end(), rest.begin(), rest.end());

        std::vector<uint8_t> expected;
        for (size_t number : c.keptPieces) {
            const std::vector<uint8_t> piece = Piece(number, pushedSizes[number]);
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(out, expected);
        EXPECT_EQ(backlog.loss().pieces, c.loss.pieces);
        EXPECT_EQ(backlog.loss().bytes, c.loss.bytes);
        EXPECT_EQ(backlog.loss().episodes, c.loss.episodes);
        EXPECT_TRUE(backlog.empty());
    }
}

TEST(CaptureBacklogTest, ClearingForgetsTheAudioButNotTheLosses) {
    kr::CaptureBacklog backlog;
    backlog.reserve(8);
    const std::vector<uint8_t> piece(6, 1);
    EXPECT_TRUE(backlog.push(piece.data(), piece.size(), 0));
    EXPECT_FALSE(backlog.push(piece.data(), piece.size(), 0));
    EXPECT_TRUE(backlog.dropping());
    backlog.clear();
    EXPECT_TRUE(backlog.empty());
    EXPECT_TRUE(backlog.push(piece.data(), piece.size(), 0));
    EXPECT_EQ(backlog.loss().pieces, 1u);
    EXPECT_EQ(backlog.loss().bytes, 6u);
}

} // namespace

// The merge of a WMA recording with its header file, byte for byte.
#include "AudioCheck.h"
#include "WmaHeaderMerge.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace krtest;
namespace fs = std::filesystem;

namespace {

// Checks MergeHeader on files of known bytes, comparing the merged copy with a result built in
// memory. The bytes follow from a seed, and header and recording get different seeds, so a byte
// taken from the wrong file shows up. Failing merges are checked for their return value and for
// leaving no merged copy.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // i * 7 alone would repeat every 256 bytes and hide a block copied to the wrong place; i / 251
    // breaks that rhythm. With seed 11, bytes 0, 1 and 251 are 11, 18 and 233.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

} // namespace

TEST(WmaHeaderMerge, ReplacesTheStartOfTheRecordingWithTheHeaderFile) {
    // The sizes include a header as long as the recording, a header of 16384 bytes, the longest
    // accepted, and one of a single byte.
    struct Case {
        size_t header;
        size_t recording;
    } cases[] = {{5000, 20000}, {5000, 5000}, {16384, 102400 * 3 + 17}, {1, 102400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + " / " + std::to_string(c.recording));
        TempFolder dir;
        const auto header = pattern(c.header, 11), recording = pattern(c.recording, 99);
        writeAll(dir / "h", header);
        writeAll(dir / "r", recording);
        ASSERT_TRUE(MergeHeader(dir / "h", dir / "r", dir / "m"));
        auto expected = header;
        // The merged file is as long as the recording: {1, 102400} gives one header byte, then
        // recording bytes 1 to 102399.
        expected.insert(expected.end(), recording.begin() + static_cast<std::ptrdiff_t>(c.header), recording.end());
        EXPECT_EQ(readAll(dir / "m"), expected);
        EXPECT_EQ(readAll(dir / "r"), recording) << "the recording itself is left alone";
    }
}

// An empty recording is the exception to the rule that a recording may not be shorter than its
// header.
TEST(WmaHeaderMerge, AnEmptyRecordingYieldsTheHeaderAlone) {
    TempFolder dir;
    writeAll(dir / "h", pattern(700, 1));
    writeAll(dir / "r", {});
    ASSERT_TRUE(MergeHeader(dir / "h", dir / "r", dir / "m"));
    EXPECT_EQ(readAll(dir / "m"), pattern(700, 1));
}

TEST(WmaHeaderMerge, FailsWithoutLeavingAMergedCopy) {
    TempFolder dir;
    writeAll(dir / "h", pattern(5000, 1));
    // One byte shorter than the header; the 16385 bytes below are likewise one more than the
    // limit.
    writeAll(dir / "short", pattern(4999, 2));
    writeAll(dir / "r", pattern(9000, 3));
    writeAll(dir / "empty", {});
    writeAll(dir / "huge", pattern(16385, 4));
    struct Case {
        const char* what;
        fs::path header, recording, merged;
    } cases[] = {
        {"no header file", dir / "none", dir / "r", dir / "m"},
        {"no recording", dir / "h", dir / "none", dir / "m"},
        {"recording shorter than its header", dir / "h", dir / "short", dir / "m"},
        {"empty header file", dir / "empty", dir / "r", dir / "m"},
        {"header longer than any header", dir / "huge", dir / "r", dir / "m"},
        {"merged copy cannot be written", dir / "h", dir / "r", dir / "no" / "m"},
    };
    for (const auto& c : cases) {
        writeAll(dir / "m", {'o', 'l', 'd'}); // a temporary file made beforehand, as the caller does
        EXPECT_FALSE(MergeHeader(c.header, c.recording, c.merged)) << c.what;
        EXPECT_FALSE(fs::exists(c.merged)) << c.what;
    }
}

#include "Fennor.h"

#include "TestSoundDevices.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The answer agrees with FFmpeg's own list of decoders ("A....D mp3  MP3 (MPEG audio layer 3)").
TEST(Fennor, FindsTheMP3DecoderExactlyWhenFFmpegListsOne) {
    const kr::test::CommandResult decoders = kr::test::Run({"ffmpeg", "-hide_banner", "-decoders"});
    ASSERT_EQ(decoders.status, 0) << "ffmpeg -decoders";
    const bool listed = std::regex_search(decoders.output, std::regex(R"(\n\s*A\S*\s+mp3\s)"));
    EXPECT_EQ(IsMP3CodecFound() != 0, listed);
    EXPECT_TRUE(listed) << "Debian's FFmpeg decodes MP3";
}

} // namespace

// An engine whose encoder libraries are missing: copied alone to a folder (no libBrekkon.so
// beside it) and with the system's LAME hidden (KR_NO_SYSTEM_LAME=1). Each case runs in a process
// of its own, since a library once loaded stays loaded.
#include "AudioCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace krtest;
namespace fs = std::filesystem;

namespace {

fs::path binDir() { return std::getenv("KR_BIN_DIR"); }

struct ProbeRun {
    std::string out;
    int status;
};

// Runs the probe on a copy of the engine in `folder`, asking to start the given sessions.
ProbeRun probeEngineIn(const TempFolder& folder, bool hideSystemLame, const std::vector<std::string>& starts) {
    fs::copy_file(binDir() / "libOstinEng.so", folder / "libOstinEng.so", fs::copy_options::overwrite_existing);
    fs::create_directories(folder / "rec");
    std::vector<std::string> args;
    if (hideSystemLame)
        args = {"env", "KR_NO_SYSTEM_LAME=1"};
    args.push_back((fs::path(std::getenv("KR_TEST_BIN_DIR")) / "engine_encoder_probe").string());
    args.push_back((folder / "libOstinEng.so").string());
    args.push_back((folder / "rec").string());
    args.insert(args.end(), starts.begin(), starts.end());
    const RunResult r = run(args);
    return {r.out, r.status};
}

bool has(const std::string& out, const std::string& line) {
    std::istringstream lines(out);
    std::string l;
    while (std::getline(lines, l))
        if (l == line)
            return true;
    return false;
}

} // namespace

TEST(EngineMissingEncoders, NeitherLibraryLeavesAnEmptyTable) {
    TempFolder folder;
    const ProbeRun r = probeEngineIn(folder, true, {"2:0", "1:0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "count 0")) << r.out;
    EXPECT_TRUE(has(r.out, "available-beyond 0")) << r.out;
    EXPECT_TRUE(has(r.out, "start 2 0 12")) << "MP3: " << r.out;
    EXPECT_TRUE(has(r.out, "start 1 0 12")) << "WMA: " << r.out;
    EXPECT_TRUE(fs::is_empty(folder / "rec")) << "a refused start creates no file";
}

TEST(EngineMissingEncoders, WithoutLameTheTableHoldsOnlyWma) {
    TempFolder folder;
    fs::copy_file(binDir() / "libBrekkon.so", folder / "libBrekkon.so");
    const ProbeRun r = probeEngineIn(folder, true, {"2:1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "count 1")) << r.out;
    EXPECT_TRUE(has(r.out, "entry 0 0 1 1 Windows Media Audio 2")) << r.out;
    EXPECT_TRUE(has(r.out, "start 2 1 12")) << "MP3 where the LAME entry would be: " << r.out;
}

TEST(EngineMissingEncoders, WithoutTheWmaLibraryTheTableHoldsOnlyLame) {
    TempFolder folder;
    const ProbeRun r = probeEngineIn(folder, false, {"1:1", "1:0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "count 1")) << r.out;
    EXPECT_TRUE(has(r.out, "entry 0 0 2 1 Lame Encoder")) << r.out;
    EXPECT_TRUE(has(r.out, "start 1 1 12")) << "WMA beyond the table: " << r.out;
    EXPECT_TRUE(has(r.out, "start 1 0 12")) << "WMA on the LAME entry: " << r.out;
}

// LAME dropped into the engine's folder is found there, also when the system has none.
TEST(EngineMissingEncoders, LameInTheEnginesFolderIsFound) {
    TempFolder folder;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
        if (fs::exists(fs::path(dir) / "libmp3lame.so.0")) {
            fs::copy_file(fs::canonical(fs::path(dir) / "libmp3lame.so.0"), folder / "libmp3lame.so.0");
            break;
        }
    ASSERT_TRUE(fs::exists(folder / "libmp3lame.so.0"));
    const ProbeRun r = probeEngineIn(folder, true, {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "entry 0 0 2 1 Lame Encoder")) << r.out;
}

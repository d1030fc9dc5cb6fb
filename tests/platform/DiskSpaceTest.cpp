#include "DiskSpace.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// What df, the peer tool, reports as available to the user, in bytes.
uint64_t dfAvailable(const std::string& path) {
    std::string cmd = "df --output=avail -B1 '" + path + "' | tail -n 1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 64> buf{};
    if (!p || !fgets(buf.data(), buf.size(), p.get()))
        return 0;
    return std::strtoull(buf.data(), nullptr, 10);
}

TEST(FreeBytesAvailable, AgreesWithDfOnExistingPaths) {
    const char* source = std::getenv("KR_SOURCE_DIR");
    for (const std::string& path : {std::string("/tmp"), std::string(source ? source : "/")}) {
        uint64_t ours = 0;
        ASSERT_TRUE(kr::FreeBytesAvailable(path.c_str(), &ours)) << path;
        const uint64_t df = dfAvailable(path);
        ASSERT_GT(df, 0u) << path;
        // Other programs write meanwhile; a few hundred MiB of drift is not a different answer.
        const uint64_t diff = ours > df ? ours - df : df - ours;
        EXPECT_LT(diff, 256ull << 20) << path << ": ours " << ours << ", df " << df;
    }
}

TEST(FreeBytesAvailable, MissingPathAnswersFalseAndZero) {
    uint64_t bytes = 12345;
    EXPECT_FALSE(kr::FreeBytesAvailable("/nonexistent/kr/folder", &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(kr::FreeBytesAvailable(nullptr, &bytes));
}

}  // namespace

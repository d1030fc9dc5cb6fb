// libMirvane.so as the program reaches it: loaded by file name from the program's folder, its
// ten entry points resolved by name, and nothing else of ours exported.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "MirvaneTestSupport.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// Serves both tests: one requires that each name resolves, the other that no further name is
// exported.
const char* const kEntryPoints[] = {
    "StartPlayBack",          "StopPlayBack",           "PausePlayBack",
    "ResumePlayBack",         "GetPlayBackPosition",    "GetFileInfo",
    "GetWaveFileInfo",        "ConvertWmaFileIntoWave", "GetPlaybackPositionRelativeToDuration",
    "GetPlaybackOutputLevels"};

std::string LibraryPath() {
    const char* bin = std::getenv("KR_BIN_DIR");
    // The path contains a slash even without KR_BIN_DIR, so dlopen takes exactly this file and
    // does not search the system's library folders.
    return std::string(bin != nullptr ? bin : ".") + "/libMirvane.so";
}

TEST(MirvaneLibrary, LoadsByFileNameAndResolvesTheTenEntryPoints) {
    // RTLD_NOW binds every function at once, so an unresolved one fails here and not at its first
    // call.
    void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kEntryPoints)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

TEST(MirvaneLibrary, ExportsOnlyItsEntryPoints) {
    std::string symbols;
    ASSERT_EQ(mirvane_test::RunProgram({"nm", "-D", "--defined-only", LibraryPath()}, &symbols), 0);
    std::set<std::string> exported;
    std::istringstream lines(symbols);
    // Each line of nm has three fields, address, type and name. --defined-only matters here, since
    // undefined symbols have no address and would shift the fields.
    for (std::string address, type, name; lines >> address >> type >> name;)
        if (type == "T" || type == "W" || type == "D" || type == "B")
            exported.insert(name);
    // Comparing whole sets catches a missing name as well as an extra one.
    EXPECT_EQ(exported, std::set<std::string>(std::begin(kEntryPoints), std::end(kEntryPoints)));
}

} // namespace

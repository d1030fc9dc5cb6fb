/*
 * Checks the device snapshot that kr::pulse::QueryDevices takes from a live PulseAudio test
 * server, and what it answers when no server listens. The fixture's tests change the server from
 * outside with pactl, run through a shell helper, and compare the next snapshot with the change.
 * Modules loaded by a test are unloaded in the same test, because the tests expect exact device
 * counts. The last two tests redirect PULSE_SERVER for the whole process and put it back before
 * they end.
 */
#include "PulseDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The trailing newline is cut so that a module number printed by pactl can be pasted into a later
// command. The exit status is dropped: a command that fails without printing gives an empty
// string.
std::string run(const std::string& cmd) {
    std::array<char, 256> buf{};
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    while (p && fgets(buf.data(), buf.size(), p.get()))
        out += buf.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class PulseDevicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under with-test-sound-server.sh";
    }
};

TEST_F(PulseDevicesTest, TestServerDevicesAreNumberedWithoutMonitors) {
    auto snap = kr::pulse::QueryDevices();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->inputs.size(), 1u);
    EXPECT_EQ(snap->inputs[0].name, "kr_mic");
    EXPECT_EQ(snap->inputs[0].description, "KR_Microphone");
    ASSERT_EQ(snap->outputs.size(), 1u);
    EXPECT_EQ(snap->outputs[0].name, "kr_speakers");
    EXPECT_EQ(snap->outputs[0].monitorSource, "kr_speakers.monitor");
    EXPECT_EQ(snap->defaultInputIndex(), 0);
    EXPECT_EQ(snap->defaultOutputIndex(), 0);
    // Index -1 is answered with kr_mic, the default and sole input, while 1, one past the end,
    // gives null.
    ASSERT_NE(snap->input(-1), nullptr);
    EXPECT_EQ(snap->input(-1)->name, "kr_mic");
    EXPECT_EQ(snap->input(1), nullptr);
    ASSERT_NE(snap->pairedOutput(snap->inputs[0]), nullptr);
    EXPECT_EQ(snap->pairedOutput(snap->inputs[0])->name, "kr_speakers");
}

TEST_F(PulseDevicesTest, LoadedDevicesFollowServerIndexOrder) {
    std::string sinkModule = run("pactl load-module module-null-sink sink_name=kr_extra_out");
    std::string srcModule =
        run("pactl load-module module-remap-source source_name=kr_extra_in master=kr_extra_out.monitor");
    ASSERT_FALSE(sinkModule.empty());
    ASSERT_FALSE(srcModule.empty());
    run("pactl set-default-source kr_extra_in");

    auto snap = kr::pulse::QueryDevices();
    // Undone before the checks: a failing ASSERT returns at once and would leave the extra devices
    // to the next test. The source is unloaded before the sink because its master is that sink's
    // monitor.
    run("pactl set-default-source kr_mic");
    run("pactl unload-module " + srcModule);
    run("pactl unload-module " + sinkModule);

    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->inputs.size(), 2u);
    EXPECT_EQ(snap->inputs[1].name, "kr_extra_in");
    EXPECT_LT(snap->inputs[0].index, snap->inputs[1].index);
    ASSERT_EQ(snap->outputs.size(), 2u);
    EXPECT_EQ(snap->outputs[1].name, "kr_extra_out");
    EXPECT_EQ(snap->defaultInputIndex(), 1);
}

// The device-list connections the server has now (pactl's own is not one of them).
int deviceListClients() {
    // With no match grep -c prints 0, and empty output also becomes 0 here.
    return std::atoi(
        run("pactl list clients | grep -c 'application.name = \"Kelvra Record device list\"'").c_str());
}

TEST_F(PulseDevicesTest, LookupsInAScopeShareOneConnectionWhichSeesChanges) {
    EXPECT_EQ(deviceListClients(), 0);
    {
        const kr::pulse::DeviceQueryScope scope;
        auto before = kr::pulse::QueryDevices();
        ASSERT_TRUE(before);
        EXPECT_EQ(deviceListClients(), 1);
        const std::string module = run("pactl load-module module-null-sink sink_name=kr_scope_extra");
        {
            const kr::pulse::DeviceQueryScope inner; // nested: still the outer one's connection
            auto after = kr::pulse::QueryDevices();
            ASSERT_TRUE(after);
            EXPECT_EQ(after->outputs.size(), before->outputs.size() + 1); // asked anew, not remembered
        }
        // The end of the nested scope must not close the connection the outer one still uses.
        EXPECT_TRUE(kr::pulse::QueryDevices());
        EXPECT_EQ(deviceListClients(), 1);
        run("pactl unload-module " + module);
    }
    EXPECT_EQ(deviceListClients(), 0);
}

TEST(PulseDevicesNoServer, AnswersNothingQuicklyWhenNoServerListens) {
    // Copied into a string because setenv may invalidate the pointer getenv returned. Empty stands
    // for unset when the variable is put back.
    std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/kr-no-server", 1);
    auto snap = kr::pulse::QueryDevices(1000);
    if (saved.empty())
        unsetenv("PULSE_SERVER");
    else
        setenv("PULSE_SERVER", saved.c_str(), 1);
    EXPECT_FALSE(snap);
}

// Once a lookup of a scope found no server, the scope's later lookups fail at once.
TEST(PulseDevicesNoServer, AScopeGivesUpAfterItsFirstFailedLookup) {
    std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/kr-no-server", 1);
    {
        const kr::pulse::DeviceQueryScope scope;
        EXPECT_FALSE(kr::pulse::QueryDevices(1000));
        if (saved.empty())
            unsetenv("PULSE_SERVER");
        else
            setenv("PULSE_SERVER", saved.c_str(), 1);
        EXPECT_FALSE(kr::pulse::QueryDevices(1000)); // a server may listen now, but not for this scope
    }
    if (!saved.empty()) {
        // Outside the scope a lookup connects afresh, so the remembered failure belonged to the
        // scope, not to the process.
        EXPECT_TRUE(kr::pulse::QueryDevices(1000));
    }
}

} // namespace

// The device lists against the test sound server, with two inputs and two outputs loaded by the suite.
#include "Sutrel.h"

#include "TestSoundDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kr::test::LoadedDevices;

// A long description is cut before the character that would cross the 255-byte limit.
std::string AsListed(const std::string& description) {
    // The first 254 bytes fit; the next character needs more than the single byte left up to 255,
    // so it is dropped whole instead of being split.
    return description == LoadedDevices::kIn2Description ? description.substr(0, 254) : description;
}

// The devices are loaded once and shared by the tests of the suite through a static pointer. With
// no server named in the environment nothing is loaded, and the assertion in SetUp then fails each
// test before its body runs.
class SutrelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("PULSE_SERVER"))
            devices_ = std::make_unique<LoadedDevices>();
    }
    static void TearDownTestSuite() { devices_.reset(); }
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-test-sound-server.sh";
    }
    static std::unique_ptr<LoadedDevices> devices_;
};

std::unique_ptr<LoadedDevices> SutrelTest::devices_;

// Takes pactl's lists as the reference: position i in them must be device index i in the library.
// The counts are asserted first because the loops below use the list sizes as device indexes.
TEST_F(SutrelTest, CountsNamesAndDefaultsMatchPactl) {
    const auto inputs = kr::test::PactlInputs();
    const auto outputs = kr::test::PactlSinks();
    ASSERT_EQ(sutrel::GetNumberOfInputDevices(), static_cast<int32_t>(inputs.size()));
    ASSERT_EQ(sutrel::GetNumberOfOutputDevices(), static_cast<int32_t>(outputs.size()));
    ASSERT_EQ(inputs.size(), 3u) << "kr_mic and the two loaded inputs";
    ASSERT_EQ(outputs.size(), 3u) << "kr_speakers and the two loaded outputs";

    char name[sutrel::kDescriptionBytes];
    for (size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_EQ(sutrel::GetInputDeviceDescription(static_cast<int32_t>(i), name), sutrel::kSutrelOk);
        EXPECT_EQ(name, AsListed(inputs[i].description)) << "input " << i;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        ASSERT_EQ(sutrel::GetOutputDeviceDescription(static_cast<int32_t>(i), name), sutrel::kSutrelOk);
        EXPECT_EQ(name, outputs[i].description) << "output " << i;
    }

    // The preferred devices are pactl's defaults, and -1 describes them.
    for (const char* source : {LoadedDevices::kIn1, LoadedDevices::kIn2}) {
        // The default is set and then read back through pactl, so the expected index comes from
        // what the server reports and not from the name requested.
        kr::test::Pactl({"set-default-source", source});
        const int expected = kr::test::PositionOf(inputs, kr::test::Pactl({"get-default-source"}));
        // Neither a real index nor the -1 that stands for the preferred device, so a call that
        // leaves it unwritten cannot match the expected position.
        int32_t preferred = -7;
        ASSERT_EQ(sutrel::GetPreferredInputDeviceIndex(&preferred), sutrel::kSutrelOk);
        EXPECT_EQ(preferred, expected) << source;
        ASSERT_EQ(sutrel::GetInputDeviceDescription(-1, name), sutrel::kSutrelOk);
        EXPECT_EQ(name, AsListed(inputs[static_cast<size_t>(expected)].description));
    }
    // The loop ends on the second input, so the first is made the default again. The output loop
    // needs no such step because it visits kOut1 last.
    kr::test::Pactl({"set-default-source", LoadedDevices::kIn1});
    for (const char* sink : {LoadedDevices::kOut2, LoadedDevices::kOut1}) {
        kr::test::Pactl({"set-default-sink", sink});
        const int expected = kr::test::PositionOf(outputs, kr::test::Pactl({"get-default-sink"}));
        int32_t preferred = -7;
        ASSERT_EQ(sutrel::GetPreferredOutputDeviceIndex(&preferred), sutrel::kSutrelOk);
        EXPECT_EQ(preferred, expected) << sink;
        ASSERT_EQ(sutrel::GetOutputDeviceDescription(-1, name), sutrel::kSutrelOk);
        EXPECT_EQ(name, outputs[static_cast<size_t>(expected)].description);
    }
}

TEST_F(SutrelTest, SelectionChecksTheDeviceAndLeavesTheServerDefaultsAlone) {
    const std::string defaultSource = kr::test::Pactl({"get-default-source"});
    const std::string defaultSink = kr::test::Pactl({"get-default-sink"});
    const int32_t inputs = sutrel::GetNumberOfInputDevices();
    const int32_t outputs = sutrel::GetNumberOfOutputDevices();
    // With at least two devices, index 0 and the last index are different cases below.
    ASSERT_GT(inputs, 1);
    ASSERT_GT(outputs, 1);

    struct Case {
        int32_t device;
        int32_t expected;
    };
    // With three inputs, 0, 2 and -1 are accepted, while 3 (one past the end) and -2 are refused.
    for (const Case& c :
         {Case{0, 0}, Case{inputs - 1, 0}, Case{-1, 0}, Case{inputs, sutrel::kSutrelBadInputDevice},
          Case{-2, sutrel::kSutrelBadInputDevice}})
        EXPECT_EQ(sutrel::SelectInputDevice(c.device), c.expected) << "input " << c.device;
    for (const Case& c :
         {Case{0, 0}, Case{outputs - 1, 0}, Case{-1, 0}, Case{outputs, sutrel::kSutrelBadOutputDevice},
          Case{-2, sutrel::kSutrelBadOutputDevice}})
        EXPECT_EQ(sutrel::SelectOutputDevice(c.device), c.expected) << "output " << c.device;
    // Compared with the names recorded before the selections: choosing a device must not change
    // the default that other programs on the server use.
    EXPECT_EQ(kr::test::Pactl({"get-default-source"}), defaultSource);
    EXPECT_EQ(kr::test::Pactl({"get-default-sink"}), defaultSink);

    // A description that cannot be given leaves the buffer empty, so "Unknown Device" can replace it.
    char name[sutrel::kDescriptionBytes] = "stale";
    // The count itself is the first index out of range. The buffer starts with old text to show
    // that the failing call clears it.
    EXPECT_EQ(sutrel::GetInputDeviceDescription(inputs, name), sutrel::kSutrelBadInputDevice);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(sutrel::GetOutputDeviceDescription(outputs, name), sutrel::kSutrelBadOutputDevice);
    EXPECT_EQ(sutrel::GetInputDeviceDescription(0, nullptr), sutrel::kSutrelInputDescriptionFailed);
    EXPECT_EQ(sutrel::GetPreferredOutputDeviceIndex(nullptr), sutrel::kSutrelNoPreferredOutput);
}

// Stands outside the fixture, so it runs with or without a test server.
TEST(SutrelWithoutServer, EveryCallAnswersItsCode) {
    std::optional<std::string> saved;
    // Copied into a string, since the pointer from getenv may stop being valid once setenv changes
    // the variable.
    if (const char* s = std::getenv("PULSE_SERVER"))
        saved = s;
    setenv("PULSE_SERVER", "unix:/nonexistent/kr-no-sound-server", 1);

    char name[sutrel::kDescriptionBytes] = "stale";
    int32_t index = 42;
    EXPECT_EQ(sutrel::GetNumberOfInputDevices(), 0);
    EXPECT_EQ(sutrel::GetNumberOfOutputDevices(), 0);
    EXPECT_EQ(sutrel::GetInputDeviceDescription(0, name), sutrel::kSutrelInputDescriptionFailed);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(sutrel::GetOutputDeviceDescription(-1, name), sutrel::kSutrelOutputDescriptionFailed);
    // Without a server even -1 is refused, though it is accepted when one is running.
    EXPECT_EQ(sutrel::SelectInputDevice(-1), sutrel::kSutrelBadInputDevice);
    EXPECT_EQ(sutrel::SelectOutputDevice(0), sutrel::kSutrelBadOutputDevice);
    EXPECT_EQ(sutrel::GetPreferredInputDeviceIndex(&index), sutrel::kSutrelNoPreferredInput);
    EXPECT_EQ(sutrel::GetPreferredOutputDeviceIndex(&index), sutrel::kSutrelNoPreferredOutput);
    // Both failed calls must leave the caller's index as it was.
    EXPECT_EQ(index, 42);

    // A variable that was not set before is removed again and not left empty, so later tests see
    // the same environment.
    if (saved)
        setenv("PULSE_SERVER", saved->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace

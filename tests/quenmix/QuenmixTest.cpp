// The mixer against the test sound server, with two inputs and two outputs loaded by the suite.
#include "Quenmix.h"

#include "PulseDevices.h"
#include "RecordRoute.h"
#include "TestSoundDevices.h"
#include "WaveIn.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kr::test::LoadedDevices;
using Notification = std::pair<int32_t, int32_t>;

// A plain receiver in place of the main window.
class Receiver : public quenmix::MixerCallbackTarget {
  public:
    // Keeps notifications in order of arrival. The lock is needed because the test thread reads
    // the list while the watcher may be adding to it.
    void postMixerNotification(int32_t message, int32_t argument) override {
        std::lock_guard lock(mutex_);
        received_.emplace_back(message, argument);
        arrived_.notify_all();
    }
    // Waits until `message` arrived (true) or `timeout` passed.
    bool waitFor(int32_t message, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first sleep, so a message that arrived earlier counts
        // too. Call `clear()` before the next change, or an old message satisfies the wait.
        return arrived_.wait_for(lock, timeout, [&] {
            for (const Notification& n : received_)
                if (n.first == message)
                    return true;
            return false;
        });
    }
    // Returns a copy made under the lock, so a test can compare it while further notifications
    // arrive.
    std::vector<Notification> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Notification> received_;
};

// The watcher running with a receiver for the length of a test.
class Watching {
  public:
    // The target is set before the thread starts, so an early change already has somewhere to go.
    // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
    Watching() {
        quenmix::SetVMMixCallbackWindow(&receiver);
        EXPECT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    }
    // The thread is stopped first and the target cleared next. Both happen before the `receiver`
    // member is destroyed, which follows this body.
    ~Watching() {
        quenmix::StopVMMixCallbackThread();
        quenmix::SetVMMixCallbackWindow(nullptr);
    }
    Receiver receiver;
};

// The tests use a device's position in the server's listing as the mixer's device number, so it is
// looked up by name and not fixed; loading or unloading other devices can shift it.
int InputPosition(const char* name) {
    return kr::test::PositionOf(kr::test::PactlInputs(), name);
}
int OutputPosition(const char* name) {
    return kr::test::PositionOf(kr::test::PactlSinks(), name);
}

// Asks about the currently selected input device, so the same index can give another name after
// `SelectInputDevice`.
std::string SourceName(int32_t index) {
    char name[quenmix::kSourceNameBytes];
    EXPECT_EQ(quenmix::GetInputSourceDescription(index, name), quenmix::kQuenmixOk);
    return name;
}

// What the engine's capture layer would record for the input device now.
std::string EngineCaptureSource(int device) {
    // Goes through the capture layer and not the mixer's own query, so it shows whether a choice
    // made in the mixer reaches recording. A failed device query gives an empty string, which
    // matches no expected source.
    auto devices = kr::pulse::QueryDevices();
    return devices ? kr::pulse::CaptureSourceName(*devices, device) : std::string();
}

// The extra devices are loaded once and shared by the suite, while the mixer's selection and the
// volumes outlive a single test. `SetUp` therefore brings both back to a known state: first input,
// first output, record source 0.
class QuenmixTest : public ::testing::Test {
  protected:
    // Without PULSE_SERVER nothing is loaded, so a run outside the test script does not add
    // devices to the user's own sound server; `SetUp` then fails each test.
    static void SetUpTestSuite() {
        if (std::getenv("PULSE_SERVER"))
            devices_ = std::make_unique<LoadedDevices>();
    }
    // Releases the devices when the suite ends instead of leaving it to static destruction at
    // process exit.
    static void TearDownTestSuite() { devices_.reset(); }

    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-test-sound-server.sh";
        // Looked up again for each test, since positions can move when a test loads modules of its
        // own. The checks below stop the test before a missing device's number is used.
        in1_ = InputPosition(LoadedDevices::kIn1);
        in2_ = InputPosition(LoadedDevices::kIn2);
        out1_ = OutputPosition(LoadedDevices::kOut1);
        out2_ = OutputPosition(LoadedDevices::kOut2);
        ASSERT_GE(in1_, 0);
        ASSERT_GE(in2_, 0);
        ASSERT_GE(out1_, 0);
        ASSERT_GE(out2_, 0);
        // Volumes left by an earlier test would make the tone too faint to hear.
        for (const char* sink : {LoadedDevices::kOut1, LoadedDevices::kOut2})
            kr::test::Pactl({"set-sink-volume", sink, "100%"});
        for (const char* source : {LoadedDevices::kIn1, LoadedDevices::kIn2})
            kr::test::Pactl({"set-source-volume", source, "100%"});
        // The device has to be chosen before the record source, because source 0 refers to the
        // device selected at that moment.
        ASSERT_EQ(quenmix::SelectInputDevice(in1_), quenmix::kQuenmixOk);
        ASSERT_EQ(quenmix::SelectOutputDevice(out1_), quenmix::kQuenmixOk);
        ASSERT_EQ(quenmix::SelectInputSource(0), quenmix::kQuenmixOk);
    }

    static std::unique_ptr<LoadedDevices> devices_;
    int in1_ = -1, in2_ = -1, out1_ = -1, out2_ = -1;
};

std::unique_ptr<LoadedDevices> QuenmixTest::devices_;

TEST_F(QuenmixTest, DeviceCountsAndSelectionFollowTheServer) {
    const auto inputs = kr::test::PactlInputs();
    const auto sinks = kr::test::PactlSinks();
    EXPECT_EQ(quenmix::GetNumberOfInputDevices(), static_cast<int32_t>(inputs.size()));
    EXPECT_EQ(quenmix::GetNumberOfOutputDevices(), static_cast<int32_t>(sinks.size()));

    struct Case {
        int32_t device;
        int32_t expected;
    };
    const int32_t nIn = static_cast<int32_t>(inputs.size()), nOut = static_cast<int32_t>(sinks.size());
    // Accepted numbers run from 0 to the count less one, plus -1 for the default. With four
    // inputs, 3 is the last accepted, while 4 and -2 are refused.
    for (const Case& c :
         {Case{0, 0}, Case{nIn - 1, 0}, Case{-1, 0}, Case{nIn, quenmix::kQuenmixBadInputDevice},
          Case{-2, quenmix::kQuenmixBadInputDevice}})
        EXPECT_EQ(quenmix::SelectInputDevice(c.device), c.expected) << "input " << c.device;
    for (const Case& c :
         {Case{0, 0}, Case{nOut - 1, 0}, Case{-1, 0}, Case{nOut, quenmix::kQuenmixBadOutputDevice},
          Case{-2, quenmix::kQuenmixBadOutputDevice}})
        EXPECT_EQ(quenmix::SelectOutputDevice(c.device), c.expected) << "output " << c.device;

    // -1 is the server's default input, kr_q_in1 while the suite runs; its first source is itself.
    ASSERT_EQ(quenmix::SelectInputDevice(-1), quenmix::kQuenmixOk);
    // The name is compared with the description at `in1_`, which proves that -1 led to the default
    // device and not to whatever the loop selected last.
    EXPECT_EQ(SourceName(0), inputs[static_cast<size_t>(in1_)].description);
    ASSERT_EQ(quenmix::SelectInputDevice(in2_), quenmix::kQuenmixOk);
    // Compares just the first 16 bytes, because this device's description is longer than a source
    // name may be and comes back cut.
    EXPECT_EQ(SourceName(0).substr(0, 16), inputs[static_cast<size_t>(in2_)].description.substr(0, 16));
}

TEST_F(QuenmixTest, ADeviceWithoutPortsOffersItselfThenStereoMix) {
    // Starts at -1, so a count that was not written cannot pass for a real one.
    int32_t count = -1;
    ASSERT_EQ(quenmix::GetNumberOfInputSources(&count), quenmix::kQuenmixOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(SourceName(0), "KR Test Input 1");
    EXPECT_EQ(SourceName(1), "Stereo Mix");
    EXPECT_TRUE(quenmix::IsCurrentInputSourceSelected(0));
    EXPECT_FALSE(quenmix::IsCurrentInputSourceSelected(1));
    // -5 is not a source index, so the check below shows that the call wrote its answer. Without
    // ports the microphone is the device itself, at index 0.
    int32_t microphone = -5;
    ASSERT_EQ(quenmix::GetMicrophoneSourceIndex(&microphone), quenmix::kQuenmixOk);
    EXPECT_EQ(microphone, 0);

    char name[quenmix::kSourceNameBytes] = "untouched";
    // With two sources the valid indexes are 0 and 1, so 2 and -1 lie just outside on either side.
    EXPECT_EQ(quenmix::GetInputSourceDescription(2, name), quenmix::kQuenmixNoSuchRecordSource);
    EXPECT_EQ(quenmix::GetInputSourceDescription(-1, name), quenmix::kQuenmixNoSuchRecordSource);
    EXPECT_EQ(quenmix::SelectInputSource(2), quenmix::kQuenmixNoSuchRecordSource);

    // A name longer than 64 bytes is cut before the three-byte character that would not fit.
    ASSERT_EQ(quenmix::SelectInputDevice(in2_), quenmix::kQuenmixOk);
    // 62 bytes are kept because the next character would take bytes 62 to 64, counted from 0, and
    // so pass a 64-byte limit. Cutting inside it would leave invalid UTF-8.
    EXPECT_EQ(SourceName(0), LoadedDevices::kIn2Description.substr(0, 62));
}

// Any device's record sources can be named without selecting it (the schedule details window
// names the source of an item that records from another device).
TEST_F(QuenmixTest, AnotherDevicesSourcesAreNamedWithoutSelectingIt) {
    // The count doubles as the first device number that does not exist, as the table below uses
    // it.
    const int32_t inputs = quenmix::GetNumberOfInputDevices();
    char name[quenmix::kSourceNameBytes];
    struct Case {
        int32_t device, index, result;
        std::string name;
    };
    // The failing rows cover a bad source on a good device and a bad device, which have different
    // codes. Each of them also expects an empty name.
    for (const Case& c : {Case{in2_, 0, quenmix::kQuenmixOk, LoadedDevices::kIn2Description.substr(0, 62)},
                          Case{in2_, 1, quenmix::kQuenmixOk, "Stereo Mix"},
                          Case{in1_, 0, quenmix::kQuenmixOk, "KR Test Input 1"},
                          Case{in2_, 2, quenmix::kQuenmixNoSuchRecordSource, ""},
                          Case{in2_, -1, quenmix::kQuenmixNoSuchRecordSource, ""},
                          Case{inputs, 0, quenmix::kQuenmixBadInputDevice, ""},
                          Case{-2, 0, quenmix::kQuenmixBadInputDevice, ""}}) {
        // Refilled before each call, so an empty name after a failure proves that the call cleared
        // the buffer; text left from the previous row cannot hide a missing write.
        std::strcpy(name, "untouched");
        EXPECT_EQ(quenmix::GetDeviceSourceDescription(c.device, c.index, name), c.result)
            << c.device << "/" << c.index;
        EXPECT_EQ(std::string(name), c.name) << c.device << "/" << c.index;
    }
    EXPECT_EQ(quenmix::GetDeviceSourceDescription(in1_, 0, nullptr), quenmix::kQuenmixBadArgument);
    // The selected device is still the first one.
    EXPECT_EQ(SourceName(0), "KR Test Input 1");
}

TEST_F(QuenmixTest, SelectingARecordSourceChangesWhatTheEngineCaptureHears) {
    // The tone goes into the first output. Its monitor hears it while the first input stays
    // silent, so the recorded level tells which of the two is really being captured.
    kr::test::TonePlayer tone(LoadedDevices::kOut1);
    struct Case {
        int32_t source;
        std::string capturedSource;
        bool hearsTone;
    };
    // PulseAudio names a sink's monitor after the sink with `.monitor` added. Stereo Mix is
    // expected to be the monitor of the selected output, which `SetUp` made the first one.
    const std::string mix = std::string(LoadedDevices::kOut1) + ".monitor";
    // The order 1, 0, 1 starts with a change from the source `SetUp` chose and then switches both
    // ways, so a choice that sticks after the first switch is caught.
    for (const Case& c : {Case{1, mix, true}, Case{0, LoadedDevices::kIn1, false}, Case{1, mix, true}}) {
        ASSERT_EQ(quenmix::SelectInputSource(c.source), quenmix::kQuenmixOk);
        EXPECT_TRUE(quenmix::IsCurrentInputSourceSelected(c.source));
        EXPECT_EQ(EngineCaptureSource(in1_), c.capturedSource);
        // The wave-in layer opens input device 1 by its number, as the engine does.
        kr::test::WaveInCapture capture(static_cast<uint32_t>(in1_));
        ASSERT_EQ(capture.openResult(), kr::MMSYSERR_NOERROR);
        const double level = capture.levelAfter(600ms);
        // A negative level means that no audio came. It is checked by itself because it would also
        // be below the silence limit and pass as a silent source.
        EXPECT_GE(level, 0) << "no audio arrived";
        if (c.hearsTone) {
            EXPECT_GT(level, kr::test::kHearsToneLevel) << "source " << c.source;
        } else {
            EXPECT_LT(level, kr::test::kSilenceLevel) << "source " << c.source;
        }
    }

    // A device on which no record source was chosen records itself.
    char name[quenmix::kServerSourceNameBytes];
    // The mixer has no choice to report for the second input and says so with a code; the capture
    // layer then falls back to the device's own name. Number 100 lies beyond the device list.
    EXPECT_EQ(QuenmixCaptureSourceName(in2_, name), quenmix::kQuenmixNoInputSelected);
    EXPECT_EQ(EngineCaptureSource(in2_), LoadedDevices::kIn2);
    EXPECT_EQ(QuenmixCaptureSourceName(100, name), quenmix::kQuenmixBadInputDevice);
}

TEST_F(QuenmixTest, ARunningEngineCaptureFollowsTheSelectedRecordSource) {
    kr::test::TonePlayer tone(LoadedDevices::kOut1);
    // Opened once and kept open through both switches, so a changed level means that the running
    // stream was moved and not that a new one started elsewhere.
    kr::test::WaveInCapture capture(static_cast<uint32_t>(in1_));
    ASSERT_EQ(capture.openResult(), kr::MMSYSERR_NOERROR);
    EXPECT_LT(capture.levelAfter(600ms), kr::test::kSilenceLevel);

    ASSERT_EQ(quenmix::SelectInputSource(1), quenmix::kQuenmixOk);
    EXPECT_GT(capture.levelAfter(600ms), kr::test::kHearsToneLevel);

    ASSERT_EQ(quenmix::SelectInputSource(0), quenmix::kQuenmixOk);
    // Kept in a variable because two checks need the same measurement: audio must still arrive
    // after the move back, and it must be silent.
    const double back = capture.levelAfter(600ms);
    EXPECT_GE(back, 0);
    EXPECT_LT(back, kr::test::kSilenceLevel);
}

TEST_F(QuenmixTest, AnOutsideVolumeChangeRaisesExactlyTheMatchingNotification) {
    Watching watching;
    struct Case {
        const char* command;
        const char* device;
        std::vector<Notification> expected;
    };
    // The selected devices are the first input and output, from `SetUp`. A volume change there is
    // expected once, with argument 0; the same commands on the second pair must raise nothing.
    const std::vector<Case> cases{
        {"set-sink-volume", LoadedDevices::kOut1, {{quenmix::kOutputVolumeChanged, 0}}},
        {"set-source-volume", LoadedDevices::kIn1, {{quenmix::kInputVolumeChanged, 0}}},
        // Devices the mixer has not selected are none of its business.
        {"set-sink-volume", LoadedDevices::kOut2, {}},
        {"set-source-volume", LoadedDevices::kIn2, {}},
    };
    // The volumes become 40, 50, 60 and 70 %. Each differs from the 100 % that `SetUp` set, so
    // every command is a real change.
    int percent = 30;
    for (const Case& c : cases) {
        // Empties the list before the command, so that `waitFor` and the final comparison see this
        // case alone.
        watching.receiver.clear();
        percent += 10;
        kr::test::Pactl({c.command, c.device, std::to_string(percent) + "%"});
        if (!c.expected.empty()) {
            EXPECT_TRUE(watching.receiver.waitFor(c.expected.front().first, 1000ms))
                << c.command << " " << c.device;
        }
        std::this_thread::sleep_for(400ms); // room for a wrong or doubled notification to show up
        // Compares the whole list, so a second or unrelated notification fails as well as a
        // missing one. For the empty cases the sleep above is the whole wait.
        EXPECT_EQ(watching.receiver.received(), c.expected) << c.command << " " << c.device;
    }
}

TEST_F(QuenmixTest, AnOutsideRecordSourceChangeRaisesTheNewIndex) {
    kr::test::TonePlayer tone(LoadedDevices::kOut1);
    // The test's own stream stands in for the engine's and opens on the source the engine would
    // use, at this point the first input itself.
    kr::test::TestCapture capture(EngineCaptureSource(in1_));
    // Must hold before going on, because the move commands below need the stream's index on the
    // server.
    ASSERT_TRUE(capture.connected());
    Watching watching;
    std::this_thread::sleep_for(300ms); // the watcher learns the running capture

    // Another program (a volume control's "Recording" page) moves the capture onto the monitor.
    kr::test::Pactl({"move-source-output", std::to_string(capture.index()),
                     std::string(LoadedDevices::kOut1) + ".monitor"});
    ASSERT_TRUE(watching.receiver.waitFor(quenmix::kRecordSourceChanged, 1000ms));
    // The argument is the new source's index in the mixer's list: the monitor is Stereo Mix,
    // number 1, and the device itself is 0.
    EXPECT_EQ(watching.receiver.received(), (std::vector<Notification>{{quenmix::kRecordSourceChanged, 1}}));
    // The outside move must also update the mixer's own choice and the source the capture layer
    // reports, so that a recording opened later uses the monitor too.
    EXPECT_TRUE(quenmix::IsCurrentInputSourceSelected(1));
    EXPECT_EQ(EngineCaptureSource(in1_), std::string(LoadedDevices::kOut1) + ".monitor");
    EXPECT_GT(capture.levelAfter(400ms), kr::test::kHearsToneLevel);

    // Without this the next wait would return at once on the notification from the first move.
    watching.receiver.clear();
    kr::test::Pactl({"move-source-output", std::to_string(capture.index()), LoadedDevices::kIn1});
    ASSERT_TRUE(watching.receiver.waitFor(quenmix::kRecordSourceChanged, 1000ms));
    EXPECT_EQ(watching.receiver.received(), (std::vector<Notification>{{quenmix::kRecordSourceChanged, 0}}));
    EXPECT_TRUE(quenmix::IsCurrentInputSourceSelected(0));
}

TEST_F(QuenmixTest, ChangesMadeThroughTheMixerAreNotReportedBack) {
    Watching watching;
    // Half volume differs from the 100 % of `SetUp`, and source 1 differs from the selected 0, so
    // these calls change something that the watcher could wrongly report.
    const uint32_t half = 32768;
    EXPECT_EQ(quenmix::SetCurrentInputVolSetting(1, &half), quenmix::kQuenmixOk);
    EXPECT_EQ(quenmix::SetCurrentOutputVolSetting(1, &half), quenmix::kQuenmixOk);
    EXPECT_EQ(quenmix::SelectInputSource(1), quenmix::kQuenmixOk);
    EXPECT_EQ(quenmix::SelectInputSource(0), quenmix::kQuenmixOk);
    // Nothing can be waited for when nothing should come, so the test allows 700 ms for a wrong
    // notification to arrive.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(watching.receiver.received(), std::vector<Notification>{});
}

TEST_F(QuenmixTest, NothingIsRaisedOnceTheWatcherIsStoppedOrTheTargetCleared) {
    Receiver receiver;
    quenmix::SetVMMixCallbackWindow(&receiver);
    ASSERT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    // A change that must be reported comes first; the silence checked later means something only
    // if this watcher delivered before.
    kr::test::Pactl({"set-sink-volume", LoadedDevices::kOut1, "45%"});
    ASSERT_TRUE(receiver.waitFor(quenmix::kOutputVolumeChanged, 1000ms))
        << "the watcher does not work at all";

    quenmix::StopVMMixCallbackThread();
    // Cleared after the stop and not before it, so a late notification from the first change
    // cannot remain in the list.
    receiver.clear();
    kr::test::Pactl({"set-sink-volume", LoadedDevices::kOut1, "55%"});
    kr::test::Pactl({"set-source-volume", LoadedDevices::kIn1, "55%"});
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(receiver.received(), std::vector<Notification>{});

    // The second half runs the watcher again but takes its target away. The volume goes to 65 %,
    // another real change, and the running watcher must have nowhere to deliver it.
    ASSERT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    quenmix::SetVMMixCallbackWindow(nullptr);
    kr::test::Pactl({"set-sink-volume", LoadedDevices::kOut1, "65%"});
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(receiver.received(), std::vector<Notification>{});
    // This test manages the watcher by hand, so it has to stop it itself. The target is already
    // null, so no pointer to the local `receiver` remains.
    quenmix::StopVMMixCallbackThread();
}

TEST_F(QuenmixTest, StartingTheWatcherTwiceLeavesOneWatcher) {
    // The thread count before the first start is the baseline: one more after the first start,
    // still one more after the second, and none once stopped.
    const size_t before = kr::test::ThreadCount();
    Receiver receiver;
    quenmix::SetVMMixCallbackWindow(&receiver);
    ASSERT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    EXPECT_EQ(kr::test::ThreadCount(), before + 1);
    ASSERT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    EXPECT_EQ(kr::test::ThreadCount(), before + 1);

    // One watcher: one notification per change.
    kr::test::Pactl({"set-sink-volume", LoadedDevices::kOut1, "35%"});
    ASSERT_TRUE(receiver.waitFor(quenmix::kOutputVolumeChanged, 1000ms));
    std::this_thread::sleep_for(400ms);
    // With two watchers the single change would arrive twice; the sleep above leaves time for the
    // second copy.
    EXPECT_EQ(receiver.received(), (std::vector<Notification>{{quenmix::kOutputVolumeChanged, 0}}));

    // One stop must undo both starts, because the second start succeeded without adding a thread.
    quenmix::StopVMMixCallbackThread();
    quenmix::SetVMMixCallbackWindow(nullptr);
    EXPECT_EQ(kr::test::ThreadCount(), before);
}

TEST_F(QuenmixTest, VolumesRoundTripWithinOneStepAndReportTheirBounds) {
    // The minimum starts at 7, so the 0 expected below has to be written by the call.
    uint32_t minimum = 7, maximum = 0;
    ASSERT_EQ(quenmix::GetInputVolumeBounds(&minimum, &maximum), quenmix::kQuenmixOk);
    EXPECT_EQ(minimum, 0u);
    EXPECT_EQ(maximum, quenmix::kVolumeMaximum);
    maximum = 0;
    // The minimum may be null when the caller wants the maximum alone.
    ASSERT_EQ(quenmix::GetOutputVolumeBounds(nullptr, &maximum), quenmix::kQuenmixOk);
    EXPECT_EQ(maximum, quenmix::kVolumeMaximum);

    // Function pointers let the input and output pairs go through the same checks; `name` tells
    // the two apart in a failure message.
    struct Line {
        const char* name;
        int32_t (*set)(int32_t, const uint32_t*);
        int32_t (*get)(int32_t, uint32_t*);
    };
    for (const Line& line :
         {Line{"input", QuenmixSetCurrentInputVolSetting, QuenmixGetCurrentInputVolSetting},
          Line{"output", QuenmixSetCurrentOutputVolSetting, QuenmixGetCurrentOutputVolSetting}}) {
        // Covers both ends with their neighbours, a third of the range (65535 / 3 = 21845) and the
        // values around the middle, where rounding between the mixer's and the server's scale
        // would show. One step of difference is accepted.
        for (uint32_t value : {0u, 1u, 21845u, 32767u, 32768u, 49151u, 65534u, 65535u}) {
            // A count of 1 sets both channels to the same value, which the two-channel read below
            // confirms on the left and the right.
            ASSERT_EQ(line.set(1, &value), quenmix::kQuenmixOk) << line.name << " " << value;
            uint32_t both[2] = {};
            ASSERT_EQ(line.get(2, both), quenmix::kQuenmixOk);
            EXPECT_NEAR(both[0], value, 1.0) << line.name << " left";
            EXPECT_NEAR(both[1], value, 1.0) << line.name << " right";
            uint32_t one = 0;
            ASSERT_EQ(line.get(1, &one), quenmix::kQuenmixOk);
            EXPECT_NEAR(one, value, 1.0) << line.name;
        }
        // Two unequal values with a count of 2 show that the channels are stored separately,
        // neither averaged nor swapped.
        const uint32_t balance[2] = {20000, 50000};
        ASSERT_EQ(line.set(2, balance), quenmix::kQuenmixOk);
        uint32_t both[2] = {};
        ASSERT_EQ(line.get(2, both), quenmix::kQuenmixOk);
        EXPECT_NEAR(both[0], 20000, 1.0) << line.name;
        EXPECT_NEAR(both[1], 50000, 1.0) << line.name;

        // One step above the maximum must be refused, not cut down to it. Counts of 3 and 0 and a
        // null buffer give the same code.
        const uint32_t tooLoud = quenmix::kVolumeMaximum + 1;
        EXPECT_EQ(line.set(1, &tooLoud), quenmix::kQuenmixBadArgument);
        EXPECT_EQ(line.set(3, balance), quenmix::kQuenmixBadArgument);
        EXPECT_EQ(line.get(0, both), quenmix::kQuenmixBadArgument);
        EXPECT_EQ(line.get(2, nullptr), quenmix::kQuenmixBadArgument);
    }

    // The scale is the one volume controls show: half the mixer's range is the server's 50 %.
    const uint32_t half = 32768;
    ASSERT_EQ(quenmix::SetCurrentOutputVolSetting(1, &half), quenmix::kQuenmixOk);
    // Matches the percentage column of `pactl`, padding included: 32768 of 65535 is shown as 50 %.
    EXPECT_NE(kr::test::Pactl({"get-sink-volume", LoadedDevices::kOut1}).find("/  50% /"), std::string::npos);
    // Above 100 % the server may go; the mixer's range ends at its maximum.
    kr::test::Pactl({"set-source-volume", LoadedDevices::kIn1, "150%"});
    uint32_t loud = 0;
    ASSERT_EQ(quenmix::GetCurrentInputVolSetting(1, &loud), quenmix::kQuenmixOk);
    // Reading cuts the value down to the maximum, unlike setting, which refuses values above it.
    EXPECT_EQ(loud, quenmix::kVolumeMaximum);
}

TEST_F(QuenmixTest, DevicesThatDisappearAnswerTheirCodes) {
    // `pactl load-module` prints the new module's index, which is kept for unloading. The sink
    // must exist before the source, whose master is the sink's monitor.
    const std::string sinkModule =
        kr::test::Pactl({"load-module", "module-null-sink", "sink_name=kr_q_brief_out"});
    const std::string sourceModule = kr::test::Pactl(
        {"load-module", "module-remap-source", "source_name=kr_q_brief_in", "master=kr_q_brief_out.monitor"});
    ASSERT_EQ(quenmix::SelectInputDevice(InputPosition("kr_q_brief_in")), quenmix::kQuenmixOk);
    ASSERT_EQ(quenmix::SelectOutputDevice(OutputPosition("kr_q_brief_out")), quenmix::kQuenmixOk);
    Watching watching;
    // Unloaded in the reverse order of loading, the source before the sink whose monitor it reads.
    kr::test::Pactl({"unload-module", sourceModule});
    kr::test::Pactl({"unload-module", sinkModule});

    // Zero is a valid volume, so the set calls below are refused for the missing device and not
    // for their arguments.
    uint32_t values[2] = {};
    int32_t count = 0;
    char name[quenmix::kSourceNameBytes];
    // The vanished devices stay selected, so the codes say that they are gone; no selection and no
    // server have codes of their own. The yes-or-no query has no code to give and answers false.
    EXPECT_EQ(quenmix::GetCurrentInputVolSetting(2, values), quenmix::kQuenmixInputGone);
    EXPECT_EQ(quenmix::SetCurrentInputVolSetting(1, values), quenmix::kQuenmixInputGone);
    EXPECT_EQ(quenmix::GetNumberOfInputSources(&count), quenmix::kQuenmixInputGone);
    EXPECT_EQ(quenmix::GetInputSourceDescription(0, name), quenmix::kQuenmixInputGone);
    EXPECT_EQ(quenmix::SelectInputSource(0), quenmix::kQuenmixInputGone);
    EXPECT_FALSE(quenmix::IsCurrentInputSourceSelected(0));
    EXPECT_EQ(quenmix::GetCurrentOutputVolSetting(2, values), quenmix::kQuenmixOutputGone);
    EXPECT_EQ(quenmix::SetCurrentOutputVolSetting(1, values), quenmix::kQuenmixOutputGone);
    // Vanished devices raise nothing; the watcher goes on for the devices selected next.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(watching.receiver.received(), std::vector<Notification>{});
    // The watcher is not restarted here: selecting a device that exists is enough for its next
    // volume change to be reported, although the watcher's earlier devices vanished while it ran.
    ASSERT_EQ(quenmix::SelectOutputDevice(out1_), quenmix::kQuenmixOk);
    kr::test::Pactl({"set-sink-volume", LoadedDevices::kOut1, "42%"});
    EXPECT_TRUE(watching.receiver.waitFor(quenmix::kOutputVolumeChanged, 1000ms));
}

} // namespace

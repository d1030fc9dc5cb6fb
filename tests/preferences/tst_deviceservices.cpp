// The device services against the test sound server: the lists as the server numbers its
// devices, the stored choice and its fall-back, list positions to device numbers, applying a
// choice (stored at once, mixer re-initialised), and the lists following added devices.
#include "AppConstants.h"
#include "DeviceServices.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SoundServerDevices.h"

#include <QSettings>
#include <QSignalSpy>

namespace {

// The order of the list is kept, so comparing the result checks the order of the entries as well
// as their names.
QStringList Names(const std::vector<TDeviceEntry>& list) {
    QStringList names;
    for (const TDeviceEntry& entry : list)
        names << entry.name;
    return names;
}

// The last entry, the default one, shows up here as -1 and not as a device number.
QList<int> Indexes(const std::vector<TDeviceEntry>& list) {
    QList<int> indexes;
    for (const TDeviceEntry& entry : list)
        indexes << entry.index;
    return indexes;
}

// Writes straight to the settings store without going through DeviceServices, so it has to run
// before the object under test reads its settings. The name matters as much as the index: a stored
// index without a name is treated as no choice.
void StoreDevices(int input, const QString& inputName, int output, const QString& outputName) {
    using namespace settings;
    WriteSettingInteger(kMixerSection, kLastInputDevice, input);
    WriteSettingString(kMixerSection, kLastInputDeviceName, inputName);
    WriteSettingInteger(kMixerSection, kLastOutputDevice, output);
    WriteSettingString(kMixerSection, kLastOutputDeviceName, outputName);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared.
// init() runs before each test function and before each data row, and a slot ending in _data
// supplies the rows for the test of the same name.
class TestDeviceServices : public QObject {
    Q_OBJECT
  private slots:
    void init() { ForgetUser(); }
    void listsFollowTheServer();
    void storedChoiceAndFallBack();
    void positionsToDeviceNumbers();
    void applyingStoresAndReinitialisesTheMixer();
    void resultCodesToMessages_data();
    void resultCodesToMessages();
};

void TestDeviceServices::listsFollowTheServer() {
    DeviceServices devices;
    QVERIFY(devices.FillDevicesAtStart());
    // The stream operator appends the default entry to pactl's list, so the comparison also
    // demands that this entry comes last, after the real devices.
    QCOMPARE(Names(devices.InputDevices()), PactlInputDescriptions() << kDefaultRecordingDeviceName);
    QCOMPARE(Names(devices.OutputDevices()), PactlOutputDescriptions() << kDefaultPlaybackDeviceName);
    QCOMPARE(Indexes(devices.InputDevices()).last(), -1);

    // The pair is loaded only after the first fill, so the devices can reach the lists only
    // through the reload below.
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    // Created after the first fill, so the count of 1 belongs to the reload alone.
    QSignalSpy rebuilt(&devices, &DeviceServices::listsChanged);
    QVERIFY(devices.ReloadDeviceSettings());
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(Names(devices.InputDevices()).contains(QStringLiteral("KR_Second_Microphone")));
    QCOMPARE(Names(devices.InputDevices()), PactlInputDescriptions() << kDefaultRecordingDeviceName);
    // The numbers count from 0 in server order: 0 was there before, 1 is the added microphone, and
    // -1 is the default entry. This holds only when the test server starts with exactly one input
    // device.
    QCOMPARE(Indexes(devices.InputDevices()), (QList<int>{0, 1, -1}));
    QCOMPARE(Names(devices.OutputDevices()), PactlOutputDescriptions() << kDefaultPlaybackDeviceName);
    QCOMPARE(devices.InputDeviceName(1), QStringLiteral("KR_Second_Microphone"));
    QCOMPARE(devices.OutputDeviceName(1), QStringLiteral("KR_Second_Speakers"));
    QCOMPARE(devices.InputDeviceName(7), QString());
}

void TestDeviceServices::storedChoiceAndFallBack() {
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    StoreDevices(1, QStringLiteral("KR_Second_Microphone"), 1, QStringLiteral("KR_Second_Speakers"));
    DeviceServices devices;
    QVERIFY(devices.FillDevicesAtStart());
    QCOMPARE(devices.SelectedInputIndex(), 1);
    QCOMPARE(devices.SelectedOutputIndex(), 1);
    // Position and index agree here because the list is {0, 1, -1}. They differ for the default
    // entry, which would be position 2 with index -1.
    QCOMPARE(devices.SelectedInputPosition(), 1);

    // A stored device that no longer exists selects the default entry, and that is stored.
    pair.Unload();
    // Has to exist before the reload to notice a message box; the count of 0 further down shows
    // that the fall-back happens silently.
    DialogDriver driver;
    QVERIFY(devices.ReloadDeviceSettings());
    QCOMPARE(devices.SelectedInputIndex(), -1);
    // With the pair gone one real device and the default entry remain, so this is position 1
    // again. The position alone would not reveal the change; the index of -1 does.
    QCOMPARE(devices.SelectedInputPosition(), int(devices.InputDevices().size()) - 1);
    QCOMPARE(devices.SelectedOutputIndex(), -1);
    QCOMPARE(driver.Unexpected(), 0);
    // A starting value that differs from the expected -1, so a read that leaves the variable alone
    // cannot pass.
    int32_t stored = 5;
    ReadSettingInteger(settings::kMixerSection, settings::kLastInputDevice, stored);
    QCOMPARE(stored, -1);
    QString name;
    ReadSettingString(settings::kMixerSection, settings::kLastInputDeviceName, name);
    QCOMPARE(name, kDefaultRecordingDeviceName);

    // A missing name resets its device to the default, whatever index is stored.
    WriteSettingInteger(settings::kMixerSection, settings::kLastInputDevice, 0);
    // The temporary QSettings object writes its change out when it is destroyed at the end of this
    // statement, before ReadDeviceSettings looks at the store.
    QSettings(SettingsFilePath(), QSettings::NativeFormat)
        .remove(settings::kMixerSection + '/' + settings::kLastInputDeviceName);
    devices.ReadDeviceSettings();
    QCOMPARE(devices.SelectedInputIndex(), -1);
}

void TestDeviceServices::positionsToDeviceNumbers() {
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    DeviceServices devices;
    QVERIFY(devices.FillDevicesAtStart());
    QCOMPARE(devices.DeviceIndexOfEntry(0), 0);
    QCOMPARE(devices.DeviceIndexOfEntry(1), 1);
    // The list has positions 0 to 2, so 3 lies past its end and the -1 below lies before its
    // start. Both give -1.
    QCOMPARE(devices.DeviceIndexOfEntry(3), -1);
    QCOMPARE(devices.DeviceIndexOfEntry(-1), -1);
    // The default entry gives the server's default recording device (kr_mic, device 0), or the
    // chosen device when one is chosen.
    QCOMPARE(devices.DeviceIndexOfEntry(2), 0);
    QCOMPARE(devices.WaveInDeviceId(-1), 0);
    // The lists are not reloaded after this, so the two checks below pass only if the default is
    // looked up on the server at the time of the call.
    Pactl({QStringLiteral("set-default-source"), QLatin1String(SecondDevicePair::kSource)});
    QCOMPARE(devices.DeviceIndexOfEntry(2), 1);
    QCOMPARE(devices.PreferredInputDeviceIndex(), 1);
    // With device 0 as the server's default again, the 1 expected after the selection can come
    // only from the chosen device.
    Pactl({QStringLiteral("set-default-source"), QStringLiteral("kr_mic")});
    devices.ApplyDeviceSelection(1, 0, false);
    QCOMPARE(devices.PreferredInputDeviceIndex(), 1);
    QCOMPARE(devices.WaveInDeviceId(-1), 1);
    QCOMPARE(devices.WaveInDeviceId(0), 0);
}

void TestDeviceServices::applyingStoresAndReinitialisesTheMixer() {
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    DeviceServices devices;
    QList<QPair<int, int>> mixerCalls;
    // Set before the fill so that a call made during the fill would be recorded too. Returning
    // true reports success to the caller.
    devices.reinitializeMixer = [&](int32_t in, int32_t out) {
        mixerCalls.append({in, out});
        return true;
    };
    QVERIFY(devices.FillDevicesAtStart());
    QVERIFY(mixerCalls.isEmpty()); // the stored (default) devices are already the mixer's

    devices.ApplyDeviceSelection(1, 1, true);
    QCOMPARE(mixerCalls, (QList<QPair<int, int>>{{1, 1}}));
    int32_t input = -5, output = -5;
    QString inputName, outputName;
    ReadSettingInteger(settings::kMixerSection, settings::kLastInputDevice, input);
    ReadSettingInteger(settings::kMixerSection, settings::kLastOutputDevice, output);
    ReadSettingString(settings::kMixerSection, settings::kLastInputDeviceName, inputName);
    ReadSettingString(settings::kMixerSection, settings::kLastOutputDeviceName, outputName);
    QCOMPARE(input, 1);
    QCOMPARE(output, 1);
    QCOMPARE(inputName, QStringLiteral("KR_Second_Microphone"));
    QCOMPARE(outputName, QStringLiteral("KR_Second_Speakers"));

    // The same choice again changes nothing on the mixer.
    devices.ApplyDeviceSelection(1, 1, false);
    QCOMPARE(mixerCalls.size(), 1);
    // A new program run finds the choice.
    DeviceServices later;
    QVERIFY(later.FillDevicesAtStart());
    QCOMPARE(later.SelectedInputIndex(), 1);
    QCOMPARE(later.SelectedOutputIndex(), 1);
}

void TestDeviceServices::resultCodesToMessages_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");
    // The message is not a fixed offset from the code: 100 gives 7002 and 110 gives 7012, but 103,
    // 115 and 116 share 7005, and 111 and 999 share 7001. Each row is named after its code, so a
    // failure shows which one broke.
    const QList<QPair<int, int>> table = {{100, 7002}, {101, 7003}, {102, 7004}, {103, 7005}, {104, 7006},
                                          {110, 7012}, {111, 7001}, {113, 7013}, {114, 7014}, {115, 7005},
                                          {116, 7005}, {117, 7015}, {150, 7016}, {151, 7019}, {152, 7020},
                                          {153, 7017}, {154, 7021}, {155, 7018}, {999, 7001}};
    for (const auto& [code, message] : table)
        QTest::addRow("%d", code) << code << message;
}

void TestDeviceServices::resultCodesToMessages() {
    QFETCH(int, code);
    QFETCH(int, message);
    QCOMPARE(SutrelResultToMessage(code), message);
}

KR_QTEST_MAIN(TestDeviceServices)
#include "tst_deviceservices.moc"

// The mixer and the main window's mixer controls against the test sound server: volume scales,
// the mix-source search, record sources that change what the engine records (judged by the
// frequency of the recorded file), outside source changes during a recording, devices that come
// and go, automatic gain control, the playback-volume warning and the controls' accessibility.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "KelvraButton.h"
#include "KelvraSlider.h"
#include "LocalTime.h"
#include "MainUnit.h"
#include "MixerControl.h"
#include "MixerControlWidgets.h"
#include "MmSystem.h"
#include "PreferenceForm.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SimpleKelvraButton.h"
#include "SoundServerDevices.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <OstinEng.h>

#include <cmath>
#include <memory>

namespace {

// The two tones are far enough apart for the 5 % tolerance of Near: 440 Hz accepts 418 to 462,
// 1000 Hz accepts 950 to 1050, so a recording can match at most one of them.
constexpr int kMicTone = 440;     // plays into kr_speakers, heard by kr_mic (input device 0)
constexpr int kSecondTone = 1000; // plays into the second speakers, heard by the second microphone

QString ProgramFolder() {
    return qEnvironmentVariable("KR_BIN_DIR");
}

// File times count units of 100 nanoseconds, 10000 to the millisecond, so 60000 ms add 600,000,000
// units. The sum is done in signed numbers, which lets a negative distance work too.
SYSTEMTIME LocalTimePlus(int64_t milliseconds) {
    SYSTEMTIME st{};
    const kr::FILETIME ft = kr::U64ToFileTime(
        static_cast<uint64_t>(static_cast<int64_t>(kr::LocalNowAsFileTime()) + milliseconds * 10000));
    kr::FileTimeToSystemTime(&ft, &st);
    return st;
}

// A WAVE recording of a capture device through the engine, as the recording parts start one.
class EngineRecording {
  public:
    // The scheduled stop lies a minute beyond the requested seconds, 63 seconds ahead for a
    // request of 3, so the caller's Stop ends the recording and not the schedule. The engine is
    // kept by reference and must outlive this object. The path has to name the same file as the
    // entry below, because the engine is given only the folder and the entry.
    EngineRecording(const EngineLibrary& engine, int32_t device, const QString& folder, int seconds)
        : engine_(engine), path_(folder + QStringLiteral("/take.wav")) {
        // The fields depend on each other: 2 channels of 16 bits make 4 bytes a frame, and 44100
        // frames of 4 bytes make 176400 bytes a second.
        const WAVEFORMATEX format{kr::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        const SYSTEMTIME start = LocalTimePlus(0), stop = LocalTimePlus(seconds * 1000 + 60000);
        RecordingFileEntry entry{};
        entry.size = sizeof entry;
        std::snprintf(entry.name, sizeof entry.name, "take.wav");
        entry.start = start;
        entry.stop = stop;
        result_ = engine_.VMStartTimedRecordingEx(device, folder.toUtf8().constData(), &format, 0, &start,
                                                  &stop, nullptr, nullptr, &entry, 1, &session_, "");
    }
    ~EngineRecording() { Stop(); }
    // Both parts are needed: a result of 0 and a session to read levels from and to stop.
    bool Started() const { return result_ == 0 && session_ != nullptr; }
    void Levels(int32_t& left, int32_t& right) const { engine_.VMGetRecordingLevel(session_, &left, &right); }
    // May be called more than once. The session is cleared after the first call, so the
    // destructor's call after an explicit Stop does nothing, and the path is returned either way.
    QString Stop() {
        if (session_)
            engine_.VMStopTimedRecording(session_, 1);
        session_ = nullptr;
        return path_;
    }

  private:
    const EngineLibrary& engine_;
    QString path_;
    void* session_ = nullptr;
    int32_t result_ = -1;
};

// The whole main window with a driver for its messages. The driver member exists before the
// constructor body creates the form, so it is in place during startup, and it is destroyed before
// the form. Tests must check started first, since the window is shown only after a successful
// start.
struct Program {
    std::unique_ptr<TKelvraRecordMainForm> form;
    DialogDriver driver;
    bool started = false;
    Program() {
        form = std::make_unique<TKelvraRecordMainForm>(ProgramFolder());
        form->SetTrayAvailable(false);
        started = form->InitApplicationAfterFormsCreation();
        if (started)
            form->show();
    }
};

// What the engine records from `device` for a couple of seconds.
double RecordedFrequency(TKelvraRecordMainForm& form, int32_t device) {
    // The folder deletes itself when the function returns, so the frequency has to be measured
    // before that. A recording that does not start gives -1, which Near rejects for both tones.
    QTemporaryDir folder;
    EngineRecording recording(form.Engine(), device, folder.path(), 3);
    if (!recording.Started())
        return -1;
    // Waiting with qWait keeps the event loop turning, so the main window can still react to the
    // sound server while the engine records.
    QTest::qWait(2500);
    const QString path = recording.Stop();
    // With KR_KEEP set, a copy of the recording survives the temporary folder for listening to it;
    // the time in milliseconds keeps the copies apart.
    if (qEnvironmentVariableIsSet("KR_KEEP"))
        QFile::copy(path, QStringLiteral("/tmp/kr_take_%1.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    return DominantFrequency(path);
}

// The tolerance is relative, 22 Hz either side at 440 and 50 Hz at 1000.
bool Near(double measured, int hertz) {
    return std::abs(measured - hertz) < hertz * 0.05;
}

// Compares the whole caption exactly and returns nullptr when no item has it, so callers either
// check the result or rely on an item they know is there.
QAction* MenuItem(QMenu* menu, const QString& caption) {
    for (QAction* item : menu->actions())
        if (item->text() == caption)
            return item;
    return nullptr;
}

// The default output decides what "Stereo Mix" of a card-less microphone hears.
class DefaultSink {
  public:
    // The old default is read in the initializer list, before the body replaces it. The destructor
    // puts it back, also when a failed check leaves the test early.
    explicit DefaultSink(const QString& sink) : previous_(Pactl({QStringLiteral("get-default-sink")})) {
        Pactl({QStringLiteral("set-default-sink"), sink});
    }
    ~DefaultSink() { Pactl({QStringLiteral("set-default-sink"), previous_}); }

  private:
    QString previous_;
};

} // namespace

// The tests drive the real main window and judge it from outside: by recorded frequencies, by the
// volumes the sound server reports and by the stored settings. They share one sound server and one
// process, so devices, default sink and recordings are held by objects that undo themselves, and a
// test that depends on the record source selects it first.
class TestMixerControl : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void volumeScales_data();
    void volumeScales();
    void mixSourceSearch_data();
    void mixSourceSearch();
    void mixerResultMessages();
    void recordSourceDecidesWhatIsRecorded();
    void preferencesDeviceDecidesWhatIsRecorded();
    void outsideSourceChangeDuringRecordingIsUndone();
    void devicesThatComeAndGoRefreshTheLists();
    void autoGainControlLowersAndNeverRaises();
    void playbackVolumeWarningWhileRecordingTheMix();
    void recordingSliderSetsTheInputVolume();
    void songGrabberAsksBeforeTheSourceChanges();
    void aGoneInputKeepsTheSlider();
    void controlsAreAccessible();
};

// Brings both volumes back to 100 %, which later checks take as their starting point. The chosen
// record source is not reset here.
void TestMixerControl::init() {
    ForgetUser();
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("kr_mic"), QStringLiteral("100%")});
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("kr_speakers"), QStringLiteral("100%")});
}

// Volumes are scaled to 0..100. With a maximum of 200 one step is half a unit, which shows the
// rounding: 1 gives 0.5 and goes to 0, 3 gives 1.5 and goes to 2.
void TestMixerControl::volumeScales_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("units");
    QTest::newRow("half way") << 32768 << 65535 << 50;
    QTest::newRow("full") << 65535 << 65535 << 100;
    QTest::newRow("silent") << 0 << 65535 << 0;
    // Without this rule the scaling would divide by zero.
    QTest::newRow("a maximum of 0 counts as 65535") << 32768 << 0 << 50;
    QTest::newRow("other maximum") << 50 << 100 << 50;
    QTest::newRow("half unit rounds to even (0.5 -> 0)") << 1 << 200 << 0;
    QTest::newRow("half unit rounds to even (1.5 -> 2)") << 3 << 200 << 2;
}

void TestMixerControl::volumeScales() {
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(int, units);
    QCOMPARE(VolumeToUnits(uint32_t(value), uint32_t(maximum)), units);
    // Back from slider units: 50 -> 32767.5 -> 32768, 10 -> 6553.5 -> 6554, 30 -> 19660.5 -> 19660.
    QCOMPARE(UnitsToVolume(50), 32768u);
    QCOMPARE(UnitsToVolume(10), 6554u);
    QCOMPARE(UnitsToVolume(30), 19660u);
    QCOMPARE(UnitsToVolume(100), 65535u);
}

// The expected number is an index into the list. Only an empty list gives -1; a list with no known
// name falls back to source 0. Primary names are looked for through the whole list before the
// fall-back names, so "What U Hear" at 2 beats "Wave" at 0. Among primary names the list order
// decides, and upper and lower case do not matter.
void TestMixerControl::mixSourceSearch_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("mix");
    QTest::newRow("none") << QStringList{} << -1;
    QTest::newRow("stereo mix in lower case") << QStringList{"Microphone", "Line In", "stereo mix"} << 2;
    QTest::newRow("primary before fall-back") << QStringList{"Wave", "Microphone", "What U Hear"} << 2;
    QTest::newRow("quoted name is its own") << QStringList{"Mic", "\"What U Hear\""} << 1;
    QTest::newRow("fall-back name") << QStringList{"Microphone", "Mixer"} << 1;
    QTest::newRow("nothing matches: source 0") << QStringList{"Microphone", "Line In"} << 0;
    QTest::newRow("first primary wins") << QStringList{"Sum", "Stereo Mix"} << 0;
}

void TestMixerControl::mixSourceSearch() {
    QFETCH(QStringList, sources);
    QFETCH(int, mix);
    QCOMPARE(FindMixSourceIndexIn(sources), mix);
}

// A 0 means there is nothing to tell the user, which holds for code 105 as well as for success.
// Codes without a message of their own, such as 999 and 100, share message 271.
void TestMixerControl::mixerResultMessages() {
    const QList<QPair<int, int>> table = {{0, 0},     {101, 255}, {104, 258}, {105, 0},   {106, 260},
                                          {116, 270}, {117, 272}, {118, 273}, {999, 271}, {100, 271}};
    for (const auto& [code, message] : table)
        QCOMPARE(QuenmixResultToMessage(code), message);
}

void TestMixerControl::recordSourceDecidesWhatIsRecorded() {
    // The order of these objects matters on the way out: the program goes first, then the tones,
    // then the old default sink is restored, and only then does the second pair disappear.
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    DefaultSink mixHearsTheSecondSpeakers(QLatin1String(SecondDevicePair::kSink));
    TonePlayer micTone(QStringLiteral("kr_speakers"), kMicTone);
    TonePlayer secondTone(QLatin1String(SecondDevicePair::kSink), kSecondTone);
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    TMixerControlWidgets& controls = form.MixerControls();
    // The same device number is used for both recordings below, so a different frequency can only
    // come from the record source chosen in the menu.
    const int32_t device = form.Devices().WaveInDeviceId(form.Devices().SelectedInputIndex());
    QCOMPARE(device, 0);

    QAction* stereoMix = MenuItem(controls.RecordSourcePopUpMenu, QStringLiteral("Stereo Mix"));
    QVERIFY(stereoMix);
    stereoMix->trigger();
    QCOMPARE(controls.currentRecordSourceLabel->text(), QStringLiteral("Stereo Mix"));
    QVERIFY(stereoMix->isChecked());
    const double mix = RecordedFrequency(form, device);
    QVERIFY2(Near(mix, kSecondTone), qPrintable(QString::number(mix)));

    // The first entry of the menu is the microphone itself. It hears the first speakers, hence the
    // low tone, while the mix hears the default sink, hence the high one.
    QAction* microphone = controls.RecordSourcePopUpMenu->actions().first();
    QVERIFY(microphone != stereoMix);
    microphone->trigger();
    QCOMPARE(controls.currentRecordSourceLabel->text(), microphone->text());
    const double own = RecordedFrequency(form, device);
    QVERIFY2(Near(own, kMicTone), qPrintable(QString::number(own)));
}

void TestMixerControl::preferencesDeviceDecidesWhatIsRecorded() {
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    TonePlayer micTone(QStringLiteral("kr_speakers"), kMicTone);
    TonePlayer secondTone(QLatin1String(SecondDevicePair::kSink), kSecondTone);
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    DeviceServices& devices = form.Devices();
    // Recording once before the change shows that the first microphone was in use, so the second
    // tone afterwards is the work of the preferences.
    const double before = RecordedFrequency(form, devices.WaveInDeviceId(devices.SelectedInputIndex()));
    QVERIFY2(Near(before, kMicTone), qPrintable(QString::number(before)));

    program.driver.Then([](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("InputDevicesComboBox"));
        const int position = combo->findText(QStringLiteral("KR_Second_Microphone"));
        combo->setCurrentIndex(position);
        // Setting the index from code does not make a QComboBox emit activated, which Qt reserves
        // for a choice by the user, so the test emits it.
        emit combo->activated(position);
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    form.PreferenceMenuOption->trigger();
    QVERIFY(program.driver.AllAnswered());
    // The device services and the mixer each keep an input index, and both have to follow the
    // dialog; the recording then shows that the engine does too.
    QCOMPARE(devices.SelectedInputIndex(), 1);
    QCOMPARE(form.Mixer().InputDeviceIndex(), 1);
    const double after = RecordedFrequency(form, devices.WaveInDeviceId(devices.SelectedInputIndex()));
    QVERIFY2(Near(after, kSecondTone), qPrintable(QString::number(after)));
}

void TestMixerControl::outsideSourceChangeDuringRecordingIsUndone() {
    TonePlayer micTone(QStringLiteral("kr_speakers"), kMicTone);
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    QCOMPARE(form.Mixer().LastSelectedSourceIndex(), 0);
    QTemporaryDir folder;
    // The test starts this recording itself and then only sets the activity flag. It is the flag
    // that makes the program defend its source; the recording supplies the stream that gets moved.
    EngineRecording recording(form.Engine(), 0, folder.path(), 10);
    QVERIFY(recording.Started());
    form.Activity().SetInstantRecording(true);
    int capture = -1;
    // The capture stream appears on the server a moment after the start, so this polls. The
    // assignment inside the condition keeps the stream's number, which is needed to move it and to
    // recognise it when it comes back.
    QTRY_VERIFY((capture = CaptureOnSource(QStringLiteral("kr_mic"))) >= 0);

    // Another program moves our capture onto what is playing ("Stereo Mix").
    Pactl({QStringLiteral("move-source-output"), QString::number(capture),
           QStringLiteral("kr_speakers.monitor")});
    const QString told = ResourceMessageText(214, {}, false);
    // The program learns of the move by notification, so the message and the move back are waited
    // for, up to ten seconds each. Finding the same number on the microphone again shows that the
    // stream was moved back and not replaced.
    QTRY_COMPARE_WITH_TIMEOUT(OpenMessageBoxText(), told, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(CaptureOnSource(QStringLiteral("kr_mic")), capture, 10000);
    QCOMPARE(form.Mixer().LastSelectedSourceIndex(), 0);
    form.Activity().SetInstantRecording(false);
    recording.Stop();
    // The message is still open because the test has not answered it. It is closed here so that
    // the second half begins without it.
    for (QWidget* box : QApplication::topLevelWidgets())
        if (box->isVisible() && box->inherits("QMessageBox"))
            box->close();

    // Without a recording an outside change is taken over and shown.
    EngineRecording idle(form.Engine(), 0, folder.path(), 10);
    QVERIFY(idle.Started());
    QTRY_VERIFY((capture = CaptureOnSource(QStringLiteral("kr_mic"))) >= 0);
    Pactl({QStringLiteral("move-source-output"), QString::number(capture),
           QStringLiteral("kr_speakers.monitor")});
    QTRY_COMPARE_WITH_TIMEOUT(form.MixerControls().currentRecordSourceLabel->text(),
                              QStringLiteral("Stereo Mix"), 10000);
    // The stream is no longer on the microphone, so the change was accepted and not undone.
    QCOMPARE(CaptureOnSource(QStringLiteral("kr_mic")), -1);
}

void TestMixerControl::devicesThatComeAndGoRefreshTheLists() {
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    QComboBox* inputs = form.PreferenceForm().InputDevicesComboBox;
    const int before = inputs->count();
    QVERIFY(inputs->findText(QStringLiteral("KR_Second_Microphone")) < 0);
    // Held by a pointer so that the devices can be taken away in the middle of the test, not just
    // at its end.
    auto pair = std::make_unique<SecondDevicePair>();
    QVERIFY(pair->Loaded());
    // The lists follow the sound server with a delay, so these checks poll where a plain QVERIFY
    // could look too early.
    QTRY_VERIFY(inputs->findText(QStringLiteral("KR_Second_Microphone")) >= 0);
    QTRY_VERIFY(form.PreferenceForm().OutputDevicesComboBox->findText(QStringLiteral("KR_Second_Speakers")) >=
                0);
    QCOMPARE(form.Devices().InputDeviceName(1), QStringLiteral("KR_Second_Microphone"));
    pair.reset();
    QTRY_COMPARE(inputs->count(), before);
    // Once the pair is gone, index 1 no longer names a device and gives an empty name.
    QVERIFY(form.Devices().InputDeviceName(1).isEmpty());
}

void TestMixerControl::autoGainControlLowersAndNeverRaises() {
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    TMixerControlWidgets& controls = form.MixerControls();
    controls.RecordSourcePopUpMenu->actions().first()->trigger();
    QCOMPARE(controls.InstantRecVolumeUnits(), 100);

    // Plays a full-scale tone into the microphone, feeds the measured levels to the gain control
    // and returns the loudest one, or -1 when the recording does not start. Fifteen ticks of 300
    // ms take 4.5 seconds, well inside the recording. Tone and recording end with each call, so
    // the two runs do not overlap.
    const auto recordLoudly = [&](bool gainOn) {
        controls.ShowAutoGainState(gainOn);
        TonePlayer loud(QStringLiteral("kr_speakers"), kMicTone, 1.0);
        QTemporaryDir folder;
        EngineRecording recording(form.Engine(), 0, folder.path(), 10);
        if (!recording.Started())
            return -1;
        int loudest = 0;
        // The instant recording timer's pace.
        for (int tick = 0; tick < 15; ++tick) {
            QTest::qWait(300);
            int32_t left = 0, right = 0;
            recording.Levels(left, right);
            loudest = std::max({loudest, int(left), int(right)});
            controls.RunAutoGainControl(left, right);
        }
        return loudest;
    };
    const int loudestWithoutGain = recordLoudly(false);
    // The level has to be high in this run as well, otherwise an unchanged volume would prove
    // nothing about the gain control being off.
    QVERIFY2(loudestWithoutGain >= 96, qPrintable(QString::number(loudestWithoutGain)));
    QCOMPARE(form.Mixer().InputVolumeUnits(), 100); // off: it stays
    QCOMPARE(SourceVolumePercent(QStringLiteral("kr_mic")), 100);

    QVERIFY(recordLoudly(true) >= 96);
    // Many loud ticks still lower the volume by one step only, because the step is taken from the
    // slider's value and not from the volume already lowered: 95 % of 100 is 95 each time.
    QCOMPARE(form.Mixer().InputVolumeUnits(), 95);
    QCOMPARE(controls.InstantRecVolumeUnits(), 100); // the slider shows what the user set
    // Quiet levels never raise it again.
    controls.RunAutoGainControl(10, 10);
    QCOMPARE(form.Mixer().InputVolumeUnits(), 95);

    // From a lower slider the step goes to 95 % of that: 60 -> 57.
    controls.InstantRecVolumeSlider->setPosition(40);
    controls.InstantRecVolumeSliderChange();
    QCOMPARE(form.Mixer().InputVolumeUnits(), 60);
    // One loud channel is enough: 97 on the left lowers the volume although the right is at 20.
    // The gain control is still on from the second run above.
    controls.RunAutoGainControl(97, 20);
    QCOMPARE(form.Mixer().InputVolumeUnits(), 57);
}

void TestMixerControl::playbackVolumeWarningWhileRecordingTheMix() {
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    TMixerControlWidgets& controls = form.MixerControls();
    MenuItem(controls.RecordSourcePopUpMenu, QStringLiteral("Stereo Mix"))->trigger();
    // The warning concerns only the mix as record source, so the test first makes sure that the
    // selected source is the one the search finds.
    QCOMPARE(form.Mixer().FindMixSourceIndex(), form.Mixer().GetSelectedSourceIndex());
    // Position and volume add up to 100, so position 0 is the full volume set by init.
    const int shown = controls.PlaybackVolumeSlider->position();
    QCOMPARE(shown, 0);

    // Not recording: no question, the volume follows.
    controls.PlaybackVolumeSlider->setPosition(20);
    controls.PlaybackVolumeSliderChange();
    QCOMPARE(form.Mixer().OutputVolumeUnits(), 80);
    QCOMPARE(program.driver.Seen().size(), 0);

    form.Activity().SetInstantRecording(true);
    // The answer is queued before the slider moves, because the question comes up inside the
    // slider's handler and the handler waits for it.
    program.driver.Answer(mb::ResultCancel);
    controls.PlaybackVolumeSlider->setPosition(50);
    controls.PlaybackVolumeSliderChange();
    QCOMPARE(program.driver.Seen().size(), 1);
    QCOMPARE(program.driver.Seen()[0].text, ResourceMessageText(212, {}, false));
    QVERIFY(program.driver.Seen()[0].doNotShowBox);
    QCOMPARE(form.Mixer().OutputVolumeUnits(), 80);          // Cancel keeps the volume ...
    QCOMPARE(controls.PlaybackVolumeSlider->position(), 20); // ... and puts the slider back

    // Ticking the box along with OK turns the warning off for good: the setting is stored and the
    // check box in the preferences follows.
    program.driver.TickAndAnswer(mb::ResultOk);
    controls.PlaybackVolumeSlider->setPosition(50);
    controls.PlaybackVolumeSliderChange();
    QCOMPARE(form.Mixer().OutputVolumeUnits(), 50);
    // Starts as true, so the false expected below has to come from the stored setting.
    bool warn = true;
    ReadSettingBool(settings::kMessagesSection, settings::kWarnMixSourceVolume, warn);
    QVERIFY(!warn);
    QVERIFY(!form.PreferenceForm().VolumeChangeWarningCheckBox->isChecked());
    // Not asked again.
    controls.PlaybackVolumeSlider->setPosition(0);
    controls.PlaybackVolumeSliderChange();
    QCOMPARE(program.driver.Seen().size(), 2);
    QCOMPARE(form.Mixer().OutputVolumeUnits(), 100);
    form.Activity().SetInstantRecording(false);
}

void TestMixerControl::recordingSliderSetsTheInputVolume() {
    Program program;
    QVERIFY(program.started);
    TMixerControlWidgets& controls = program.form->MixerControls();
    // The microphone itself, not the mix another test may have chosen in this process.
    controls.RecordSourcePopUpMenu->actions().first()->trigger();
    controls.InstantRecVolumeSlider->setPosition(30);
    // This handler is for the slider being dragged, and the volume has to follow already then:
    // position 30 gives 100 - 30 = 70 %.
    controls.InstantRecVolumeSliderScroll();
    QCOMPARE(SourceVolumePercent(QStringLiteral("kr_mic")), 70);
    // A change made elsewhere moves the slider (notification 2026).
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("kr_mic"), QStringLiteral("40%")});
    // The news arrives through the event loop, so the position is waited for: 40 % puts the slider
    // at 60, and 25 % puts the playback slider at 75.
    QTRY_COMPARE(controls.InstantRecVolumeSlider->position(), 60);
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("kr_speakers"), QStringLiteral("25%")});
    QTRY_COMPARE(controls.PlaybackVolumeSlider->position(), 75);
}

void TestMixerControl::songGrabberAsksBeforeTheSourceChanges() {
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    TMixerControlWidgets& controls = form.MixerControls();
    QMenu* menu = controls.RecordSourcePopUpMenu;
    // The source is set before the song grabber is marked as running, so this first choice raises
    // no question.
    menu->actions().first()->trigger();
    QCOMPARE(form.Mixer().CurrentSourceIndex(), 0);
    form.Activity().SetSongGrabberRunning(true);

    // Triggering the item moves its check mark before the question is answered, so No must also
    // put the check mark and the label back to the old source.
    program.driver.Answer(mb::ResultNo);
    MenuItem(menu, QStringLiteral("Stereo Mix"))->trigger();
    QCOMPARE(program.driver.Seen().size(), 1);
    QCOMPARE(program.driver.Seen()[0].text, ResourceMessageText(213, {}, false));
    QCOMPARE(form.Mixer().CurrentSourceIndex(), 0);
    QVERIFY(menu->actions().first()->isChecked());
    QCOMPARE(controls.currentRecordSourceLabel->text(), menu->actions().first()->text());

    program.driver.Answer(mb::ResultYes);
    MenuItem(menu, QStringLiteral("Stereo Mix"))->trigger();
    const int mix = menu->actions().indexOf(MenuItem(menu, QStringLiteral("Stereo Mix")));
    QCOMPARE(form.Mixer().CurrentSourceIndex(), mix);
    // After Yes the choice is stored twice, for the song grabber and for the general recording
    // settings. Both values start at -1, which is no source index.
    int32_t grabberSource = -1, recordSource = -1;
    ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabRecSource, grabberSource);
    ReadSettingInteger(settings::kRecordSettingSection, settings::kRecSource, recordSource);
    QCOMPARE(grabberSource, mix);
    QCOMPARE(recordSource, mix);
    form.Activity().SetSongGrabberRunning(false);
}

void TestMixerControl::aGoneInputKeepsTheSlider() {
    auto pair = std::make_unique<SecondDevicePair>();
    QVERIFY(pair->Loaded());
    // The volume is set before the program starts, and 80 % differs from the 100 % of the first
    // microphone. Position 20 below therefore shows that the slider has followed the switch to
    // input 1.
    Pactl({QStringLiteral("set-source-volume"), QLatin1String(SecondDevicePair::kSource),
           QStringLiteral("80%")});
    Program program;
    QVERIFY(program.started);
    TKelvraRecordMainForm& form = *program.form;
    TMixerControlWidgets& controls = form.MixerControls();
    QVERIFY(form.Mixer().ChangeInputDevice(1));
    QCOMPARE(controls.InstantRecVolumeSlider->position(), 20);
    pair.reset();
    // The notification is delivered by hand, as if the volume of the vanished device had changed.
    // With no volume to read, the slider must keep its last position instead of jumping to an end.
    form.Mixer().HandleMixerNotification(quenmix::kInputVolumeChanged, 0);
    QCOMPARE(controls.InstantRecVolumeSlider->position(), 20);
    QVERIFY(!form.Mixer().InputSliderPosition());
}

void TestMixerControl::controlsAreAccessible() {
    Program program;
    QVERIFY(program.started);
    TMixerControlWidgets& controls = program.form->MixerControls();
    const QList<QPair<QWidget*, QString>> expected = {
        {controls.RecordSourcePopupButton, QStringLiteral("Record Source")},
        {controls.HelpOnRecSourceButton, QStringLiteral("Setting the Record Source")},
        {controls.AutoGainButton, QStringLiteral("Automatic Gain Control")},
        {controls.InstantRecVolumeSlider, QStringLiteral("Instant recording volume")},
        {controls.PlaybackVolumeSlider, QStringLiteral("Playback volume")},
    };
    // These are the names a screen reader speaks. They are asked for through the accessibility
    // interface, because that is the way such a program reaches the controls.
    for (const auto& [widget, name] : expected) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }
    // The gain button is worked through accessibility like a click; the record-source button
    // offers its press too.
    const bool gain = controls.AutoGainOn();
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(controls.AutoGainButton)->actionInterface();
    QVERIFY(actions);
    // An on/off button offers "toggle", a plain one "press"; either acts as a click.
    const QString press = actions->actionNames().contains(QAccessibleActionInterface::toggleAction())
                              ? QAccessibleActionInterface::toggleAction()
                              : QAccessibleActionInterface::pressAction();
    QVERIFY(actions->actionNames().contains(press));
    actions->doAction(press);
    QCOMPARE(controls.AutoGainOn(), !gain);
    QAccessibleActionInterface* source =
        QAccessible::queryAccessibleInterface(controls.RecordSourcePopupButton)->actionInterface();
    QVERIFY(source && source->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

KR_QTEST_MAIN(TestMixerControl)
#include "tst_mixercontrol.moc"

// The playback panel in the real main window with the real playback library: what it plays into
// kr_speakers is heard on kr_mic, and the position, pause, jumps, seeking, level meters and the end
// of the file are followed through the panel's own controls.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSlider.h"
#include "LibraryBindings.h"
#include "MainUnit.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "WhatToSaveForm.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Must equal the --rate given to parec below, because WindowsWithTone turns hertz into an angle
// per sample with it.
constexpr int kRate = 44100;

// Lets a test choose the instant clip through clipPath. The path starts empty, and PressPlay then
// expects the chooser to offer no instant recording.
class ScriptedActivities : public ShellActivities {
  public:
    QString clipPath;
    QString InstantClipPath() const override { return clipPath; }
};

// A stereo tone, the same in both channels (no upmix, so a 0.5 tone peaks at half scale).
QString Tone(int hz, double seconds) {
    const QString wave = QStringLiteral("0.5*sin(2*PI*%1*t)").arg(hz);
    return QStringLiteral("aevalsrc=%1|%1:s=44100:d=%2").arg(wave).arg(seconds);
}

// The options stand after the input and before the output path, so ffmpeg applies them to the
// output. An existing file is overwritten, and the result is false when the tool fails.
bool MakeFile(const QString& source, const QStringList& options, const QString& path) {
    return RunTool(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} +
                                                 options + QStringList{"-fflags", "+bitexact", path});
}

// Truncates an existing file first. A short write counts as a failure, not only a file that cannot
// be opened.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Bytes before the first data packet of an ASF file: the header object and the data object's own header.
qsizetype AsfHeaderLength(const QByteArray& file) {
    // An ASF file begins with a 16-byte identifier followed by the object's size as a 64-bit
    // little-endian number. The copy takes that number as it stands, so it needs a little-endian
    // host and at least 24 bytes of input.
    quint64 headerObject = 0;
    std::memcpy(&headerObject, file.constData() + 16, 8);
    return static_cast<qsizetype>(headerObject) + 50;
}

// Records kr_mic (which hears kr_speakers) while it lives.
class Listener {
  public:
    Listener() {
        // Raw output has no file header: each frame is two 16-bit samples, left then right, from
        // the first byte on.
        process_.start(QStringLiteral("parec"), {"--device=kr_mic", "--format=s16le", "--rate=44100",
                                                 "--channels=2", "--raw", "--latency-msec=20"});
        process_.waitForStarted();
    }
    ~Listener() { Stop(); }
    // Ends the recording and returns what was captured. Reading empties the process's buffer, so a
    // second call, such as the one from the destructor, finds nothing new; when a failed check
    // leaves the test early, the destructor's call is the one that ends parec.
    std::vector<int16_t> Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
        const QByteArray bytes = process_.readAllStandardOutput();
        // The division drops an odd last byte, which would be half a sample.
        std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

  private:
    QProcess process_;
};

// Number of 100 ms windows in which the left channel clearly carries `hz` (Goertzel).
int WindowsWithTone(const std::vector<int16_t>& stereo, double hz) {
    // 4410 frames. The tones used here are multiples of 10 Hz, so a window holds whole periods (44
    // of them at 440 Hz) and the amplitude does not depend on where the window starts.
    constexpr size_t window = kRate / 10;
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    int count = 0;
    // Windows follow one another without overlap, and an incomplete one at the end is left out. An
    // empty recording gives 0.
    for (size_t first = 0; (first + window) * 2 <= stereo.size(); first += window) {
        double s1 = 0;
        double s2 = 0;
        for (size_t i = 0; i < window; ++i) {
            // Frame n has its left sample at index 2n. Dividing by 32768 brings the samples into
            // the range -1 to 1.
            const double s0 = stereo[(first + i) * 2] / 32768.0 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Rounding can push the squared magnitude just under zero, which the square root would
        // turn into NaN, so it is held at 0. The factor 2 / window makes the result the peak
        // amplitude: about 0.5 for an undisturbed Tone.
        const double amplitude =
            2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) / window;
        // The limit is half of the level played, so silence and other frequencies do not count,
        // while some loss on the way is tolerated.
        count += amplitude > 0.25 ? 1 : 0;
    }
    return count;
}

void Wait(int ms) {
    // qWait keeps the event loop running, so timers and the panel's updates go on; a plain sleep
    // would stop them.
    QTest::qWait(ms);
}

} // namespace

class PlaybackPanelTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyControlIsReachableByItsAccessibleName();
    void openStartsInTheRecordingsFolderWithTheThreeFilters();
    void waveTonePlaysWithPositionPauseJumpsSeekAndEnd();
    void compressedRecordingsPlay_data();
    void compressedRecordingsPlay();
    void wmaRecordingPlaysThroughItsPlaybackSet();
    void faultyFilesGiveTheirMessageAndLeaveThePanelUsable_data();
    void faultyFilesGiveTheirMessageAndLeaveThePanelUsable();
    void aStartingRecordingStopsThePlayback();

  private:
    void OpenFile(const QString& path);
    // Presses Play and takes the recording the chooser checks (the last offered one); `then`
    // answers what comes after the chooser.
    void PressPlay(int offered = RecordingOpened, DialogDriver::Action then = {});
    QString F(const QString& name) const { return dir_.filePath(name); }

    // Shared by all the tests of the class: the tone files made in initTestCase stay here until
    // the object is destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<TKelvraRecordMainForm> form_;
    // Not owned: the form holds the object, so this pointer is good only while form_ lives.
    ScriptedActivities* activities_ = nullptr;
    std::unique_ptr<DialogDriver> driver_;
    TPlaybackPanel* panel_ = nullptr;
};

// Runs once before the tests and their data slots. The MP3 is encoded from tone660.wav, so that
// file has to be made first.
void PlaybackPanelTest::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/with-test-sound-server.sh");
    QVERIFY(MakeFile(Tone(440, 6), {"-c:a", "pcm_s16le"}, F("tone6.wav")));
    QVERIFY(MakeFile(Tone(660, 3), {"-c:a", "pcm_s16le"}, F("tone660.wav")));
    QVERIFY(RunTool(QStringLiteral("lame"), {"--silent", "-b", "128", F("tone660.wav"), F("tone.mp3")}));
    QVERIFY(MakeFile(Tone(550, 3), {"-c:a", "wmav2", "-b:a", "128k"}, F("tone.wma")));
}

// Runs before each test and each data row, so every one starts with a new form and a new driver.
// Only the files in dir_ carry over.
void PlaybackPanelTest::init() {
    ForgetUser();
    driver_ = std::make_unique<DialogDriver>();
    form_ = std::make_unique<TKelvraRecordMainForm>(qEnvironmentVariable("KR_BIN_DIR"));
    auto activities = std::make_unique<ScriptedActivities>();
    // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
    activities_ = activities.get();
    form_->SetActivities(std::move(activities));
    form_->SetTrayAvailable(false);
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    form_->show();
    panel_ = form_->PlaybackPanel;
    QVERIFY(panel_);
}

void PlaybackPanelTest::cleanup() {
    if (form_) {
        form_->SetForcedClose(true);
        form_->close();
        form_->FinalizeApplication(false);
    }
    // The form goes before the driver is asked, so dialogs that come up while it closes are still
    // counted. If the check fails, it returns before the driver is reset, and the next init
    // replaces it.
    form_.reset();
    QVERIFY2(driver_->Unexpected() == 0, qPrintable(driver_->Texts().join(QStringLiteral(" | "))));
    driver_.reset();
}

// The answer is queued before the menu option is triggered, because the dialog is dealt with
// inside trigger(). AllAnswered then proves that the dialog really came up.
void PlaybackPanelTest::OpenFile(const QString& path) {
    driver_->Then([path](QWidget* dialog) { TakeFile(dialog, path); });
    form_->OpenMenuOption->trigger();
    QVERIFY(driver_->AllAnswered());
}

void PlaybackPanelTest::PressPlay(int offered, DialogDriver::Action then) {
    // The highest flag in the mask wins: RecordingInstant | RecordingOpened gives RecordingOpened,
    // while RecordingInstant alone stays as it is. This works only while RecordingOpened is
    // greater than the other two flags together and RecordingInstant is greater than
    // RecordingSchedule.
    const int checked = offered >= RecordingOpened    ? RecordingOpened
                        : offered >= RecordingInstant ? RecordingInstant
                                                      : offered;
    // A check that fails in here returns from the lambda alone, before accept() is reached.
    driver_->Then([offered, checked](QWidget* dialog) {
        auto* chooser = qobject_cast<TWhatToSaveForm*>(dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Play.."));
        QCOMPARE(chooser->MessageLabel->text(),
                 QStringLiteral("Please select the type of recorded file, you want to Play..."));
        const std::pair<QRadioButton*, int> options[] = {{chooser->scheduleRecRadio, RecordingSchedule},
                                                         {chooser->InstantRecRadio, RecordingInstant},
                                                         {chooser->FileOpenRadio, RecordingOpened}};
        for (const auto& [radio, kind] : options) {
            // A kind can be chosen exactly when its bit is in the mask, and of the three only the
            // expected one may be checked.
            QCOMPARE(radio->isEnabled(), (offered & kind) != 0);
            QCOMPARE(radio->isChecked(), kind == checked);
        }
        chooser->accept();
    });
    // Queued second, so it meets the dialog after the chooser, such as an error message. An empty
    // action is not queued, and a dialog that nobody expects is then reported by cleanup.
    if (then)
        driver_->Then(std::move(then));
    // A click on a disabled button does nothing, so this check gives a clearer failure than the
    // unanswered chooser would.
    QVERIFY(panel_->StartPlaybackButton->isEnabled());
    panel_->StartPlaybackButton->click();
    QVERIFY(driver_->AllAnswered());
}

void PlaybackPanelTest::everyControlIsReachableByItsAccessibleName() {
    const QStringList names = {"Play",
                               "Pause",
                               "Stop",
                               "Backward",
                               "Forward",
                               "Playback position",
                               "Playback position time",
                               "Left playback level",
                               "Right playback level"};
    for (const QString& name : names) {
        QWidget* found = nullptr;
        // Searches the panel's children at every depth. Some widgets may have no accessible
        // interface, hence the null check before the name is read.
        for (QWidget* widget : panel_->findChildren<QWidget*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            if (accessible && accessible->text(QAccessible::Name) == name)
                found = widget;
        }
        QVERIFY2(found, qPrintable(name));
    }
    // Every transport button says what it does as its description too.
    QCOMPARE(panel_->StartPlaybackButton->accessibleDescription(),
             QStringLiteral("Play an instant/scheduled recording or any opened file"));
}

void PlaybackPanelTest::openStartsInTheRecordingsFolderWithTheThreeFilters() {
    QStringList filters;
    QString folder;
    // Capturing locals by reference works because the dialog runs inside trigger() below, while
    // they are still alive.
    driver_->Then([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        filters = files->nameFilters();
        folder = files->directory().absolutePath();
        QMetaObject::invokeMethod(files, "reject");
    });
    QVERIFY(form_->OpenMenuOption->isEnabled());
    form_->OpenMenuOption->trigger();
    // Returns on a mismatch, so the three index accesses below stay within the list.
    QCOMPARE(filters.size(), 3);
    QVERIFY(filters[0].startsWith(QStringLiteral("Wave files (*.wav")));
    QVERIFY(filters[1].startsWith(QStringLiteral("MP3 files (*.mp3")));
    QVERIFY(filters[2].startsWith(QStringLiteral("Windows Media Audio files (*.wma")));
    // Compared as folders rather than as text, so another spelling of the same path still passes.
    QCOMPARE(QDir(folder), QDir(RecordedFilesFolder()));
    // Cancelled: nothing opened, nothing to play.
    QVERIFY(!panel_->StartPlaybackButton->isEnabled());
    QVERIFY(!form_->OpenedFileDetailsMenu->isEnabled());
}

void PlaybackPanelTest::waveTonePlaysWithPositionPauseJumpsSeekAndEnd() {
    PlaybackControl& control = panel_->Control();
    OpenFile(F("tone6.wav"));
    QVERIFY(form_->OpenedFileDetailsMenu->isEnabled());
    QVERIFY(form_->FilePanel->text().contains(QStringLiteral("tone6.wav")));
    // Opening a file only selects it; nothing plays before Play is pressed.
    QVERIFY(!form_->Activity().PlaybackRunning());

    Listener mic;
    // Gives parec time to deliver sound before the tone starts.
    Wait(300);
    PressPlay();
    QVERIFY(control.IsPlaying());
    QVERIFY(form_->Activity().PlaybackRunning());
    // Exact, because an uncompressed wave has a fixed number of bytes per second. The 6000 ms also
    // set the scale for the rest of the test: one slider step of 100 is 60 ms.
    QCOMPARE(control.PlaybackLength(), qint64(6000));
    QVERIFY(!panel_->StartPlaybackButton->isEnabled());
    for (QWidget* enabled : std::initializer_list<QWidget*>{
             panel_->StopPlaybackButton, panel_->PausePlaybackButton, panel_->PlaybackForwardButton,
             panel_->PlaybackRewindButton, panel_->PlaybackSlider})
        QVERIFY2(enabled->isEnabled(), qPrintable(enabled->objectName()));

    // The display and the slider follow, and the meters show a half-scale tone.
    QTRY_VERIFY_WITH_TIMEOUT(panel_->PlaybackPositionMaskEdit->displayText() != QStringLiteral("000:00:00"),
                             2500);
    QVERIFY2(panel_->PlaybackPositionMaskEdit->displayText().startsWith(QStringLiteral("000:00:0")),
             qPrintable(panel_->PlaybackPositionMaskEdit->displayText()));
    // 16 steps are 960 ms of play, which leaves about a second of slack within the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(panel_->PlaybackSlider->position() >= 16, 2000);
    // The meter may still be at 0 when the slider has moved, so its first reading is awaited
    // before the level is compared.
    QTRY_VERIFY_WITH_TIMEOUT(panel_->LeftPlaybackLevel->progress() > 0, 1000);
    QVERIFY2(std::abs(panel_->LeftPlaybackLevel->progress() - 50) <= 12,
             qPrintable(QString::number(panel_->LeftPlaybackLevel->progress())));
    QVERIFY(std::abs(panel_->RightPlaybackLevel->progress() - 50) <= 12);

    // Pause holds the place and blinks the pause button; resume goes on.
    panel_->PausePlaybackButton->click();
    QVERIFY(control.IsPaused());
    QVERIFY(!panel_->PlaybackForwardButton->isEnabled() && !panel_->PlaybackRewindButton->isEnabled());
    // Lets the pause take hold before the reference position is read. A missing position becomes
    // -1 and fails the check for pausedAt > 0.
    Wait(300);
    const qint64 pausedAt = control.PositionNow().value_or(-1);
    int blinks = 0;
    // Sampled every 50 ms for one second. Each change of look counts once, so two changes mean
    // that the button went over and came back at least once.
    bool look = panel_->PausePlaybackButton->onState();
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < 1000) {
        Wait(50);
        if (panel_->PausePlaybackButton->onState() != look) {
            look = !look;
            ++blinks;
        }
    }
    const qint64 stillAt = control.PositionNow().value_or(-1);
    QVERIFY2(pausedAt > 0 && std::abs(stillAt - pausedAt) <= 200,
             qPrintable(QStringLiteral("%1 -> %2").arg(pausedAt).arg(stillAt)));
    QVERIFY2(blinks >= 2, qPrintable(QString::number(blinks)));
    panel_->PausePlaybackButton->click();
    QVERIFY(!control.IsPaused());
    // Resuming must end the blinking in the normal look, even if the click came during the lit
    // phase.
    QVERIFY(!panel_->PausePlaybackButton->onState());
    Wait(800);
    // Only half of the 800 ms is demanded, because sound may take a moment to start again.
    QVERIFY(control.PositionNow().value_or(0) >= stillAt + 400);

    // Jumps of a tenth, measured on the slider and heard in the position.
    const auto expectNear = [&](qint64 expected) {
        const qint64 at = control.PositionNow().value_or(-1);
        if (std::abs(at - expected) > 400)
            QFAIL(qPrintable(QStringLiteral("at %1, expected %2").arg(at).arg(expected)));
    };
    // No events are processed between this reading and the click, so a position update cannot move
    // the slider in between and the difference of 10 is exact.
    int before = panel_->PlaybackSlider->position();
    panel_->PlaybackForwardButton->click();
    QCOMPARE(panel_->PlaybackSlider->position(), before + 10);
    // Steps times 60 ms: from step 40, for example, the jump goes to 50, which is 3000 ms.
    expectNear((before + 10) * 60);
    if (QTest::currentTestFailed())
        return;
    before = panel_->PlaybackSlider->position();
    panel_->PlaybackRewindButton->click();
    QCOMPARE(panel_->PlaybackSlider->position(), before - 10);
    expectNear((before - 10) * 60);
    if (QTest::currentTestFailed())
        return;

    // Dragging the knob to the middle plays on from there.
    TKelvraSlider* slider = panel_->PlaybackSlider;
    const QPoint middle(slider->width() / 2, slider->height() / 2);
    // The press lands at a quarter of the width and the knob is then pulled, so the target comes
    // from the movement and the release, not from the first click.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, middle.y()));
    QTest::mouseMove(slider, middle);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
    QCOMPARE(slider->position(), 50);
    expectNear(3000);
    if (QTest::currentTestFailed())
        return;
    // Five steps past the middle are 300 ms more of sound, which shows that playing went on after
    // the release.
    QTRY_VERIFY_WITH_TIMEOUT(slider->position() >= 55, 2000);

    // The end of the file stops the panel.
    QTRY_VERIFY_WITH_TIMEOUT(!control.IsPlaying(), 6000);
    QVERIFY(!form_->Activity().PlaybackRunning());
    QCOMPARE(panel_->PlaybackPositionMaskEdit->displayText(), QStringLiteral("000:00:00"));
    QCOMPARE(slider->position(), 0);
    QCOMPARE(panel_->LeftPlaybackLevel->progress(), 0);
    QCOMPARE(panel_->RightPlaybackLevel->progress(), 0);
    QVERIFY(panel_->StartPlaybackButton->isEnabled());
    for (QWidget* disabled :
         std::initializer_list<QWidget*>{panel_->StopPlaybackButton, panel_->PausePlaybackButton,
                                         panel_->PlaybackForwardButton, panel_->PlaybackRewindButton, slider})
        QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));

    const std::vector<int16_t> heard = mic.Stop();
    // 30 windows are 3 seconds of tone. The stretch from the middle to the end alone lasts about
    // that long, and the play before it gives the margin; the pause adds nothing.
    QVERIFY2(WindowsWithTone(heard, 440) >= 30, qPrintable(QString::number(WindowsWithTone(heard, 440))));
}

void PlaybackPanelTest::compressedRecordingsPlay_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("hz");
    // The two files carry different tones, so hearing the wrong one would fail the row.
    QTest::newRow("mp3") << "tone.mp3" << 660;
    QTest::newRow("wma") << "tone.wma" << 550;
}

void PlaybackPanelTest::compressedRecordingsPlay() {
    QFETCH(QString, file);
    QFETCH(int, hz);
    PlaybackControl& control = panel_->Control();
    OpenFile(F(file));
    Listener mic;
    Wait(300);
    PressPlay();
    QVERIFY(control.IsPlaying());
    QCOMPARE(control.PlayingPath(), F(file));
    // Compressed formats store sound in whole frames and may pad the ends, so the length is not
    // compared exactly as it is for the wave.
    QVERIFY2(std::abs(control.PlaybackLength() - 3000) <= 100,
             qPrintable(QString::number(control.PlaybackLength())));
    QTRY_VERIFY_WITH_TIMEOUT(panel_->PlaybackSlider->position() >= 30, 2500);
    QVERIFY(std::abs(panel_->LeftPlaybackLevel->progress() - 50) <= 12);
    QTRY_VERIFY_WITH_TIMEOUT(!control.IsPlaying(), 4000);
    // 20 of about 30 possible windows, which leaves room for the start and the end of the sound.
    QVERIFY(WindowsWithTone(mic.Stop(), hz) >= 20);
}

void PlaybackPanelTest::wmaRecordingPlaysThroughItsPlaybackSet() {
    // A WMA recording as the engine leaves it: the stream with its provisional header, and the
    // final header beside it.
    const QString source = Tone(770, 3);
    const QString complete = F("complete.wma");
    QVERIFY(MakeFile(source, {"-c:a", "wmav2", "-b:a", "128k"}, complete));
    QByteArray piped;
    // ffmpeg cannot go back in a pipe to fill in the totals in the header, so they stay as they
    // were first written. The format is named because a pipe has no extension to tell it.
    QVERIFY(RunTool(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-f", "lavfi", "-i", source, "-c:a", "wmav2", "-b:a", "128k", "-fflags",
                     "+bitexact", "-f", "asf", "pipe:1"},
                    &piped));
    const QByteArray final = Bytes(complete);
    // The final header is to take the place of the provisional one, so the sound data must begin
    // at the same offset in both.
    QCOMPARE(AsfHeaderLength(piped), AsfHeaderLength(final));
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("Show one.WMA"));
    QVERIFY(WriteBytes(recording, piped));
    QVERIFY(WriteBytes(HeaderFileOf(recording), final.left(AsfHeaderLength(final))));
    activities_->clipPath = recording;
    // The clip path has changed since the form started, and the panel has to look again before
    // Play can offer the clip.
    panel_->UpdateAvailability();

    PlaybackControl& control = panel_->Control();
    Listener mic;
    Wait(300);
    PressPlay(RecordingInstant);
    const QString set = folder.filePath(QStringLiteral("Show one.plst"));
    // The leading @ marks the path as a playback set instead of a sound file.
    QCOMPARE(control.PlayingPath(), QLatin1Char('@') + set);
    QCOMPARE(Bytes(set), (HeaderFileOf(recording) + "\r\n" + recording + "\r\n").toUtf8());
    QVERIFY2(std::abs(control.PlaybackLength() - 3000) <= 100,
             qPrintable(QString::number(control.PlaybackLength())));
    QTRY_VERIFY_WITH_TIMEOUT(!control.IsPlaying(), 5000);
    QVERIFY(WindowsWithTone(mic.Stop(), 770) >= 20);

    // The same file opened with File > Open plays as it stands.
    OpenFile(recording);
    // Opening the clip's own file does not delete it.
    QVERIFY(QFile::exists(recording));
    // Both kinds are on offer now and the opened file is preselected, so the path below has no @
    // and no set is involved.
    PressPlay(RecordingInstant | RecordingOpened);
    QCOMPARE(control.PlayingPath(), recording);
    panel_->StopPlaybackButton->click();
    QVERIFY(!control.IsPlaying());
}

void PlaybackPanelTest::faultyFilesGiveTheirMessageAndLeaveThePanelUsable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("deleteBeforePlay");
    // Readable here because QTest calls the data slots after initTestCase has made the tones.
    const QByteArray wave = Bytes(F("tone660.wav"));
    // The file has good content and exists while it is being opened; it is removed only before
    // Play, so the failure comes from the missing file and not from its content.
    QTest::newRow("missing") << "gone.wav" << wave << true;
    QTest::newRow("empty wave") << "empty.wav" << QByteArray() << false;
    // A plain PCM wave header takes 44 bytes, so at 30 the file ends before any sound data.
    QTest::newRow("wave cut inside its header") << "cut.wav" << wave.left(30) << false;
    QTest::newRow("wma cut inside its header") << "cut.wma" << Bytes(F("tone.wma")).left(100) << false;
    QTest::newRow("text named mp3") << "text.mp3"
                                    << QByteArray("just some words, no audio at all\n").repeated(40) << false;
    QTest::newRow("text named wav") << "text.wav" << QByteArray("RIFF? no. ").repeated(400) << false;
}

void PlaybackPanelTest::faultyFilesGiveTheirMessageAndLeaveThePanelUsable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, deleteBeforePlay);
    const QString path = F(name);
    QVERIFY(WriteBytes(path, content));
    OpenFile(path);
    if (deleteBeforePlay)
        QVERIFY(QFile::remove(path));

    QStringList allowed;
    // A deleted file must give message 28 with its path filled in. For damaged content any of the
    // 13 messages from 126 to 138 will do, because the kind of damage decides which one appears.
    if (deleteBeforePlay)
        allowed << ResourceMessageText(28, {path}, true);
    else
        for (int number = 126; number <= 138; ++number)
            allowed << ResourceMessageText(number, {}, true);
    QString shown;
    // This box follows the chooser. Its text is stored in shown, which outlives the call because
    // PressPlay returns only after both dialogs are answered.
    PressPlay(RecordingOpened, [&](QWidget* box) {
        shown = DialogDriver::Describe(box).text;
        DialogDriver::Click(box, mb::ResultOk);
    });
    QVERIFY2(allowed.contains(shown), qPrintable(shown));
    PlaybackControl& control = panel_->Control();
    QVERIFY(!control.IsPlaying());
    QVERIFY(!form_->Activity().PlaybackRunning());
    QVERIFY(!panel_->StopPlaybackButton->isEnabled());

    // The panel still plays a good file.
    OpenFile(F("tone660.wav"));
    PressPlay();
    QVERIFY(control.IsPlaying());
    panel_->StopPlaybackButton->click();
    QVERIFY(!control.IsPlaying());
}

void PlaybackPanelTest::aStartingRecordingStopsThePlayback() {
    OpenFile(F("tone6.wav"));
    PressPlay();
    PlaybackControl& control = panel_->Control();
    QVERIFY(control.IsPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(panel_->PlaybackSlider->position() > 0, 2000);
    // The checks follow without any waiting, so the playback has to be stopped by the time this
    // call returns.
    form_->Activity().AnnounceRecordingStart();
    QVERIFY(!control.IsPlaying());
    QVERIFY(!form_->Activity().PlaybackRunning());
    QCOMPARE(panel_->PlaybackSlider->position(), 0);
    // A stopped control has no position at all, which is not the same as position 0.
    QVERIFY(!control.PositionNow());
    // Closing the window also stops a playback (the shell asks through its hook).
    PressPlay();
    QVERIFY(control.IsPlaying());
    form_->Hooks().StopPlayback();
    QVERIFY(!control.IsPlaying());
}

KR_QTEST_MAIN(PlaybackPanelTest)
#include "tst_playbackpanel.moc"

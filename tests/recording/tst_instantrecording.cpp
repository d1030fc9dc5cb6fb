// Instant recording through the real main window, the real engine and the test sound server:
// Record, the "Record Setting" dialog, a tone played into the test speakers, Stop; the clip is
// decoded again and judged. Also the automatic stop, the free-space refusal, the numbering of
// clips, the levels and elapsed time while recording and the close question about an unsaved clip.
#include "CustomMessageUnit.h"
#include "InstantRecSettingForm.h"
#include "InstantRecordControl.h"
#include "InstantRecordingPanel.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "MainUnit.h"
#include "ScheduleDateTime.h"
#include "ScheduleItems.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "ScheduleRecord.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr double kToneSeconds = 3.0;

// The folder is fixed at build time through a macro, unlike the encoder test, which reads its
// folder from the environment.
QString TestProgramFolder() {
    return QStringLiteral(KR_PROGRAM_FOLDER);
}

// A 440 Hz tone at half of full scale, stereo CD quality, made once per test run.
QString ToneFile() {
    // The lambda runs on the first call only; later calls return the stored path without starting
    // sox again.
    static const QString path = [] {
        const QString file = TestHome() + QStringLiteral("/tone440.wav");
        // execute returns only when sox has ended, so the file is complete before anyone gets its
        // path.
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                           QStringLiteral("16"), file, QStringLiteral("synth"), QString::number(kToneSeconds),
                           QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                           QStringLiteral("0.5")});
        return file;
    }();
    return path;
}

// The clip decoded to mono 16-bit samples at 44100 Hz by ffmpeg, whatever its format.
std::vector<int16_t> Decode(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")});
    // Waiting first and reading afterwards works because QProcess collects the output in its own
    // buffer meanwhile.
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Two bytes make one sample, and an odd last byte is dropped. If nothing could be decoded the
    // vector is empty, MeasureTone returns zeros and the length check in the test fails.
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Both values stay 0 when no window is loud enough.
struct ToneFound {
    double seconds = 0;   // length of the stretch where the tone sounds
    double frequency = 0; // from the zero crossings within it
};

// Finds the tone by its loudness in 10 ms windows: a half-scale sine has an RMS of about 0.35.
ToneFound MeasureTone(const std::vector<int16_t>& samples) {
    // 441 samples are 10 ms at 44100 Hz, the rate Decode asks for; the divisions by 44100 below
    // rely on it too.
    constexpr size_t kWindow = 441;
    ToneFound found;
    // SIZE_MAX means that no loud window was seen yet, and it lets std::min take the first one
    // found.
    size_t first = SIZE_MAX, last = 0;
    // A last piece shorter than a whole window is not looked at.
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double sum = 0;
        for (size_t i = start; i < start + kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        // The limit is less than half of the tone's expected loudness, so lossy coding or a
        // slightly lower level does not break up the stretch, while near silence stays below it.
        if (std::sqrt(sum / kWindow) / 32768.0 > 0.15) {
            // first keeps the earliest loud window and last the end of the latest, so a quiet gap
            // between them counts as part of the tone.
            first = std::min(first, start);
            last = start + kWindow;
        }
    }
    if (first == SIZE_MAX)
        return found;
    // With first = 22050 and last = 154350 this gives 132300 / 44100 = 3.0 seconds. It is at least
    // one window long, so the division further down never meets zero.
    found.seconds = double(last - first) / 44100.0;
    int crossings = 0;
    // Counts each change of sign, with zero taken as positive. A sine changes sign twice per
    // period, so 3 seconds at 440 Hz give about 2640 crossings, and 2640 / 2 / 3 = 440.
    for (size_t i = first + 1; i < last; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    found.frequency = crossings / 2.0 / found.seconds;
    return found;
}

// The slash at the end matters because the tests append file names directly.
QString RecordingsFolder() {
    return WithTrailingSlash(RecordedFilesFolder());
}

QStringList ClipsIn(const QString& folder) {
    // The pattern fixes only the start of the name, so clips of every format are listed, sorted by
    // name.
    return QDir(folder).entryList({QStringLiteral("KRRecClip*")}, QDir::Files, QDir::Name);
}

// The widget under `root` whose accessible name is `name`, or null.
QWidget* ByAccessibleName(QWidget* root, const QString& name) {
    // Searches at all depths and returns the first exact match; root itself is not among the
    // candidates.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible && accessible->text(QAccessible::Name) == name)
            return widget;
    }
    return nullptr;
}

// How the dialog is to be answered.
struct DialogChoice {
    // Also the index into the radio button array in AnswerDialog, so the two orders must stay the
    // same.
    int recordAs = 0; // 0 WAVE, 1 MP3, 2 WMA
    bool stereo = true;
    // Empty means that the automatic stop is switched off.
    std::optional<QDateTime> autoStopAt;
};

void AnswerDialog(QWidget* widget, const DialogChoice& choice) {
    auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
    // A failed check leaves only this helper: the test is marked as failed but its caller carries
    // on. The message names the dialog that came instead.
    QVERIFY2(dialog, qPrintable(QStringLiteral("instead came: %1 / %2")
                                    .arg(widget->windowTitle(), DialogDriver::Describe(widget).text)));
    QRadioButton* const radios[] = {dialog->RecWaveRadioButton, dialog->RecMP3RadioButton,
                                    dialog->RecWMARadioButton};
    // The format is chosen first because the encoder list checked next belongs to it. WAVE is left
    // out of that check.
    radios[choice.recordAs]->click();
    if (choice.recordAs != 0)
        QVERIFY2(dialog->RecEncoderNamesComboBox->count() > 0, "the engine offers an encoder");
    dialog->StereoCheckBox->setChecked(choice.stereo);
    // Both check boxes are set in either direction, so the state in which the dialog opens does
    // not matter.
    dialog->AutoStopInstantRecCheck->setChecked(choice.autoStopAt.has_value());
    if (choice.autoStopAt) {
        dialog->StopDateComboBox->setDate(choice.autoStopAt->date());
        dialog->StopTimeComboBox->setTime(choice.autoStopAt->time());
    }
    // Pressed last, when all the fields above hold their values.
    dialog->StartButton->click();
}

} // namespace

class InstantRecordingTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void clipHoldsTheTone_data();
    void clipHoldsTheTone();
    void nextClipSkipsPastAGap();
    void automaticStopEndsTheRecordingOnTime();
    void stopTimeInThePastIsRefused();
    void notEnoughDiskSpaceRefusesTheStart();
    void closingWithAnUnsavedClipAsks();
    void scheduleStartEndsTheInstantRecording();
    void everyControlHasAnAccessibleName();

  private:
    // A one-time schedule in the list file, starting `startsIn` seconds from now.
    void WriteScheduleStartingIn(int startsIn, int lastsSeconds);
    // Presses Record and answers the dialog; true when a recording runs afterwards.
    bool StartRecording(const DialogChoice& choice, DialogDriver& driver);
    void PlayTone();

    // Built anew by init for each test and each data row, so changes made to the form do not carry
    // over.
    std::unique_ptr<TKelvraRecordMainForm> form_;
    // Kept as a member because the tone goes on sounding after PlayTone returns, and cleanup must
    // be able to end it.
    std::unique_ptr<QProcess> player_;
};

void InstantRecordingTest::init() {
    ForgetUser();
    // Emptying the folder makes the numbering start again, which the tests rely on when they
    // expect KRRecClip001.
    QDir(RecordingsFolder()).removeRecursively();
    QDir().mkpath(RecordingsFolder());
    // The form is created after the settings and the recordings folder were reset, so it starts
    // from the clean state.
    form_ = std::make_unique<TKelvraRecordMainForm>(TestProgramFolder());
    form_->SetTrayAvailable(false);
    DialogDriver driver;
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    QVERIFY(driver.AllAnswered());
    form_->show();
}

void InstantRecordingTest::cleanup() {
    // Runs after failed tests too, so each step checks first whether there is anything to end. A
    // player left running would sound into the next test's recording.
    if (player_) {
        player_->kill();
        player_->waitForFinished();
        player_.reset();
    }
    // The recording is ended while the form that owns its control still exists.
    if (form_ && form_->InstantRecording->InProgress())
        form_->InstantRecording->StopInstantRecording();
    if (form_)
        form_->SetForcedClose(true);
    form_.reset();
}

bool InstantRecordingTest::StartRecording(const DialogChoice& choice, DialogDriver& driver) {
    // The answer is queued before the click because the dialog opens and is answered while click()
    // is still running. The choice is copied into the lambda, so the answer does not depend on the
    // caller's temporary object.
    driver.Then([choice](QWidget* dialog) { AnswerDialog(dialog, choice); });
    form_->InstantRecordingPanel->InstantRecStartButton->click();
    // Read after the dialog has closed, so a refusal or a cancelled dialog gives false.
    return form_->InstantRecording->InProgress();
}

void InstantRecordingTest::PlayTone() {
    player_ = std::make_unique<QProcess>();
    player_->start(QStringLiteral("paplay"),
                   {QStringLiteral("-d"), QStringLiteral("kr_speakers"), ToneFile()});
    // Waits for the start only. The tone then plays while the test watches the meters, and the
    // test itself waits for the end of the process.
    QVERIFY(player_->waitForStarted());
}

void InstantRecordingTest::clipHoldsTheTone_data() {
    QTest::addColumn<int>("recordAs");
    QTest::addColumn<QString>("extension");
    // The numbers follow DialogChoice::recordAs, and the extension is compared exactly, in
    // capitals.
    QTest::newRow("WAVE") << 0 << "WAV";
    QTest::newRow("MP3") << 1 << "MP3";
    QTest::newRow("WMA") << 2 << "WMA";
}

void InstantRecordingTest::clipHoldsTheTone() {
    QFETCH(int, recordAs);
    QFETCH(QString, extension);
    TInstantRecordingPanel& panel = *form_->InstantRecordingPanel;
    DialogDriver driver;
    QVERIFY(StartRecording({recordAs, true, {}}, driver));
    QVERIFY(driver.AllAnswered());
    QCOMPARE(driver.Unexpected(), 0);
    QVERIFY(!panel.InstantRecStartButton->isEnabled());
    QVERIFY(panel.InstantRecStopButton->isEnabled());
    QVERIFY(form_->Activity().InstantRecording());
    QCOMPARE(form_->RecordingsPanel->text(), QStringLiteral("Recordings:1"));
    // Read while the recording runs and kept, so that it can be compared with the unsaved clip
    // after Stop.
    const QString clip = form_->InstantRecording->ClipPath();
    QCOMPARE(QFileInfo(clip).fileName(), QStringLiteral("KRRecClip001.") + extension);
    QVERIFY(form_->FilePanel->text().startsWith(QStringLiteral("File: ")));

    // Half a second of quiet goes before the tone, so its beginning falls inside the clip.
    // MeasureTone finds the edges itself, so the exact length of the quiet does not matter.
    QTest::qWait(500);
    PlayTone();
    // A half-scale tone shows as about half on both meters while it sounds.
    QTRY_VERIFY_WITH_TIMEOUT(panel.LeftInstantRecLevel->progress() >= 40, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.RightInstantRecLevel->progress() >= 40, 1000);
    // Together with the waits above this puts the level between 40 and 60, around the 50 of a
    // half-scale tone. A meter that only jumps to its maximum would fail here.
    QVERIFY(panel.LeftInstantRecLevel->progress() <= 60);
    QVERIFY(panel.RightInstantRecLevel->progress() <= 60);
    QTRY_VERIFY_WITH_TIMEOUT(player_->state() == QProcess::NotRunning, 10000);
    // Another second lets sound still on its way through the sound server reach the clip before
    // Stop.
    QTest::qWait(1000);
    const QString elapsed = panel.InstantRecMaskEdit->displayText();
    // Comparing as text works because every field has a fixed width with leading zeros. The lower
    // limit is the length of the tone; the upper one leaves room for the waits and a slow start.
    QVERIFY2(elapsed >= QStringLiteral("000:00:03") && elapsed <= QStringLiteral("000:00:09"),
             qPrintable(elapsed));

    panel.InstantRecStopButton->click();
    // No waiting here: when the click returns, the recording must be over and the clip must be
    // readable for the decoding below.
    QVERIFY(!form_->InstantRecording->InProgress());
    QCOMPARE(panel.LeftInstantRecLevel->progress(), 0);
    QCOMPARE(panel.RightInstantRecLevel->progress(), 0);
    QVERIFY(panel.InstantRecStartButton->isEnabled());
    QVERIFY(!panel.InstantRecStopButton->isEnabled());
    QVERIFY(!panel.InstantRecordingLabel->isVisible());
    QCOMPARE(form_->RecordingsPanel->text(), QStringLiteral("Recordings:0"));
    QVERIFY(form_->InstantRecordedFileDetailsMenu->isEnabled());
    // Stop does not save the clip. It stays marked as unsaved, which is what the question before
    // the next recording or at closing depends on.
    QCOMPARE(form_->InstantRecording->UnsavedClip(), clip);

    const ToneFound tone = MeasureTone(Decode(clip));
    // Accepts 2.7 to 3.3 seconds and, on the next line, 425 to 455 Hz, since the tone has to
    // survive mixing and lossy formats, not stay exact.
    QVERIFY2(std::abs(tone.seconds - kToneSeconds) <= 0.3, qPrintable(QString::number(tone.seconds)));
    QVERIFY2(std::abs(tone.frequency - 440) <= 15, qPrintable(QString::number(tone.frequency)));
    if (recordAs == 2)
        QVERIFY(QFileInfo::exists(RecordingsFolder() + QStringLiteral("KRRecClip001.KR.HDR")));
}

void InstantRecordingTest::nextClipSkipsPastAGap() {
    {
        DialogDriver first;
        // Format 0, mono, no automatic stop.
        QVERIFY(StartRecording({0, false, {}}, first));
        QTest::qWait(3000);
        form_->InstantRecordingPanel->InstantRecStopButton->click();
    }
    QCOMPARE(ClipsIn(RecordingsFolder()), QStringList{QStringLiteral("KRRecClip001.WAV")});

    // Clips of an earlier run with a gap in their numbers; another format counts apart.
    for (const char* name : {"KRRecClip007.WAV", "KRRecClip009.MP3", "KRRecClipNotANumber.WAV"}) {
        // Opening for writing is enough to create an empty file, which is closed at the end of
        // each round. Only the names matter for the numbering.
        QFile file(RecordingsFolder() + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DialogDriver second;
    second.Answer(mb::ResultNo); // do not save the unsaved first clip
    // The question about the unsaved clip comes before the setting dialog, so its answer had to be
    // queued before StartRecording adds its own.
    QVERIFY(StartRecording({0, false, {}}, second));
    QCOMPARE(second.Seen().at(0).text, ResourceMessageText(94, {}, false));
    // The highest WAV number is 7, so the next is 8. The gap from 002 to 006 is not filled, the
    // MP3 clip with number 9 does not count, and the name without a number is ignored.
    QCOMPARE(QFileInfo(form_->InstantRecording->ClipPath()).fileName(), QStringLiteral("KRRecClip008.WAV"));
    QTest::qWait(3000);
    form_->InstantRecordingPanel->InstantRecStopButton->click();
    // The new clip replaced the unsaved one before it.
    QVERIFY(!QFileInfo::exists(RecordingsFolder() + QStringLiteral("KRRecClip001.WAV")));
    QVERIFY(QFileInfo(RecordingsFolder() + QStringLiteral("KRRecClip008.WAV")).size() > 46);
}

void InstantRecordingTest::automaticStopEndsTheRecordingOnTime() {
    const QDateTime stopAt = QDateTime::currentDateTime().addSecs(5);
    DialogDriver driver;
    QVERIFY(StartRecording({0, true, stopAt}, driver));
    QVERIFY(form_->InstantRecording->AutoStop());
    // Lateness is measured against the time the control really took over, which may differ from
    // the requested one by up to a second after its way through the date and time pickers.
    const QDateTime planned = form_->InstantRecording->AutoStopAt();
    QVERIFY(std::abs(planned.secsTo(stopAt)) <= 1);
    QDateTime stoppedAt;
    // Connected once the recording runs, so the first report of not recording is the automatic
    // stop. The moment is noted in the signal itself, not when the wait below next looks.
    connect(form_->InstantRecording, &InstantRecordControl::stateChanged, this, [&](bool recording) {
        if (!recording)
            stoppedAt = QDateTime::currentDateTime();
    });
    QTRY_VERIFY_WITH_TIMEOUT(stoppedAt.isValid(), 10000);
    // Must not be negative: stopping before the planned time counts as a failure just like
    // stopping too late.
    const qint64 lateMs = planned.msecsTo(stoppedAt);
    // One tick of the 100 ms schedule timer, with room for a busy machine.
    QVERIFY2(lateMs >= 0 && lateMs <= 600, qPrintable(QString::number(lateMs)));
    QVERIFY(!form_->Activity().InstantRecording());
    QVERIFY(QFileInfo(form_->InstantRecording->ClipPath()).size() > 46);
}

void InstantRecordingTest::stopTimeInThePastIsRefused() {
    DialogDriver driver;
    bool stillOpen = false;
    // Captures by reference, which holds because all of this runs inside the click on Record
    // below, while the local variables still exist.
    driver.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
        // Pressed outside the driver's own turn, so that it can answer the message.
        QTimer::singleShot(0, dialog, [&stillOpen, dialog] {
            dialog->AutoStopInstantRecCheck->setChecked(true);
            const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
            dialog->StopDateComboBox->setDate(past.date());
            dialog->StopTimeComboBox->setTime(past.time());
            dialog->StartButton->click(); // message 209, answered below
            // Read after the message was answered: the refusal must leave the dialog open so that
            // the user can correct the time.
            stillOpen = dialog->isVisible();
            // Closes the dialog without recording; otherwise the click on Record would not return.
            dialog->CancelButton->click();
        });
    });
    driver.Answer(mb::ResultOk);
    // Everything prepared above happens during this click: the dialog, the refused Start, the
    // message and Cancel.
    form_->InstantRecordingPanel->InstantRecStartButton->click();
    QVERIFY(driver.AllAnswered());
    QVERIFY(stillOpen);
    QCOMPARE(driver.Seen().size(), 2);
    QCOMPARE(driver.Seen().at(1).text, ResourceMessageText(209, {}, false));
    QVERIFY(!form_->InstantRecording->InProgress());
    // The refusal must come before any clip file is created.
    QVERIFY(ClipsIn(RecordingsFolder()).isEmpty());
}

void InstantRecordingTest::notEnoughDiskSpaceRefusesTheStart() {
    QString askedFolder;
    // Replaces the disk-space check with one that notes the folder, reports 1234 KB missing and
    // refuses. The form is rebuilt for the next test, so the replacement ends with this one.
    form_->InstantRecording->services.diskSpaceForTimedRecording =
        [&](const QString& folder, const QDateTime&, const QDateTime&, const kr::WAVEFORMATEX&, int32_t,
            int32_t, int32_t, qint64& shortfallKb) {
            askedFolder = folder;
            shortfallKb = 1234;
            return false;
        };
    DialogDriver driver;
    driver.Then([](QWidget* dialog) {
        // An automatic stop an hour ahead is set because the replaced check concerns recordings
        // with a known end.
        AnswerDialog(dialog, {0, true, QDateTime::currentDateTime().addSecs(3600)});
    });
    // Two messages follow the setting dialog: 66 with the missing amount, answered with OK, then
    // 111, answered with No, which gives up the start.
    driver.Answer(mb::ResultOk).Answer(mb::ResultNo);
    form_->InstantRecordingPanel->InstantRecStartButton->click();
    QVERIFY(driver.AllAnswered());
    QCOMPARE(askedFolder, RecordingsFolder());
    QCOMPARE(driver.Seen().size(), 3);
    QCOMPARE(driver.Seen().at(1).text, ResourceMessageText(66, {QStringLiteral("1234 KB")}, true));
    QCOMPARE(driver.Seen().at(2).text, ResourceMessageText(111, {}, false));
    QVERIFY(!form_->InstantRecording->InProgress());
    QVERIFY(!form_->Activity().InstantRecording());
    QVERIFY(form_->InstantRecordingPanel->InstantRecStartButton->isEnabled());
    QVERIFY(ClipsIn(RecordingsFolder()).isEmpty());
    // A refused start must not leave the schedule timer switched off, or later schedules would not
    // begin.
    QVERIFY(form_->ScheduleRecordingTimer->isActive());
}

void InstantRecordingTest::closingWithAnUnsavedClipAsks() {
    {
        DialogDriver recordDriver;
        QVERIFY(StartRecording({0, false, {}}, recordDriver));
        QTest::qWait(3000);
        form_->InstantRecordingPanel->InstantRecStopButton->click();
        QCOMPARE(recordDriver.Unexpected(), 0);
    }
    // The path is still available after Stop and is kept here because the form is about to close.
    const QString clip = form_->InstantRecording->ClipPath();
    QVERIFY(QFileInfo::exists(clip));

    QCOMPARE(form_->Activities().UnsavedInstantClip(), clip);
    DialogDriver closeDriver;
    closeDriver.Answer(mb::ResultNo);
    // close() returns true only if the form accepts the closing, so answering No to saving must
    // not hold it back.
    QVERIFY(form_->close());
    QVERIFY2(closeDriver.AllAnswered(), qPrintable(closeDriver.Texts().join('|')));
    QCOMPARE(closeDriver.Seen().size(), 1);
    QCOMPARE(closeDriver.Seen().at(0).text, ResourceMessageText(94, {}, false));
    // Closing removes the clip; Save As would have written a copy elsewhere.
    QVERIFY(!QFileInfo::exists(clip));
}

void InstantRecordingTest::WriteScheduleStartingIn(int startsIn, int lastsSeconds) {
    using namespace kr::schedules;
    TScheduleRecord item = test::PendingItem(1, QStringLiteral("Shared"), QStringLiteral("One Time Only"), 0);
    // These times count in days, so seconds are divided by 86400: 8 seconds are about 0.0000926 of
    // a day.
    item.StartDateTime = NowLocal() + startsIn / 86400.0;
    item.StopDateTime = item.StartDateTime + lastsSeconds / 86400.0;
    // The last day of the schedule is the day it starts on, in line with its one-time frequency.
    item.FrequencyStopDate = DateOf(item.StartDateTime);
    test::WriteScheduleList({NewItemLine(item)});
}

// The input device is shared: a schedule that starts while an instant recording runs stops the
// instant recording (its clip is kept) and records; Record during the schedule runs beside it.
void InstantRecordingTest::scheduleStartEndsTheInstantRecording() {
    // The form made by init goes away first, because the schedule has to be in the list file
    // before a form starts up and reads it.
    form_->SetForcedClose(true);
    form_.reset();
    QDir(kr::schedules::DefaultScheduleDataFolder()).removeRecursively();
    // Eight seconds must cover the start of the new form and of the instant recording below; the
    // schedule then lasts long enough for a second recording beside it.
    WriteScheduleStartingIn(8, 8);
    form_ = std::make_unique<TKelvraRecordMainForm>(TestProgramFolder());
    form_->SetTrayAvailable(false);
    {
        DialogDriver driver;
        QVERIFY(form_->InitApplicationAfterFormsCreation());
        QCOMPARE(driver.Unexpected(), 0);
    }
    form_->show();
    {
        DialogDriver driver;
        // This recording must be running before the schedule's start time comes.
        QVERIFY(StartRecording({0, true, {}}, driver));
    }
    const QString clip = form_->InstantRecording->ClipPath();
    {
        DialogDriver quiet;
        // The wait keeps the event loop running, so the form's own timer starts the schedule.
        QTRY_VERIFY_WITH_TIMEOUT(form_->Activity().ScheduleRecordings() == 1, 15000);
        QVERIFY(!form_->InstantRecording->InProgress());
        QVERIFY(!form_->Activity().InstantRecording());
        QVERIFY(QFileInfo(clip).size() > 46);
        // Still 1, but now it counts the schedule in place of the instant recording.
        QCOMPARE(form_->RecordingsPanel->text(), QStringLiteral("Recordings:1"));
        QCOMPARE(quiet.Unexpected(), 0);
    }

    // The other way round: Record while the schedule records runs beside it. The clip the
    // schedule ended is still unsaved, so Record asks about it first.
    {
        DialogDriver driver;
        driver.Answer(mb::ResultNo);
        QVERIFY(StartRecording({0, true, {}}, driver));
        QCOMPARE(driver.Seen().at(0).text, ResourceMessageText(94, {}, false));
    }
    // Both recordings count now, so the schedule must still be running at this point.
    QCOMPARE(form_->RecordingsPanel->text(), QStringLiteral("Recordings:2"));
    QTest::qWait(2000);
    form_->InstantRecordingPanel->InstantRecStopButton->click();
    QVERIFY(QFileInfo(form_->InstantRecording->ClipPath()).size() > 46);
    // Nothing stops the schedule by hand; it must end at its own stop time.
    QTRY_VERIFY_WITH_TIMEOUT(form_->Activity().ScheduleRecordings() == 0, 15000);
    // Removes the list again so that the form of the next test does not meet this schedule.
    QDir(kr::schedules::DefaultScheduleDataFolder()).removeRecursively();
}

void InstantRecordingTest::everyControlHasAnAccessibleName() {
    QWidget* panel = form_->InstantRecordingPanel;
    for (const char* name : {"Record ..", "Stop", "Elapsed recording time", "Left level", "Right level"})
        QVERIFY2(ByAccessibleName(panel, QLatin1String(name)), name);

    // The dialog belongs to the form and exists without being opened, so its names can be checked
    // without a driver.
    TInstantRecSettingForm& dialog = *form_->InstantRecSettingForm;
    const QStringList names = {"Change Record Source",
                               "Setting the Record Source",
                               "Change Record Quality",
                               "Stereo",
                               "WAVE",
                               "MP3",
                               "WMA",
                               "Available Encoders",
                               "Encoder Format / Rate",
                               "Grab Length",
                               "Longer grab length",
                               "Shorter grab length",
                               "Automatically stop recording",
                               "Stop Date",
                               "Stop Time",
                               "Start",
                               "Cancel"};
    for (const QString& name : names)
        QVERIFY2(ByAccessibleName(&dialog, name), qPrintable(name));
    // Every interactive control of the dialog is named.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // Date and time pickers are covered as well, since they derive from QAbstractSpinBox.
        // Labels and plain containers are passed over.
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QComboBox*>(widget) &&
            !qobject_cast<QLineEdit*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget))
            continue;
        if (widget->parent() && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue; // the line edit inside a date or time picker
        // Inner parts of a combo box, such as its line edit, are skipped; the combo box itself is
        // checked in its own turn.
        if (widget->parent() && qobject_cast<QComboBox*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // On a failure the object name tells which control has no name.
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                 qPrintable(widget->objectName()));
    }
}

KR_QTEST_MAIN(InstantRecordingTest)
#include "tst_instantrecording.moc"

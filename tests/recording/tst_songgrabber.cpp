// The Song Grabber through the real main window, the real engine and the test sound server: switch
// it on, play tone A then tone B, Keep while B plays, Stop; the clip is decoded and judged. Also
// switching it off without Keep, which must leave no part file, session or thread behind.
#include "CustomMessageUnit.h"
#include "InstantRecSettingForm.h"
#include "InstantRecordControl.h"
#include "InstantRecordingPanel.h"
#include "KelvraButton.h"
#include "MainUnit.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SongGrabberControl.h"
#include "SongGrabberPanel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr double kRate = 44100;

QString Sox(const QStringList& args) {
    QProcess::execute(QStringLiteral("sox"), args);
    return args.last();
}

// Tone A (440 Hz, 3 s) followed by tone B (997 Hz) in one file, both at half of full scale. B is
// no whole number of periods in a capture buffer (a quarter second), so a lost or repeated buffer
// breaks its phase.
QString TonesFile(double secondsOfB) {
    const QString folder = TestHome() + QLatin1Char('/');
    const QString a = folder + QStringLiteral("a.wav"), b = folder + QStringLiteral("b.wav");
    const QString both = folder + QStringLiteral("ab-%1.wav").arg(secondsOfB);
    const QStringList pcm = {"-r", "44100", "-c", "2", "-b", "16"};
    QProcess::execute(QStringLiteral("sox"),
                      QStringList{"-n"} + pcm + QStringList{a, "synth", "3", "sine", "440", "vol", "0.5"});
    QProcess::execute(QStringLiteral("sox"),
                      QStringList{"-n"} + pcm +
                          QStringList{b, "synth", QString::number(secondsOfB), "sine", "997", "vol", "0.5"});
    Sox({a, b, both});
    return both;
}

std::vector<int16_t> Decode(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar", "44100", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Zero crossings per second in [from, from + count), as twice the frequency of a tone.
double FrequencyAt(const std::vector<int16_t>& s, size_t from, size_t count) {
    int crossings = 0;
    const size_t end = std::min(s.size(), from + count);
    for (size_t i = from + 1; i < end; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / 2.0 / (double(end - from) / kRate);
}

size_t FirstLoudSample(const std::vector<int16_t>& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > 8000)
            return i;
    return s.size();
}

// The largest step away from a pure sine of `hz` over [from, to): a sample missing or repeated
// shows as a jump far above the rounding noise.
double LargestBreak(const std::vector<int16_t>& s, double hz, size_t from, size_t to) {
    const double twoCos = 2 * std::cos(2 * M_PI * hz / kRate);
    double largest = 0;
    for (size_t n = std::max<size_t>(from, 1); n + 1 < to && n + 1 < s.size(); ++n)
        largest = std::max(largest, std::abs(double(s[n + 1]) - twoCos * s[n] + double(s[n - 1])));
    return largest;
}

int ThreadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

QStringList PartFiles() {
    return QDir(WithTrailingSlash(RecordedFilesFolder()))
        .entryList({QStringLiteral("_VMKR2_*")}, QDir::Files);
}

} // namespace

class SongGrabberTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void keptClipHoldsBothTones_data();
    void keptClipHoldsBothTones();
    void keptClipSpansAPartJoinWithoutBreak();
    void disablingWithoutKeepLeavesNothingBehind();
    void enabledSettingStartsTheRingAtStartUp();
    void enablingDuringAnInstantRecordingAsks();
    void grabLengthKeepsOnlyTheLastMinutes();
    void everyControlHasAnAccessibleName();

  private:
    // Switches the Song Grabber on through its dialog with the output format `recordAs`.
    void Enable(int recordAs);
    void Play(const QString& file);
    // Keep now, wait, Stop; returns the clip.
    QString KeepAndStop(int keepForMs);

    std::unique_ptr<TKelvraRecordMainForm> form_;
    std::unique_ptr<QProcess> player_;
    QElapsedTimer sinceEnabled_;
};

void SongGrabberTest::init() {
    ForgetUser();
    QDir(WithTrailingSlash(RecordedFilesFolder())).removeRecursively();
    QDir().mkpath(RecordedFilesFolder());
    form_ = std::make_unique<TKelvraRecordMainForm>(QStringLiteral(KR_PROGRAM_FOLDER));
    form_->SetTrayAvailable(false);
    DialogDriver driver;
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    QVERIFY(driver.AllAnswered());
    form_->show();
}

void SongGrabberTest::cleanup() {
    if (player_) {
        player_->kill();
        player_->waitForFinished();
        player_.reset();
    }
    if (form_) {
        form_->SetForcedClose(true);
        form_->close();
    }
    form_.reset();
}

void SongGrabberTest::Enable(int recordAs) {
    DialogDriver driver;
    driver.Then([recordAs](QWidget* widget) {
        auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
        QVERIFY(dialog);
        QRadioButton* const radios[] = {dialog->RecWaveRadioButton, dialog->RecMP3RadioButton,
                                        dialog->RecWMARadioButton};
        radios[recordAs]->click();
        dialog->StereoCheckBox->setChecked(true);
        dialog->StartButton->click();
    });
    form_->SongGrabberPanel->SongGrabberEnableButton->click();
    sinceEnabled_.start();
    QVERIFY(driver.AllAnswered());
    QCOMPARE(driver.Unexpected(), 0);
    QVERIFY(form_->SongGrabber->IsSongGrabberEnabledAndRecording());
    QVERIFY(form_->Activity().SongGrabberRunning());
    QVERIFY(form_->SongGrabberPanel->SGrabberRecStartButton->isEnabled());
    QVERIFY(!form_->InstantRecordingPanel->InstantRecStartButton->isEnabled());
}

void SongGrabberTest::Play(const QString& file) {
    player_ = std::make_unique<QProcess>();
    player_->start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("kr_speakers"), file});
    QVERIFY(player_->waitForStarted());
}

QString SongGrabberTest::KeepAndStop(int keepForMs) {
    DialogDriver driver;
    form_->SongGrabberPanel->SGrabberRecStartButton->click();
    if (!form_->InstantRecording->InProgress())
        return QStringLiteral("Keep did not start a recording");
    if (!form_->SongGrabberPanel->SGRecStopButton->isEnabled() ||
        form_->InstantRecordingPanel->InstantRecStopButton->isEnabled())
        return QStringLiteral("the Song Grabber's Stop ends a kept recording");
    QTest::qWait(keepForMs);
    // The join's progress dialog closes by itself when done.
    driver.Then([](QWidget*) {});
    form_->SongGrabberPanel->SGRecStopButton->click();
    if (driver.Unexpected() != 0)
        return QStringLiteral("unexpected: ") + driver.Texts().join('|');
    return form_->InstantRecording->ClipPath();
}

void SongGrabberTest::keptClipHoldsBothTones_data() {
    QTest::addColumn<int>("recordAs");
    QTest::addColumn<QString>("extension");
    QTest::newRow("WAVE") << 0 << "WAV";
    QTest::newRow("MP3") << 1 << "MP3";
    QTest::newRow("WMA") << 2 << "WMA";
}

void SongGrabberTest::keptClipHoldsBothTones() {
    QFETCH(int, recordAs);
    QFETCH(QString, extension);
    const QString tones = TonesFile(8);
    Enable(recordAs);
    QTest::qWait(1000);
    Play(tones);
    QTest::qWait(5500); // tone B plays
    const QString clip = KeepAndStop(2000);
    const double ranSeconds = double(sinceEnabled_.elapsed()) / 1000.0;
    QCOMPARE(QFileInfo(clip).fileName(), QStringLiteral("KRRecClip001.") + extension);
    QVERIFY(form_->InstantRecording->KeptSongGrabberClip());
    QVERIFY(!form_->InstantRecording->InProgress());
    // A new ring begins, and nothing of the last one is left but the clip.
    QVERIFY(form_->SongGrabber->IsSongGrabberEnabledAndRecording());
    QCOMPARE(PartFiles(), QStringList{QStringLiteral("_VMKR2_sg_0")});

    const std::vector<int16_t> samples = Decode(clip);
    const double seconds = samples.size() / kRate;
    QVERIFY2(seconds > ranSeconds - 2.5 && seconds <= ranSeconds + 0.3,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(seconds).arg(ranSeconds)));
    const size_t toneStart = FirstLoudSample(samples);
    QVERIFY(toneStart < samples.size());
    const double first = FrequencyAt(samples, toneStart + 4410, 88200);
    QVERIFY2(std::abs(first - 440) < 15, qPrintable(QString::number(first)));
    const double last = FrequencyAt(samples, samples.size() - 44100, 22050);
    QVERIFY2(std::abs(last - 997) < 25, qPrintable(QString::number(last)));
}

void SongGrabberTest::keptClipSpansAPartJoinWithoutBreak() {
    const QString tones = TonesFile(70);
    Enable(0);
    QTest::qWait(500);
    Play(tones);
    QTest::qWait(63000); // past the first one-minute part, tone B plays
    const QString clip = KeepAndStop(2000);
    const double ranSeconds = double(sinceEnabled_.elapsed()) / 1000.0;
    QVERIFY2(QFileInfo::exists(clip), qPrintable(clip));

    const std::vector<int16_t> samples = Decode(clip);
    const double seconds = samples.size() / kRate;
    QVERIFY2(seconds > 61 && seconds > ranSeconds - 2.5 && seconds <= ranSeconds + 0.3,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(seconds).arg(ranSeconds)));
    const size_t toneStart = FirstLoudSample(samples);
    QVERIFY2(std::abs(FrequencyAt(samples, toneStart + 4410, 88200) - 440) < 15,
             "the clip begins with tone A");
    // Tone B runs from 3 s after tone A's start to the end: every sample of it must follow the
    // sine, also where one part ends and the next begins.
    const size_t bFrom = toneStart + size_t(3.2 * kRate), bTo = samples.size() - size_t(0.1 * kRate);
    QVERIFY2(std::abs(FrequencyAt(samples, bFrom, bTo - bFrom) - 997) < 5, "tone B fills the rest");
    const double largest = LargestBreak(samples, 997, bFrom, bTo);
    QVERIFY2(largest < 300, qPrintable(QStringLiteral("a break of %1 in tone B").arg(largest)));
}

void SongGrabberTest::disablingWithoutKeepLeavesNothingBehind() {
    // One round first, so that threads the program starts once (mixer, dialogs) are counted.
    Enable(0);
    QTest::qWait(1500);
    form_->SongGrabberPanel->SongGrabberEnableButton->click();
    QTRY_VERIFY(!form_->Activity().SongGrabberRunning());
    QTest::qWait(500);
    const int threads = ThreadCount();

    Enable(0);
    QTest::qWait(2500);
    QVERIFY(PartFiles().contains(QStringLiteral("_VMKR2_sg_0")));
    QVERIFY(ThreadCount() > threads);
    DialogDriver driver;
    form_->SongGrabberPanel->SongGrabberEnableButton->click();
    QCOMPARE(driver.Seen().size(), 0);
    QVERIFY(!form_->SongGrabber->Enabled());
    QVERIFY(!form_->SongGrabber->Running());
    QVERIFY(form_->SongGrabber->Handle() == nullptr);
    QVERIFY(!form_->Activity().SongGrabberRunning());
    QCOMPARE(PartFiles(), QStringList());
    QVERIFY(form_->InstantRecording->ClipPath().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), threads, 5000);
    bool enabled = true;
    ReadSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, enabled);
    QVERIFY(!enabled);
    QVERIFY(form_->InstantRecordingPanel->InstantRecStartButton->isEnabled());
}

void SongGrabberTest::enabledSettingStartsTheRingAtStartUp() {
    form_->SetForcedClose(true);
    form_->close();
    QVERIFY(WriteSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, true) ==
            SettingOk);
    form_ = std::make_unique<TKelvraRecordMainForm>(QStringLiteral(KR_PROGRAM_FOLDER));
    form_->SetTrayAvailable(false);
    DialogDriver driver;
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    QCOMPARE(driver.Seen().size(), 0);
    QVERIFY(form_->SongGrabber->IsSongGrabberEnabledAndRecording());
    QVERIFY(form_->SongGrabberPanel->SongGrabberEnableButton->checked());
    QCOMPARE(form_->SongGrabberPanel->SongGrabberEnableButton->caption(), QStringLiteral("Enab&led"));
    QTRY_VERIFY(PartFiles().contains(QStringLiteral("_VMKR2_sg_0")));
    // Closing the program discards the ring.
    form_->SetForcedClose(true);
    QVERIFY(form_->close());
    QVERIFY(!form_->Activity().SongGrabberRunning());
    QCOMPARE(PartFiles(), QStringList());
}

void SongGrabberTest::enablingDuringAnInstantRecordingAsks() {
    {
        DialogDriver driver;
        driver.Then([](QWidget* widget) {
            auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
            dialog->RecWaveRadioButton->click();
            dialog->StartButton->click();
        });
        form_->InstantRecordingPanel->InstantRecStartButton->click();
        QVERIFY(form_->InstantRecording->InProgress());
    }
    QVERIFY(!form_->SongGrabberPanel->SongGrabberEnableButton->isEnabled());

    // The switch as the program turns it (the button itself is off while recording): the dialog,
    // then message 205 answered No.
    DialogDriver switchDriver;
    switchDriver.Then([](QWidget* widget) {
        QTimer::singleShot(0, widget,
                           [widget] { qobject_cast<TInstantRecSettingForm*>(widget)->StartButton->click(); });
    });
    switchDriver.Answer(mb::ResultNo);
    form_->SongGrabber->SongGrabberEnableButtonClick();
    QVERIFY(switchDriver.AllAnswered());
    QCOMPARE(switchDriver.Seen().size(), 2);
    QCOMPARE(switchDriver.Seen().at(1).text, ResourceMessageText(205, {}, false));
    QVERIFY(form_->SongGrabber->Enabled());
    QVERIFY(!form_->SongGrabber->Running());
    QVERIFY(form_->InstantRecording->InProgress());
    QCOMPARE(PartFiles(), QStringList());
    form_->InstantRecordingPanel->InstantRecStopButton->click();
}

// Over six minutes of real time: run alone (KR_LONG_TESTS=1, see tests/recording/CMakeLists.txt).
void SongGrabberTest::grabLengthKeepsOnlyTheLastMinutes() {
    if (qEnvironmentVariableIntValue("KR_LONG_TESTS") != 1)
        QSKIP("a long test; set KR_LONG_TESTS=1 to run it");
    const QString tones = TonesFile(400);
    {
        DialogDriver driver;
        driver.Then([](QWidget* widget) {
            auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
            dialog->RecWaveRadioButton->click();
            dialog->SoundGrabberRecordDuration->setText(QStringLiteral("5"));
            dialog->StartButton->click();
        });
        form_->SongGrabberPanel->SongGrabberEnableButton->click();
    }
    sinceEnabled_.start();
    QVERIFY(form_->SongGrabber->IsSongGrabberEnabledAndRecording());
    QCOMPARE(SongGrabberControl::GetGrabMinutes(), 5);
    Play(tones); // tone A for the first 3 s, then tone B
    QTest::qWait(6 * 60 * 1000 + 20000);
    const QString clip = KeepAndStop(1000);
    const double ranSeconds = double(sinceEnabled_.elapsed()) / 1000.0;
    QVERIFY2(QFileInfo::exists(clip), qPrintable(clip));
    const std::vector<int16_t> samples = Decode(clip);
    const double seconds = samples.size() / kRate;
    // Six parts of a minute are kept: five whole ones and the one being written.
    QVERIFY2(seconds >= 5 * 60 - 1 && seconds <= 6 * 60 + 1 && seconds < ranSeconds - 15,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(seconds).arg(ranSeconds)));
    // The oldest minute with tone A is gone: the clip is tone B throughout.
    QVERIFY(std::abs(FrequencyAt(samples, 0, 88200) - 997) < 15);
    QVERIFY(std::abs(FrequencyAt(samples, 0, samples.size()) - 997) < 5);
}

void SongGrabberTest::everyControlHasAnAccessibleName() {
    QWidget* panel = form_->SongGrabberPanel;
    for (const char* name : {"Disabled", "Keep", "Stop"}) {
        bool found = false;
        for (QWidget* widget : panel->findChildren<QWidget*>()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            found = found || (face && face->text(QAccessible::Name) == QLatin1String(name));
        }
        QVERIFY2(found, name);
    }
}

KR_QTEST_MAIN(SongGrabberTest)
#include "tst_songgrabber.moc"

// The "Record Setting" dialog with the real engine's encoders (no sound needed) and the instant
// recording's file helpers: the checks of the automatic stop, the stored stop duration, the grab
// length edit, the settings each mode writes, the quality cycle, a program without encoders, the
// numbered clip names and the elapsed-time text.
#include "CustomMessageUnit.h"
#include "EncoderChoice.h"
#include "InstantRecSettingForm.h"
#include "InstantRecord.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// Runs `steps` on the shown dialog outside the driver's own turn, so that the driver can answer
// the messages the steps bring up.
void OnShow(DialogDriver& driver, std::function<void(TInstantRecSettingForm&)> steps) {
    // The steps are captured by value in both lambdas because OnShow has returned long before they
    // run. What the steps themselves capture by reference must outlive Execute, so the tests
    // declare those variables ahead of that call. Passing the dialog as the timer's context drops
    // the pending call if the dialog is destroyed first.
    driver.Then([steps](QWidget* widget) {
        auto* dialog = qobject_cast<TInstantRecSettingForm*>(widget);
        QTimer::singleShot(0, dialog, [dialog, steps] { steps(*dialog); });
    });
}

// Date and time of day come from one QDateTime, so a distance across midnight moves both edits:
// 25.5 hours from 23:00 gives 00:30 two days later.
void SetStop(TInstantRecSettingForm& dialog, const QDateTime& at) {
    dialog.AutoStopInstantRecCheck->setChecked(true);
    dialog.StopDateComboBox->setDate(at.date());
    dialog.StopTimeComboBox->setTime(at.time());
}

} // namespace

// The dialog tests share one pattern: build a dialog over the shared encoders, queue the user's
// part with OnShow, then call Execute, which brings the dialog up and reports whether Start was
// accepted. Queuing must come first, because Execute does not return until the dialog is closed.
class InstantRecSettingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    // QtTest calls this before each test function and also before each data row, so a stop
    // duration or format accepted in one row is not the starting point of the next.
    void init() { ForgetUser(); }

    void stopDurationLimits_data();
    void stopDurationLimits();
    void storedStopDurationComesBack();
    void grabLengthEdit_data();
    void grabLengthEdit();
    void instantModeResetsTheSongGrabberFormat();
    void songGrabberModeWritesItsOwnSettings();
    void qualityCycles();
    void withoutEncodersOnlyWave();
    void nextNumberedFileName_data();
    void nextNumberedFileName();
    void elapsedText_data();
    void elapsedText();

  private:
    // Members are destroyed in reverse order, so the encoders go before the engine library they
    // were built from. Keep this order.
    EngineLibrary engine_;
    std::unique_ptr<EncoderChoice> encoders_;
};

// Runs once before the tests. When a check fails here QtTest skips the test functions, so they can
// dereference encoders_ without testing it.
void InstantRecSettingTest::initTestCase() {
    int failure = 0;
    QVERIFY(LoadEngineLibrary(engine_, failure, QStringLiteral(KR_PROGRAM_FOLDER)));
    encoders_ = std::make_unique<EncoderChoice>(engine_, QStringLiteral(KR_PROGRAM_FOLDER));
}

// The extra 30 seconds cover the time that passes between computing the stop and the dialog's own
// check, so the distance is still above the whole hour when Start is handled. They also show that
// 1000 hours and a few seconds is accepted, while 1001 hours is refused with message 208.
void InstantRecSettingTest::stopDurationLimits_data() {
    QTest::addColumn<qint64>("secondsAhead");
    QTest::addColumn<int>("message"); // 0: accepted
    QTest::newRow("a minute in the past") << qint64(-60) << 209;
    QTest::newRow("exactly 1000 hours") << qint64(1000) * 3600 + 30 << 0;
    QTest::newRow("1001 hours") << qint64(1001) * 3600 + 30 << 208;
}

void InstantRecSettingTest::stopDurationLimits() {
    QFETCH(qint64, secondsAhead);
    QFETCH(int, message);
    TInstantRecSettingForm dialog(*encoders_);
    DialogDriver driver;
    bool stayedOpen = false;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        SetStop(d, QDateTime::currentDateTime().addSecs(secondsAhead));
        d.StartButton->click();
        // A refused Start leaves the dialog on screen, and Cancel then has to close it or Execute
        // would not return. After an accepted Start there is nothing left to cancel.
        stayedOpen = d.isVisible();
        if (stayedOpen)
            d.CancelButton->click();
    });
    // Answers are used in the order they are queued: the steps for the dialog first, then OK for
    // the message. The accepted row queues no answer because no message is expected.
    if (message != 0)
        driver.Answer(mb::ResultOk);
    TInstantRecord record;
    const bool started = dialog.Execute(record, false);
    QVERIFY(driver.AllAnswered());
    QCOMPARE(started, message == 0);
    QCOMPARE(stayedOpen, message != 0);
    // Entry 0 of the driver's texts belongs to the dialog itself, so the message is entry 1.
    // Message 208 has the limit of 1000 hours filled in, 209 takes no values.
    if (message == 208)
        QCOMPARE(driver.Texts().at(1), ResourceMessageText(208, {1000}, false));
    else if (message == 209)
        QCOMPARE(driver.Texts().at(1), ResourceMessageText(209, {}, false));
    else
        QVERIFY(record.AutoStop);
}

// One dialog object is opened twice: the first opening stores a distance of 25.5 hours, the second
// must propose it again, counted from its own present moment.
void InstantRecSettingTest::storedStopDurationComesBack() {
    TInstantRecSettingForm dialog(*encoders_);
    const qint64 ahead = 25 * 3600 + 30 * 60;
    {
        // The block ends this driver before the second one below is created, so only one of them
        // handles dialogs at a time.
        DialogDriver driver;
        OnShow(driver, [&](TInstantRecSettingForm& d) {
            SetStop(d, QDateTime::currentDateTime().addSecs(ahead));
            d.StartButton->click();
        });
        TInstantRecord record;
        QVERIFY(dialog.Execute(record, false));
        QVERIFY(record.AutoStop);
        // The stop was computed from an earlier reading of the clock than the one taken here,
        // hence the tolerance of two seconds.
        QVERIFY(std::abs(QDateTime::currentDateTime().secsTo(record.AutoStopAt) - ahead) <= 2);
    }
    double days = 0;
    // The setting holds a distance in days, not a point in time: 25.5 hours are 91800 seconds, and
    // 91800 / 86400 = 1.0625. The comparison allows three seconds, expressed in days.
    QCOMPARE(ReadSettingFloat(settings::kRecordSettingSection, settings::kStopInstantAfter, days),
             int(SettingOk));
    QVERIFY2(std::abs(days - 1.0625) < 3.0 / 86400, qPrintable(QString::number(days, 'f', 6)));

    // The next opening proposes the same distance from its own now, with the box as it was left.
    DialogDriver driver;
    QDateTime proposed;
    bool boxChecked = false;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        proposed = QDateTime(d.StopDateComboBox->date(), d.StopTimeComboBox->time());
        boxChecked = d.AutoStopInstantRecCheck->isChecked();
        d.CancelButton->click();
    });
    // A fresh record carries no stop time, so the proposal cannot have come from it. Cancel makes
    // Execute return false.
    TInstantRecord record;
    QVERIFY(!dialog.Execute(record, false));
    QVERIFY(boxChecked);
    QVERIFY(std::abs(QDateTime::currentDateTime().secsTo(proposed) - ahead) <= 3);
}

// The action "leave" takes the focus away from the edit, "up" and "down" click the spin buttons.
// Five minutes is the floor, and text that is no number counts as below it.
void InstantRecSettingTest::grabLengthEdit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shown");
    QTest::newRow("3 reads as 5") << "3"
                                  << "leave"
                                  << "5";
    QTest::newRow("letters read as 5") << "abc"
                                       << "leave"
                                       << "5";
    QTest::newRow("nothing reads as 5") << ""
                                        << "leave"
                                        << "5";
    QTest::newRow("12 stays") << "12"
                              << "leave"
                              << "12";
    QTest::newRow("down at 5 keeps 5") << "5"
                                       << "down"
                                       << "5";
    QTest::newRow("down at 6 gives 5") << "6"
                                       << "down"
                                       << "5";
    QTest::newRow("up has no limit") << "99"
                                     << "up"
                                     << "100";
}

void InstantRecSettingTest::grabLengthEdit() {
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(QString, shown);
    TInstantRecSettingForm dialog(*encoders_);
    DialogDriver driver;
    QString result;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        // Passing true to Execute opens the dialog for the song grabber, which enables its group
        // and disables the automatic stop. Passing false is the instant recording.
        QVERIFY(d.SongGrabberGroup->isEnabled());
        QVERIFY(!d.AutoStopInstantRecGroup->isEnabled());
        // The edit needs the focus first, otherwise clearFocus would have nothing to leave and the
        // typed text would not be corrected.
        d.SoundGrabberRecordDuration->setFocus();
        d.SoundGrabberRecordDuration->setText(typed);
        if (action == "leave")
            d.SoundGrabberRecordDuration->clearFocus();
        else
            (action == "up" ? d.SGRecordDurationSpinUp : d.SGRecordDurationSpinDown)->click();
        result = d.SoundGrabberRecordDuration->text();
        d.CancelButton->click();
    });
    TInstantRecord record;
    // The return value does not matter here, since the steps cancel after reading the corrected
    // text from the edit.
    dialog.Execute(record, true);
    QCOMPARE(result, shown);
}

void InstantRecSettingTest::instantModeResetsTheSongGrabberFormat() {
    // The MP3 flag is set beforehand, so the 0 read back later can only come from the accepted
    // instant recording.
    QCOMPARE(WriteSettingInteger(settings::kSongGrabberSection, settings::kGrabRecordAsMp3, 1),
             int(SettingOk));
    TInstantRecSettingForm dialog(*encoders_);
    DialogDriver driver;
    OnShow(driver, [](TInstantRecSettingForm& d) {
        d.RecWaveRadioButton->click();
        d.StartButton->click();
    });
    TInstantRecord record;
    QVERIFY(dialog.Execute(record, false));
    QCOMPARE(record.RecordAs, 0);
    for (const QString& name :
         {settings::kGrabRecordAsMp3, settings::kGrabRecordAsWma, settings::kGrabRecordAsWav}) {
        // Starting from -1 keeps a value that was not read from passing as the expected 0.
        int32_t value = -1;
        ReadSettingInteger(settings::kSongGrabberSection, name, value);
        QCOMPARE(value, 0);
    }
    int32_t wave = 0;
    ReadSettingInteger(settings::kRecordAsSection, settings::kRecordAsWav, wave);
    QCOMPARE(wave, 1);
}

void InstantRecSettingTest::songGrabberModeWritesItsOwnSettings() {
    TInstantRecSettingForm dialog(*encoders_);
    DialogDriver driver;
    QString encoderName;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        d.RecWMARadioButton->click();
        // The expected name is whatever the list shows once WMA is chosen, so the test does not
        // depend on which encoders are installed.
        encoderName = d.RecEncoderNamesComboBox->currentText();
        d.ChangeQualityButton->click(); // CD -> AM Radio
        d.StereoCheckBox->setChecked(true);
        d.SoundGrabberRecordDuration->setText(QStringLiteral("7"));
        d.StartButton->click();
    });
    TInstantRecord record;
    QVERIFY(dialog.Execute(record, true));
    QVERIFY(!encoderName.isEmpty());
    // Format 2 is WMA, as 0 is wave. The choices are checked twice, in the record handed back to
    // the caller and in the song grabber's stored section.
    QCOMPARE(record.RecordAs, 2);
    QCOMPARE(record.EncoderName, encoderName);
    QVERIFY(record.EncoderIndex >= 0);
    QCOMPARE(record.GrabMinutes, 7);
    QString quality;
    ReadSettingString(settings::kSongGrabberSection, settings::kGrabQuality, quality);
    QCOMPARE(quality, QStringLiteral("AM Radio"));
    int32_t minutes = 0, wma = 0;
    ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabDuration, minutes);
    ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabRecordAsWma, wma);
    QCOMPARE(minutes, 7);
    QCOMPARE(wma, 1);
    QString storedName;
    ReadSettingString(settings::kSongGrabberSection, settings::kGrabEncoderName, storedName);
    QCOMPARE(storedName, encoderName);
}

void InstantRecSettingTest::qualityCycles() {
    TInstantRecSettingForm dialog(*encoders_);
    DialogDriver driver;
    QStringList seen;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        for (int i = 0; i < 4; ++i) {
            // The labels are read before the click, so the first entry is the quality from the
            // record and the fourth proves the wrap from FM Radio back to CD.
            seen << d.QualityLabel->text() + " / " + d.RecParamLabel->text();
            d.ChangeQualityButton->click();
        }
        d.CancelButton->click();
    });
    TInstantRecord record;
    record.Quality = QStringLiteral("CD");
    QVERIFY(!dialog.Execute(record, false));
    QCOMPARE(seen, (QStringList{"CD / 16 Bits, 44100 Hz", "AM Radio / 8 Bits, 11025 Hz",
                                "FM Radio / 16 Bits, 22050 Hz", "CD / 16 Bits, 44100 Hz"}));
}

void InstantRecSettingTest::withoutEncodersOnlyWave() {
    EngineLibrary none;
    EncoderChoice noEncoders(none, QString());
    TInstantRecSettingForm dialog(noEncoders);
    DialogDriver driver;
    // Each flag starts opposite to its expected value, so steps that did not run cannot pass the
    // check.
    bool mp3 = true, wma = true, wave = false;
    OnShow(driver, [&](TInstantRecSettingForm& d) {
        mp3 = d.RecMP3RadioButton->isEnabled();
        wma = d.RecWMARadioButton->isEnabled();
        wave = d.RecWaveRadioButton->isChecked();
        d.StartButton->click();
    });
    TInstantRecord record;
    // The record asks for a compressed format on purpose: with no engine loaded the dialog must
    // fall back to wave and write 0 back.
    record.RecordAs = 1;
    QVERIFY(dialog.Execute(record, false));
    QVERIFY(!mp3 && !wma && wave);
    QCOMPARE(record.RecordAs, 0);
}

// The next number is the highest one in use plus one, so the gap between 001 and 007 is not
// filled. Names without a number, such as KRRecClipold, are passed over, and three digits are a
// minimum width, not a limit.
void InstantRecSettingTest::nextNumberedFileName_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("next");
    const QStringList gap = {"KRRecClip001.WAV", "KRRecClip007.WAV", "KRRecClipold.WAV"};
    QTest::newRow("after a gap") << gap << ".WAV"
                                 << "KRRecClip008.WAV";
    QTest::newRow("each extension counts apart") << gap << ".MP3"
                                                 << "KRRecClip001.MP3";
    QTest::newRow("empty folder") << QStringList{} << ".WMA"
                                  << "KRRecClip001.WMA";
    QTest::newRow("past three digits") << QStringList{"KRRecClip999.WAV"} << ".WAV"
                                       << "KRRecClip1000.WAV";
}

void InstantRecSettingTest::nextNumberedFileName() {
    QFETCH(QStringList, existing);
    QFETCH(QString, extension);
    QFETCH(QString, next);
    QTemporaryDir folder;
    // The temporary QFile closes at the end of the statement and leaves an empty file behind; only
    // the names count.
    for (const QString& name : existing)
        QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    QCOMPARE(NextNumberedFileName(folder.path(), QStringLiteral("KRRecClip"), extension),
             folder.filePath(next));
}

// Hours are padded to three digits and do not roll over into days: 3723 = 3600 + 2 * 60 + 3 gives
// 001:02:03, and 25 hours stay 025.
void InstantRecSettingTest::elapsedText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "000:00:00";
    QTest::newRow("an hour, two minutes, three seconds") << qint64(3723) << "001:02:03";
    QTest::newRow("25 hours") << qint64(25 * 3600) << "025:00:00";
}

void InstantRecSettingTest::elapsedText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatElapsed(seconds), text);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
KR_QTEST_MAIN(InstantRecSettingTest)
#include "tst_instantrecsetting.moc"

// Save As, Convert and Edit through the real main window: the choice of the recording, the save
// dialog, the progress window with Close and Cancel, the outputs judged by ffprobe, and an editor
// found among the desktop's applications.
#include "FileJobFlows.h"
#include "FileJobWindows.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "MainUnit.h"
#include "PlaybackPanel.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "WhatToSaveForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the main window through its buttons while a DialogDriver answers the windows that open.
// Each test queues its answers first, in the order the windows will appear, and only then clicks,
// because the click returns after the last of them has closed. AllAnswered then tells whether
// every expected window came, and the output file is compared or probed. init gives each test a
// new form and driver, cleanup fails a test that met an unexpected window, and the sound files in
// the temporary folder are shared by all.
void Accept(QWidget* dialog) {
    // Called by name through the meta-object, since QWidget has no accept; this reaches the slot
    // of any dialog class without a cast.
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

// Holds the form and the driver for one test at a time, and the folder with the sound files for
// the whole run.
class FileJobsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveAsCopiesByteForByteWithProgress();
    void cancellingASaveLeavesNothing();
    void waveConvertsToMp3AndWmaThroughTheirWindows_data();
    void waveConvertsToMp3AndWmaThroughTheirWindows();
    void wmaConvertsToWave();
    void editStartsTheEditorWithThePathAsOneArgument();
    void editWithoutAnEditorTellsWhatIsNeeded();

  private:
    // Loads a recording through the Open menu, as the save, convert and edit buttons stay disabled
    // until there is one.
    void OpenFile(const QString& path);
    // Answers the progress window: waits for Close and presses it.
    DialogDriver::Action CloseWhenDone(QString* label = nullptr);
    QString F(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    std::unique_ptr<TKelvraRecordMainForm> form_;
    std::unique_ptr<DialogDriver> driver_;
};

// The blank in "my tone.wav" is deliberate: it runs through every later path, so a place that
// splits a path at blanks shows up.
void FileJobsTest::initTestCase() {
    QVERIFY(RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                               "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=8",
                                               "-c:a", "pcm_s16le", F("my tone.wav")}));
    QVERIFY(RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", F("my tone.wav"), "-c:a", "wmav2",
                                               "-b:a", "128k", F("tone.wma")}));
}

void FileJobsTest::init() {
    ForgetUser();
    // The driver comes before the form, so that a window raised during start-up is already met by
    // it.
    driver_ = std::make_unique<DialogDriver>();
    form_ = std::make_unique<TKelvraRecordMainForm>(qEnvironmentVariable("KR_BIN_DIR"));
    form_->SetTrayAvailable(false);
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    form_->show();
    // Nothing to save yet.
    QVERIFY(!form_->SaveAsButton->isEnabled() && !form_->ConversionButton->isEnabled());
}

// Qt Test calls this after a failed test too, so the next one does not inherit an open form.
void FileJobsTest::cleanup() {
    // Must come before close, which is meant to go through here without the user being asked.
    form_->SetForcedClose(true);
    form_->close();
    form_->FinalizeApplication(false);
    form_.reset();
    // Looked at after the form is gone, so windows raised while closing count as well.
    QVERIFY2(driver_->Unexpected() == 0, qPrintable(driver_->Texts().join(QStringLiteral(" | "))));
    driver_.reset();
}

void FileJobsTest::OpenFile(const QString& path) {
    // Queued before the trigger, which does not return until the file dialog is finished. The path
    // is captured by value because the action runs later.
    driver_->Then([path](QWidget* dialog) { TakeFile(dialog, path); });
    form_->OpenMenuOption->trigger();
    QVERIFY(form_->SaveAsButton->isEnabled() && form_->EditButton->isEnabled() &&
            form_->ConversionButton->isEnabled());
}

// Gives back an action for the queue. `label` is written when the action runs, so the caller's
// string must live until the queue is worked off; null means that the text is not wanted.
DialogDriver::Action FileJobsTest::CloseWhenDone(QString* label) {
    return [label](QWidget* dialog) {
        auto* form = qobject_cast<TFileJobProgressForm*>(dialog);
        QVERIFY(form);
        // Close appears only once the job has ended, so its visibility is the sign to wait for, up
        // to a minute.
        QTRY_VERIFY_WITH_TIMEOUT(form->CloseButton->isVisible(), 60000);
        QVERIFY(!form->CancelButton->isVisible());
        if (label)
            *label = form->TextLabel->text();
        // The bar may stand at 100 only beside "Done"; with any other text, such as an error, it
        // has to be back at 0.
        QCOMPARE(form->ProgressBar->progress(), form->TextLabel->text() == QLatin1String("Done") ? 100 : 0);
        form->CloseButton->click();
    };
}

// Three windows in a row: the choice of the recording, the save dialog and the progress window.
void FileJobsTest::saveAsCopiesByteForByteWithProgress() {
    OpenFile(F("my tone.wav"));
    const QString destination = F("saved copy.wav");
    QString label;
    driver_->Then([](QWidget* dialog) {
        auto* chooser = qobject_cast<TWhatToSaveForm*>(dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("SaveAs.."));
        QVERIFY(chooser->FileOpenRadio->isChecked());
        Accept(dialog);
    });
    driver_->Then([&](QWidget* dialog) {
        // The first filter follows the type of the opened file, here a WAVE.
        QCOMPARE(qobject_cast<QFileDialog*>(dialog)->nameFilters().value(0),
                 QStringLiteral("WAVE files (*.wav *.WAV)"));
        TakeFile(dialog, destination);
    });
    driver_->Then(CloseWhenDone(&label));
    form_->SaveAsButton->click();
    QVERIFY(driver_->AllAnswered());
    QCOMPARE(label, QStringLiteral("Done"));
    QVERIFY(Bytes(destination) == Bytes(F("my tone.wav")));
}

// Presses Cancel as soon as the progress window is met and expects an empty target folder.
void FileJobsTest::cancellingASaveLeavesNothing() {
    // Large and sparse: its copy runs long enough to be cancelled.
    const QString big = F("big.wav");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file without writing gives it 419430400 bytes that take up hardly any disk
        // space, yet the copy has to go through all of them.
        QVERIFY(file.resize(qint64(400) * 1024 * 1024));
    }
    OpenFile(big);
    QTemporaryDir target;
    const QString destination = target.filePath(QStringLiteral("copy.wav"));
    driver_->Then(Accept);
    driver_->Then([&](QWidget* dialog) { TakeFile(dialog, destination); });
    driver_->Then([](QWidget* dialog) {
        auto* form = qobject_cast<TFileJobProgressForm*>(dialog);
        QVERIFY(form);
        QVERIFY(form->CancelButton->isVisible());
        form->CancelButton->click();
    });
    form_->SaveAsButton->click();
    QVERIFY(driver_->AllAnswered());
    // Hidden files are listed too, so a partial file under a dotted name would be found.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QFile::remove(big);
}

void FileJobsTest::waveConvertsToMp3AndWmaThroughTheirWindows_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("codec");
    QTest::newRow("mp3") << "tone out.mp3"
                         << "mp3";
    QTest::newRow("wma") << "tone out.wma"
                         << "wmav2";
}

// Five windows follow one another: recording, target format, save dialog, bitrate and progress.
// Both formats share this path and differ only in what the format and bitrate windows show.
void FileJobsTest::waveConvertsToMp3AndWmaThroughTheirWindows() {
    QFETCH(QString, target);
    QFETCH(QString, codec);
    OpenFile(F("my tone.wav"));
    const QString output = F(target);
    // A file from an earlier run must not pass for the output of this one.
    QFile::remove(output);
    const bool mp3 = codec == QLatin1String("mp3");
    driver_->Then(Accept);
    driver_->Then([mp3](QWidget* dialog) {
        auto* what = qobject_cast<TConvertIntoWhatForm*>(dialog);
        QVERIFY(what);
        // The opened file decides what is offered: from a WAVE both compressed formats, but not
        // the way back.
        QVERIFY(what->WaveToMp3CheckBox->isEnabled() && what->WaveToWMACheckBox->isEnabled());
        QVERIFY(!what->WMAToWaveCheckBox->isEnabled());
        QVERIFY(what->WaveToMp3CheckBox->isChecked());
        (mp3 ? what->WaveToMp3CheckBox : what->WaveToWMACheckBox)->setChecked(true);
        Accept(dialog);
    });
    driver_->Then([output](QWidget* dialog) { TakeFile(dialog, output); });
    driver_->Then([mp3](QWidget* dialog) {
        auto* options = qobject_cast<TAskBitrateForm*>(dialog);
        QVERIFY(options);
        if (mp3) {
            // MP3 has no choice of encoder, so the list is hidden; WMA gets its list from the
            // library and needs at least one entry.
            QVERIFY(options->EncoderNameCombo->isHidden());
            // The middle bitrate is preselected, rounding down: of five entries, index 2.
            QCOMPARE(options->BitrateCombo->currentIndex(), options->BitrateCombo->count() / 2);
        } else {
            QVERIFY(options->EncoderNameCombo->count() > 0 && options->BitrateCombo->count() > 0);
        }
        Accept(dialog);
    });
    QString label;
    driver_->Then(CloseWhenDone(&label));
    form_->ConversionButton->click();
    QVERIFY(driver_->AllAnswered());
    QCOMPARE(label, QStringLiteral("Done"));
    const QStringList probed = Probe(output);
    QCOMPARE(probed.value(0), codec);
    QCOMPARE(probed.value(1), QStringLiteral("44100"));
    QCOMPARE(probed.value(2), QStringLiteral("2"));
    // The source lasts 8 s; 0.05 s allows for the padding of the encoders.
    QVERIFY2(std::abs(probed.value(3).toDouble() - 8.0) <= 0.05, qPrintable(probed.join(',')));
}

// The way back has no bitrate to ask for, so the progress window follows directly on the save
// dialog.
void FileJobsTest::wmaConvertsToWave() {
    OpenFile(F("tone.wma"));
    const QString output = F("back from wma.wav");
    QFile::remove(output);
    driver_->Then(Accept);
    driver_->Then([](QWidget* dialog) {
        auto* what = qobject_cast<TConvertIntoWhatForm*>(dialog);
        QVERIFY(what);
        QVERIFY(what->WMAToWaveCheckBox->isChecked() && !what->WaveToMp3CheckBox->isEnabled());
        Accept(dialog);
    });
    driver_->Then([output](QWidget* dialog) { TakeFile(dialog, output); });
    driver_->Then(CloseWhenDone());
    form_->ConversionButton->click();
    QVERIFY(driver_->AllAnswered());
    const QStringList probed = Probe(output);
    QCOMPARE(probed.value(0), QStringLiteral("pcm_s16le"));
    QVERIFY2(std::abs(probed.value(3).toDouble() - 8.0) <= 0.05, qPrintable(probed.join(',')));
}

// Installs a small script as an editor, starts it through the Edit button and reads from its log
// what it was given.
void FileJobsTest::editStartsTheEditorWithThePathAsOneArgument() {
    // A stand-in editor installed in the user's own applications folder.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    const QString log = F("editor args.txt");
    QFile::remove(log);
    const QString editor = F("standin editor.sh");
    {
        QFile script(editor);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes each argument on a line of its own, so a path broken at its blank would show as
        // two lines.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                         .arg(log)
                         .toUtf8());
    }
    // Without the execute right the script could not be started as a program.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry = applications + QStringLiteral("/org.example.Audacity.desktop");
    {
        QFile desktop(entry);
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        // The program is quoted because its path has a blank in it. arg() fills in %1 only, so %F
        // stays as the desktop entry's marker for the files.
        desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Audacity\nExec=\"%1\" %F\n")
                          .arg(editor)
                          .toUtf8());
    }
    const QList<InstalledEditor> found = FindInstalledEditors(KnownEditorFragments());
    // Exactly one, so the test needs a machine on which no other known editor is installed.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().program, editor);

    OpenFile(F("my tone.wav"));
    driver_->Then(Accept);
    form_->EditButton->click();
    QVERIFY(driver_->AllAnswered());
    // The editor is a process of its own and writes after the click has returned, so the log is
    // polled. The whole path with one line end proves a single argument.
    QTRY_COMPARE(QString::fromUtf8(Bytes(log)), F("my tone.wav") + QLatin1Char('\n'));
    QFile::remove(entry);
}

void FileJobsTest::editWithoutAnEditorTellsWhatIsNeeded() {
    QVERIFY(FindInstalledEditors({QStringLiteral("NO SUCH EDITOR ANYWHERE")}).isEmpty());
    // Replaces the list of known editors with a name that matches nothing, so the result does not
    // depend on what is installed. It has to be in place before Edit is clicked.
    QVERIFY(WriteSettingString(QStringLiteral("Editor Section"), QStringLiteral("Known Editors"),
                               QStringLiteral("NO SUCH EDITOR ANYWHERE")) == 0);
    OpenFile(F("my tone.wav"));
    driver_->Then(Accept);
    driver_->Answer(1);
    form_->EditButton->click();
    QVERIFY(driver_->AllAnswered());
    // The last window met is the notice, which must say what kind of program is needed.
    QVERIFY(driver_->Texts().last().contains(QStringLiteral("wave editor")));
}

KR_QTEST_MAIN(FileJobsTest)
#include "tst_filejobs.moc"

// The periodic recordings window in the real main window, on recordings the engine made from the
// test sound server's tone (a WMA recording with its header file and a WAVE one, each laid out
// as several occurrences of a daily item): the list and its statuses, Remove with the header
// file and playback set, Save As of the merged copy, Preview, the details, the refusals for the
// file being recorded, and merges that fail without leaving a temporary file behind.
#include "CustomMessageUnit.h"
#include "FileJobWindows.h"
#include "KelvraButton.h"
#include "LibraryBindings.h"
#include "MainUnit.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "RecordingHeaderFiles.h"
#include "ScheduleItems.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "SchedulePanel.h"
#include "Scheduler.h"
#include "SchedulerEngine.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "ViewPeriodicRecordedFilesForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace kr::schedules;
using kr::schedules::test::PendingItem;
using kr::schedules::test::WriteScheduleList;

namespace {

// Both the name of the daily item in the schedule list and the start of its recordings' file
// names. The path of the occurrence list is derived from it too.
const QString kItem = QStringLiteral("Daily news");

// Where the engine library is loaded from, for the recordings made up front and for the main
// window. An unset variable gives an empty string.
QString BuildFolder() {
    return qEnvironmentVariable("KR_BIN_DIR");
}

// True only if the file opened and took every byte. It is closed on return, so the next reader
// sees the whole content.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Each line ends in CR LF, so splitting leaves an empty last part; skipping it makes the size
// equal to the number of occurrences.
QStringList Lines(const QString& path) {
    return QString::fromUtf8(Bytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Returns -1 when ffprobe is missing, runs too long or prints something that is not a number.
// Callers check a range above zero, so such a failure cannot pass as a short file.
double ProbedSeconds(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30000);
    bool ok = false;
    const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// The frequency of the tone in the middle of a file, from its zero crossings, decoded by ffmpeg.
double ToneFrequency(const QString& path) {
    QProcess ffmpeg;
    // Decodes to raw 16-bit mono at 44,100 samples a second on standard output, so the counting
    // below is the same whatever the file's own format.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    // The middle half: away from the start and the encoder's end.
    const qsizetype from = count / 4, to = count * 3 / 4;
    // A sine crosses zero twice per period. For a 3 s file the middle half is 1.5 s; at 440 Hz
    // that gives 1320 crossings, and 1320 / 2 / 1.5 is 440 again.
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // If nothing was decoded, both bounds are 0. The result is then 0 instead of a division by
    // zero, and it fails the comparison with 440.
    return to > from ? crossings / 2.0 / (double(to - from) / 44100) : 0;
}

QStringList TempFilesIn(const QString& folder) {
    // The merge tests look for leftovers by this name pattern in the folder that the settings name
    // for temporary files.
    return QDir(folder).entryList({QStringLiteral("TMP*")}, QDir::Files);
}

// One occurrence of the daily item: the file laid out in the recordings folder and its result.
struct Occurrence {
    QString name;
    QString made; // the engine's recording it is a copy of; empty for a file that is gone
    QString result;
};

} // namespace

// The recordings and the main window are made once, since recording takes real time. Before each
// test function, and each data row, init() lays out fresh copies and a fresh occurrence list, so a
// test may delete or damage files freely.
class PeriodicRecordingsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensFromTheButtonTheViewMenuAndThePopup();
    void refusesOneTimeItemsAndMissingLists();
    void listsTheRecordingsWithTheirStatuses();
    void fileBeingRecordedIsListedButLeftAlone();
    void removeDeletesTheRecordingItsHeaderAndPlaybackSet();
    void saveAsWritesTheMergedRecording();
    void previewPlaysThroughThePlaybackSet();
    void detailsDescribeTheFile();
    void convertRefusesUnknownTypes();
    void failedMergesLeaveNoTemporaryFile_data();
    void failedMergesLeaveNoTemporaryFile();
    void fullTemporaryFolderLeavesNoTemporaryFile();

  private:
    void MakeRecordings();
    std::unique_ptr<TViewPeriodicRecordedFilesForm> OpenForm();
    // Plain joining, so the scheduler's recordings folder has to end in a slash.
    QString Path(const QString& name) const { return folder_ + name; }

    // Modal dialogs block the call that opens them, so answers are queued here first and the click
    // comes after. AllAnswered() then tells whether each queued answer was used.
    DialogDriver driver_;
    std::unique_ptr<TKelvraRecordMainForm> form_;
    QString made_; // the engine's recordings
    QString folder_;
    QString temp_;
    QString occurrences_;
    QList<Occurrence> layout_;
};

// Makes the two originals that init() copies; they are never changed afterwards. A failed QVERIFY
// ends just this function, so the caller has to ask currentTestFailed().
void PeriodicRecordingsTest::MakeRecordings() {
    made_ = TestHome() + QStringLiteral("/made/");
    QVERIFY(QDir().mkpath(made_));
    const QString tone = made_ + QStringLiteral("tone.wav");
    // Twelve seconds of a 440 Hz tone. The 400 ms wait and the two recordings of three seconds
    // take about 6.4 s, so the tone lasts through both.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                QStringLiteral("16"), tone, QStringLiteral("synth"), QStringLiteral("12"),
                                QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                                QStringLiteral("0.5")}),
             0);
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("kr_speakers"), tone});
    QVERIFY(player.waitForStarted());
    // Lets the sound reach the server first, so the first recording does not begin with silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    EngineLibrary engine;
    int failure = 0;
    QVERIFY(LoadEngineLibrary(engine, failure, BuildFolder()));
    // The recorder works on the library loaded above, which is declared first and so outlives it.
    EngineScheduleRecorder recorder(engine);
    int wma = -1;
    // Takes the first encoder of the WMA type and stops there. If there is none, the index stays
    // -1 and the check after the loop fails.
    for (int i = 0; i < engine.VMGetMaxSupportedEncoders() && wma < 0; ++i) {
        char name[260] = {};
        std::int32_t type = -1;
        if (engine.VMGetEncoderNameAndType(i, name, &type) == 0 && type == kEngineWma)
            wma = i;
    }
    QVERIFY(wma >= 0);
    // Makes one recording of about three seconds. It is true only if the engine both started and
    // stopped without an error.
    const auto record = [&](int type, int encoder, const QString& file, const QString& header) {
        RecordingRequest request;
        request.folder = made_;
        request.engineType = type;
        request.encoderIndex = encoder;
        // For WMA this tries formats 0 to 19 and leaves at the first one the encoder supports. For
        // WAVE the condition is false at once, so the index stays 0.
        for (request.formatIndex = 0; type != kEngineWave && request.formatIndex < 20; ++request.formatIndex)
            if (recorder.FormatSupported(encoder, type, request.format, request.formatIndex))
                break;
        request.start = NowLocal();
        // Times are in days, so this plans an end six seconds on. The recording is stopped by hand
        // after three, well before the engine would end it by itself.
        request.stop = request.start + 6.0 / 86400;
        request.fileName = file;
        request.headerFile = header;
        void* session = nullptr;
        if (recorder.Start(request, &session) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        return recorder.Stop(session) == 0;
    };
    // The WMA recording gets a separate header file, which the merges need; the WAVE one gets
    // none.
    QVERIFY(record(kEngineWma, wma, QStringLiteral("made.WMA"), made_ + QStringLiteral("made.KR.HDR")));
    QVERIFY(record(kEngineWave, -1, QStringLiteral("made.WAV"), {}));
    // The tone would play on for several seconds. Waiting after the kill lets the process end
    // before its object is destroyed.
    player.kill();
    player.waitForFinished();
    QVERIFY(QFileInfo(made_ + QStringLiteral("made.KR.HDR")).size() > 0);
    // There has to be audio after the part that the header file replaces, or a merge would have
    // nothing to keep.
    QVERIFY(QFileInfo(made_ + QStringLiteral("made.WMA")).size() >
            QFileInfo(made_ + QStringLiteral("made.KR.HDR")).size());
    // 44,100 samples of two 16-bit channels are 176,400 bytes, so this asks for more than one
    // second of sound.
    QVERIFY(QFileInfo(made_ + QStringLiteral("made.WAV")).size() > 44100 * 4);
}

void PeriodicRecordingsTest::initTestCase() {
    // Written before the main window exists, so that it starts up with these items. Row 1 is the
    // periodic item and row 2 the one-time one; the tests select them by these numbers.
    WriteScheduleList({NewItemLine(PendingItem(1, kItem, QStringLiteral("Daily"), 1)),
                       NewItemLine(PendingItem(2, QStringLiteral("Once"), QStringLiteral("One Time Only"), 1))});
    if (QTest::currentTestFailed())
        return;

    MakeRecordings();
    if (QTest::currentTestFailed())
        return;

    form_ = std::make_unique<TKelvraRecordMainForm>(BuildFolder());
    // Set before the start-up, so the run does not depend on whether the desktop has a tray.
    form_->SetTrayAvailable(false);
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    form_->show();
    // Start-up has to pass without any dialog, since none was announced to the driver.
    QVERIFY(driver_.AllAnswered() && driver_.Unexpected() == 0);
    // Asked from the running scheduler, so the tests work on the folder the program itself uses.
    folder_ = form_->Schedules().RecordingsFolder();
    occurrences_ = form_->Schedules().ListFile().OccurrenceListPath(kItem);
    temp_ = TestHome() + QStringLiteral("/temporary/");
    QVERIFY(QDir().mkpath(temp_));
    // Points merged copies at a folder of their own, where a leftover file is easy to notice.
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kTempFilePath, temp_), 0);
}

void PeriodicRecordingsTest::init() {
    // Three WMA occurrences with their header files, two WAVE ones (the last still recording), one
    // whose file is gone.
    const QString wma = made_ + QStringLiteral("made.WMA"), wave = made_ + QStringLiteral("made.WAV");
    layout_ = {{QStringLiteral("Daily news - 1.WMA"), wma, QStringLiteral("Recorded Successfully")},
               {QStringLiteral("Daily news - 2.WMA"), wma, QStringLiteral("Partially Recorded")},
               {QStringLiteral("Daily news - 3.WAV"), {}, QStringLiteral("Recorded Successfully")},
               {QStringLiteral("Daily news - 4.WMA"), wma, QStringLiteral("User Aborted")},
               {QStringLiteral("Daily news - 5.WAV"), wave, QStringLiteral("Recorded Successfully")},
               {QStringLiteral("Daily news - 6.WAV"), wave, QStringLiteral("Recording")}};
    // Takes away whatever the last test left, playback sets and damaged files included.
    // QFile::copy does not overwrite, so the copies below need an empty folder.
    QDir(folder_).removeRecursively();
    QVERIFY(QDir().mkpath(folder_));
    QFile list(occurrences_);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const TDateTime day = DateOf(NowLocal());
    for (int i = 0; i < layout_.size(); ++i) {
        const Occurrence& o = layout_[i];
        // Occurrence 0 lies six days back and occurrence 5 was yesterday, each at noon; 0.01 of a
        // day makes them about 14 minutes long.
        list.write(OccurrenceLine(o.name, day - 6 + i + 0.5, day - 6 + i + 0.51, o.result).toUtf8() + "\r\n");
        if (o.made.isEmpty())
            continue;
        QVERIFY(QFile::copy(o.made, Path(o.name)));
        // The header is copied under the name derived from the occurrence, because that is where
        // the program looks for it.
        if (AudioFileTypeOf(o.name) == AudioFileType::Wma)
            QVERIFY(QFile::copy(made_ + QStringLiteral("made.KR.HDR"), HeaderFileOf(Path(o.name))));
    }
    list.close();
    // One test selects the one-time item, so the selection is put back as well.
    form_->SchedulePanel->SelectRow(1);
}

void PeriodicRecordingsTest::cleanupTestCase() {
    // The form is null if the set-up failed early. Otherwise playback is stopped before the window
    // that owns the player goes.
    if (form_)
        form_->PlaybackPanel->StopPlaybackButtonClick();
    form_.reset();
}

std::unique_ptr<TViewPeriodicRecordedFilesForm> PeriodicRecordingsTest::OpenForm() {
    // A copy: a test that replaces one of the panel's actions has to do so before it opens the
    // window, or the window keeps the old one.
    PeriodicRecordingActions actions = form_->SchedulePanel->periodicActions;
    actions.detailsSources = form_->SchedulePanel->infoSources;
    auto form =
        std::make_unique<TViewPeriodicRecordedFilesForm>(kItem, occurrences_, folder_, actions, form_.get());
    // Shown without blocking, so the test can call its handlers directly. The caller owns it, and
    // it goes at the end of the test, before the main window.
    form->show();
    return form;
}

void PeriodicRecordingsTest::opensFromTheButtonTheViewMenuAndThePopup() {
    QStringList seen;
    const auto look = [&seen](QWidget* dialog) {
        auto* window = qobject_cast<TViewPeriodicRecordedFilesForm*>(dialog);
        // Title, schedule name and number of files in one string, so the three ways in can be
        // compared with a single expected text.
        seen << (window ? window->windowTitle() + u'|' + window->ScheduleNameLabel->text() + u'|' +
                              QString::number(window->ListedPaths().size())
                        : QStringLiteral("other"));
        // The click that opened the window returns only after it is closed, so it has to be closed
        // from here.
        if (window)
            window->OkButton->click();
    };
    driver_.Then(look).Then(look).Then(look);
    QVERIFY(form_->PeriodicScheduleRecordedFilesButton->isEnabled());
    form_->PeriodicScheduleRecordedFilesButton->click();
    QVERIFY(form_->PeriodicRecordedFilesMenu->isEnabled());
    form_->PeriodicRecordedFilesMenu->trigger();
    // Enabled by hand, as trigger() does nothing on a disabled action.
    form_->SchedulePanel->PeriodicRecordedFilesMenuItem->setEnabled(true);
    form_->SchedulePanel->PeriodicRecordedFilesMenuItem->trigger();
    QVERIFY(driver_.AllAnswered());
    // Six occurrences are in the list, but the one whose file is gone is not shown, which leaves
    // five.
    const QString expected = QStringLiteral("Periodic schedule recordings|Daily news|5");
    QCOMPARE(seen, QStringList({expected, expected, expected}));
}

void PeriodicRecordingsTest::refusesOneTimeItemsAndMissingLists() {
    // The driver keeps its dialogs from all the tests before, so this count marks where the new
    // ones begin.
    const int before = static_cast<int>(driver_.Seen().size());
    driver_.Answer(1).Answer(1);
    form_->SchedulePanel->SelectRow(2);
    QVERIFY(!form_->PeriodicRecordedFilesMenu->isEnabled());
    QVERIFY(!form_->PeriodicScheduleRecordedFilesButton->isEnabled());
    // The button and the menu are disabled for a one-time item, so the method is called directly
    // to reach its own refusal.
    form_->SchedulePanel->ShowPeriodicRecordings();
    form_->SchedulePanel->SelectRow(1);
    // The item is periodic again, so what is refused now is the missing list and not the type of
    // schedule.
    QVERIFY(QFile::remove(occurrences_));
    form_->PeriodicScheduleRecordedFilesButton->click();
    QVERIFY(driver_.AllAnswered());
    QCOMPARE(driver_.Seen().size(), before + 2);
    QVERIFY(driver_.Seen()[before].text.startsWith(
        QStringLiteral("Cannot show recorded files for non-periodic")));
    QVERIFY(driver_.Seen()[before + 1].text.startsWith(
        QStringLiteral("Could not find the periodic recording file")));
    QVERIFY(driver_.Seen()[before + 1].text.contains(occurrences_));
}

void PeriodicRecordingsTest::listsTheRecordingsWithTheirStatuses() {
    const auto form = OpenForm();
    QStringList paths, statuses;
    // The window keeps the order of the occurrence list and leaves out just those whose file is
    // gone.
    for (const Occurrence& o : layout_)
        if (!o.made.isEmpty()) {
            paths << Path(o.name);
            statuses << o.result;
        }
    QCOMPARE(form->ListedPaths(), paths);
    QCOMPARE(form->ListedStatuses(), statuses);
    // The occurrence whose result says "Recording" is the one the window treats as busy.
    QCOMPARE(form->RecordingFileName(), QStringLiteral("Daily news - 6.WAV"));
    QTableWidget* grid = form->RecordedFilesInfoStringGrid;
    // Row 0 is a section title, so the files begin at row 1.
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Files recorded for this periodic schedule"));
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("Daily news - 1.WMA"));

    // The right button on a file enables the popup and selects the row; on the section row it does not.
    QVERIFY(!form->PreparePopup(grid->visualItemRect(grid->item(0, 0)).center()));
    QVERIFY(!form->RemoveFileMenuItem->isEnabled());
    // The fourth file by name stands in row 3, because the third occurrence has no file and is not
    // listed.
    QVERIFY(form->PreparePopup(grid->visualItemRect(grid->item(3, 0)).center()));
    // Convert may be disabled if the main window supplies no action for it; the others have to be
    // enabled once a file is chosen.
    for (QAction* action : form->FileListPopupMenu->actions())
        QVERIFY2(action->isEnabled() ||
                     (action == form->ConvertFileMenuItem && !form_->SchedulePanel->periodicActions.convert),
                 qPrintable(action->text()));
    QCOMPARE(grid->selectedItems().front()->text(), QStringLiteral("Daily news - 4.WMA"));

    // A folder changed since lists nothing.
    TViewPeriodicRecordedFilesForm moved(kItem, occurrences_, temp_, {}, nullptr);
    // The list is the same, but its files are looked for in the folder given, and none of them is
    // there.
    QVERIFY(moved.ListedPaths().isEmpty());
}

void PeriodicRecordingsTest::fileBeingRecordedIsListedButLeftAlone() {
    const QString busy = Path(QStringLiteral("Daily news - 6.WAV"));
    bool called = false;
    // Put in before OpenForm(), which copies the actions. The flag shows whether a preview was
    // started in spite of the refusal.
    form_->SchedulePanel->periodicActions.preview = [&called](const QString&) { called = true; };
    // A failed QVERIFY returns at once, so the normal preview is put back by a guard; otherwise
    // the tests that follow would preview into the flag.
    const auto restore = qScopeGuard([this] {
        form_->SchedulePanel->periodicActions.preview = [this](const QString& path) {
            form_->PlaybackPanel->PlayFile(path);
        };
    });
    const auto again = OpenForm();
    QVERIFY(again->SelectPath(busy));
    const int before = static_cast<int>(driver_.Seen().size());
    // One answer for each of the four handlers below, each of which has to refuse with its own
    // message.
    driver_.Answer(1).Answer(1).Answer(1).Answer(1);
    again->RemoveFileMenuItemClick();
    again->SaveAsFileMenuItemClick();
    again->ConvertFileMenuItemClick();
    again->PreviewFileMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QCOMPARE(driver_.Seen().size(), before + 4);
    for (int i = before; i < before + 4; ++i)
        QVERIFY2(driver_.Seen()[i].text.startsWith(QStringLiteral("This file is currently recording")) &&
                     driver_.Seen()[i].expected,
                 qPrintable(driver_.Seen()[i].text));
    QVERIFY(!called);
    QVERIFY(QFileInfo::exists(busy));
    // The refused Remove may take neither the file nor its line, so all six lines are still there.
    QCOMPARE(Lines(occurrences_).size(), layout_.size());
}

void PeriodicRecordingsTest::removeDeletesTheRecordingItsHeaderAndPlaybackSet() {
    const QString path = Path(QStringLiteral("Daily news - 2.WMA"));
    // None exists until something is played, so one is written here to have something for Remove
    // to delete.
    QVERIFY(WritePlaybackSet(PlaybackSetOf(path), {path}, QStringLiteral(".KR.HDR")));
    QVERIFY(QFileInfo::exists(PlaybackSetOf(path)));
    const QStringList before = Lines(occurrences_);
    struct stat old {};
    QCOMPARE(::stat(QFile::encodeName(occurrences_).constData(), &old), 0);

    const auto form = OpenForm();
    QVERIFY(form->SelectPath(path));
    form->RemoveFileMenuItemClick();

    for (const QString& gone : {path, HeaderFileOf(path), PlaybackSetOf(path)})
        QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));
    // The neighbour's names differ by one digit; its recording and its header have to stay.
    QVERIFY(QFileInfo::exists(Path(QStringLiteral("Daily news - 1.WMA"))));
    QVERIFY(QFileInfo::exists(HeaderFileOf(Path(QStringLiteral("Daily news - 1.WMA")))));
    QStringList expected = before;
    expected.removeAt(1);
    QCOMPARE(Lines(occurrences_), expected);
    // Written anew and renamed over the old list, never rewritten in place.
    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(occurrences_).constData(), &now), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number. An equal number would mean that the list was changed in place.
    QVERIFY(now.st_ino != old.st_ino);
    QVERIFY(!form->ListedPaths().contains(path));
    QCOMPARE(form->ListedPaths().size(), 4);
}

void PeriodicRecordingsTest::saveAsWritesTheMergedRecording() {
    const QString path = Path(QStringLiteral("Daily news - 4.WMA"));
    const QString target = TestHome() + QStringLiteral("/saved.WMA");
    // A file left by an earlier run would bring up a question about overwriting and could pass for
    // the new result.
    QFile::remove(target);
    driver_.Then([&target](QWidget* dialog) { TakeFile(dialog, target); });
    // The copy goes through the Save As progress window.
    driver_.Then([](QWidget* dialog) {
        auto* progress = qobject_cast<TFileJobProgressForm*>(dialog);
        QVERIFY2(progress, qPrintable(dialog->metaObject()->className() + QStringLiteral(": ") +
                                      DialogDriver::Describe(dialog).text));
        // The copy goes on while this waits, since the waiting macro keeps handling events. The
        // button appears when the job is over.
        QTRY_VERIFY_WITH_TIMEOUT(progress->CloseButton->isVisible(), 10000);
        QCOMPARE(progress->TextLabel->text(), QStringLiteral("Done"));
        progress->CloseButton->click();
    });
    const auto form = OpenForm();
    QVERIFY(form->SelectPath(path));
    form->SaveAsFileMenuItemClick();
    QVERIFY2(driver_.AllAnswered(), qPrintable(driver_.Texts().join('|')));
    QCOMPARE(driver_.Unexpected(), 0);

    const QByteArray header = Bytes(HeaderFileOf(path)), recording = Bytes(path), saved = Bytes(target);
    QVERIFY(header.size() > 0);
    // The header file replaces as many bytes at the beginning as it is long, so the size stays the
    // same and the rest matches byte for byte.
    QCOMPARE(saved.size(), recording.size());
    QVERIFY(saved.startsWith(header));
    QVERIFY(saved.mid(header.size()) == recording.mid(header.size()));
    QVERIFY(saved != recording); // the provisional header is not what is saved
    const double seconds = ProbedSeconds(target);
    // The recording took about three seconds. The bounds are wide because starting and encoding
    // may cost some of it.
    QVERIFY2(seconds > 0.8 && seconds < 4.0, qPrintable(QString::number(seconds)));
    const double tone = ToneFrequency(target);
    // The tone must survive the merge: a file could have a plausible length and still not decode
    // to the right sound.
    QVERIFY2(std::abs(tone - 440) < 15, qPrintable(QString::number(tone)));
    QVERIFY2(TempFilesIn(temp_).isEmpty(), qPrintable(TempFilesIn(temp_).join(u',')));

    // Saving onto the recording itself is refused and leaves it as it was.
    driver_.Then([&path](QWidget* dialog) { TakeFile(dialog, path); });
    // The same file is given as the target this time, so a message takes the place of the progress
    // window.
    driver_.Answer(1);
    form->SaveAsFileMenuItemClick();
    QVERIFY2(driver_.AllAnswered(), qPrintable(driver_.Texts().join('|')));
    QVERIFY2(driver_.Seen().back().text.startsWith(ResourceMessageText(290, {path}, false)),
             qPrintable(driver_.Seen().back().text));
    // Compared with the bytes read before, so even a partly written target would be noticed.
    QVERIFY(Bytes(path) == recording);
}

void PeriodicRecordingsTest::previewPlaysThroughThePlaybackSet() {
    const QString path = Path(QStringLiteral("Daily news - 1.WMA"));
    const auto form = OpenForm();
    QVERIFY(form->SelectPath(path));
    form->PreviewFileMenuItemClick();
    PlaybackControl& playback = form_->PlaybackPanel->Control();
    QVERIFY(playback.IsPlaying());
    QVERIFY(QFileInfo::exists(PlaybackSetOf(path)));
    // Waits for the position to move, and then for it to move again from there. Being marked as
    // playing does not prove that sound runs; a position that cannot be had counts as 0.
    QTRY_VERIFY_WITH_TIMEOUT(playback.PositionNow().value_or(0) > 300, 5000);
    const qint64 first = playback.PositionNow().value_or(0);
    QTRY_VERIFY_WITH_TIMEOUT(playback.PositionNow().value_or(0) > first + 300, 5000);
    form_->PlaybackPanel->StopPlaybackButtonClick();

    // A file removed while the window is open cannot be previewed.
    const QString wave = Path(QStringLiteral("Daily news - 5.WAV"));
    // Selected while the file is still there, so the window goes on listing it after it is removed
    // and the handler meets a missing file.
    QVERIFY(form->SelectPath(wave));
    QVERIFY(QFile::remove(wave));
    driver_.Answer(1);
    form->PreviewFileMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QVERIFY(driver_.Seen().back().text.startsWith(
        QStringLiteral("No file exists for playback.\nfile name: ") + wave));
    QVERIFY(!playback.IsPlaying());
}

void PeriodicRecordingsTest::detailsDescribeTheFile() {
    const QString wave = Path(QStringLiteral("Daily news - 5.WAV"));
    QString title, name;
    driver_.Then([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // The value stands in the column beside its label. If the grid or the label is missing,
        // the name stays empty and the comparison below fails.
        if (auto* details = dialog->findChild<QTableWidget*>(QStringLiteral("InfoGrid")))
            for (int row = 0; row < details->rowCount(); ++row)
                if (details->item(row, 0) && details->item(row, 0)->text() == QStringLiteral("File name:"))
                    name = details->item(row, 1)->text();
        // Closes the details, so the handler that opened them can return.
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto form = OpenForm();
    QVERIFY(form->SelectPath(wave));
    form->FileDetailsMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QCOMPARE(title, QStringLiteral("Periodic schedule recorded File Details"));
    QCOMPARE(name, QStringLiteral("Daily news - 5.WAV"));

    // The entry stays selected in the window, so the second call asks for details of a file that
    // is no longer there.
    QVERIFY(QFile::remove(wave));
    driver_.Answer(1);
    form->FileDetailsMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QVERIFY(driver_.Seen().back().text.startsWith(QStringLiteral("Error: Recorded file ") + wave +
                                                  " does not exists."));
}

void PeriodicRecordingsTest::convertRefusesUnknownTypes() {
    QFile list(occurrences_);
    QVERIFY(list.open(QIODevice::Append));
    // A seventh occurrence of a type the conversion does not know. Both its dates are 1, as just
    // the name matters here, and init() writes the list anew before the next test.
    list.write(
        OccurrenceLine(QStringLiteral("Daily news - 7.ogg"), 1, 1, QStringLiteral("Recorded Successfully"))
            .toUtf8() +
        "\r\n");
    list.close();
    // The file has to exist for the window to list it; its content is not a recording, so the
    // refusal goes by the name.
    QVERIFY(WriteAll(Path(QStringLiteral("Daily news - 7.ogg")), "not a recording"));
    const auto form = OpenForm();
    QVERIFY(form->SelectPath(Path(QStringLiteral("Daily news - 7.ogg"))));
    driver_.Answer(1);
    form->ConvertFileMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QVERIFY(driver_.Seen().back().text.startsWith(
        QStringLiteral("No conversion is available for this file type!")));
}

void PeriodicRecordingsTest::failedMergesLeaveNoTemporaryFile_data() {
    // The word picks the kind of damage in the test itself. Each row gets its own init() and so an
    // undamaged recording to start from.
    QTest::addColumn<QString>("damage");
    QTest::newRow("header file larger than the recording") << QStringLiteral("short");
    QTest::newRow("unreadable recording") << QStringLiteral("folder");
}

void PeriodicRecordingsTest::failedMergesLeaveNoTemporaryFile() {
    QFETCH(QString, damage);
    const QString path = Path(QStringLiteral("Daily news - 1.WMA"));
    if (damage == QLatin1String("short")) {
        // Keeps the first 100 bytes, which makes the recording shorter than the header that is to
        // replace its beginning.
        QVERIFY(WriteAll(path, Bytes(path).left(100)));
    } else {
        // A folder under the recording's name exists but cannot be read as a file, so the merge
        // fails at the recording and not at the header.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    }
    {
        const ReadableRecording readable(path, temp_);
        // Checked while the object is still alive: a failed merge has to clean up at once, and not
        // when the object is destroyed.
        QVERIFY(!readable.Ok());
        QVERIFY(readable.Path().isEmpty());
        QVERIFY(TempFilesIn(temp_).isEmpty());
    }
    if (damage == QLatin1String("folder"))
        return; // not a file: the window does not list it
    // Save As from the window shows why nothing was saved.
    const QString target = TestHome() + QStringLiteral("/failed.WMA");
    QFile::remove(target);
    driver_.Then([&target](QWidget* dialog) { TakeFile(dialog, target); });
    // The second dialog is the error message, which takes the place of the progress window seen
    // when a save succeeds.
    driver_.Answer(1);
    const auto form = OpenForm();
    QVERIFY(form->SelectPath(path));
    form->SaveAsFileMenuItemClick();
    QVERIFY(driver_.AllAnswered());
    QVERIFY2(driver_.Seen().back().text.contains(QStringLiteral("failed to save the file")),
             qPrintable(driver_.Seen().back().text));
    // Neither the target nor the temporary folder may hold a partial copy.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(TempFilesIn(temp_).isEmpty());
}

void PeriodicRecordingsTest::fullTemporaryFolderLeavesNoTemporaryFile() {
    const QString small = TestHome() + QStringLiteral("/small/");
    QVERIFY(QDir().mkpath(small));
    const QString recording = Path(QStringLiteral("Daily news - 1.WMA"));
    // Runs one merge in a helper process with its own user and mount namespaces, where a small
    // file system of the given size can be mounted without touching the rest of the machine. An
    // empty string means that the helper could not do its work.
    const auto merge = [&](qint64 kilobytes) {
        QProcess helper;
        helper.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral(KR_MERGE_HELPER),
                                                 QString::number(kilobytes), small, recording});
        helper.waitForFinished(30000);
        if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
            return QString();
        return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    };
    // With room, the copy is there while in use and gone afterwards.
    const QString roomy = merge(4096);
    // The merge with 4 MB of room also shows whether such namespaces are allowed here. If not, the
    // test is skipped, because nothing was learned about the merge.
    if (roomy.isEmpty())
        QSKIP("no tmpfs in a user and mount namespace here (unshare -Urm refused)");
    // The merge succeeded, one copy was there during use, and none was left.
    QCOMPARE(roomy, QStringLiteral("ok=1 left=0 during=1"));
    // With room for about half of it, the merge fails and leaves nothing.
    const qint64 half = std::max<qint64>(4, QFileInfo(recording).size() / 2048);
    // With a very small recording the minimum of 4 KB could hold the whole file, and the merge
    // would rightly succeed.
    QVERIFY(QFileInfo(recording).size() > half * 1024);
    QCOMPARE(merge(half), QStringLiteral("ok=0 left=0 during=0"));
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
KR_QTEST_MAIN(PeriodicRecordingsTest)
#include "tst_periodicrecordings.moc"

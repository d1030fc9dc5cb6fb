// The schedule panel in the real main window: the grid shows the list loaded at start-up, the
// buttons follow the list, Remove renumbers the grid (not the file) and asks about the recorded
// file, the details window describes an item, and the messages for an empty list or selection.
#include "DropHandler.h"
#include "FileJobWindows.h"
#include "KelvraButton.h"
#include "MainUnit.h"
#include "ScheduleInfoForm.h"
#include "ScheduleItems.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "SchedulePanel.h"
#include "ScheduledEntryForm.h"
#include "Scheduler.h"
#include "ShellTestSupport.h"
#include "WhatToSaveForm.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

using namespace kr::schedules;
using kr::schedules::test::PendingItem;
using kr::schedules::test::WriteScheduleList;

namespace {

// Reads the environment variable at run time. If it is unset the result is an empty string, and
// Start would hand the main form an empty program folder.
QString ProgramFolder() {
    return qEnvironmentVariable("KR_BIN_DIR");
}

// Reads the list back from disk, so a test can compare what was saved with what the grid shows.
// Skipping empty parts drops the piece after the last CRLF, so size() is the number of items. A
// file that cannot be opened also gives an empty list, so isEmpty() does not tell a missing file
// from an empty one.
QStringList ListLines() {
    QFile file(DefaultScheduleDataFolder() + u'/' + QLatin1String(kScheduleListFileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A list of two recorded one-time items: 1 "Kept" with a `seconds` long 440 Hz tone at `tone`,
// 2 "Gone" whose recording `gone` does not exist.
void WriteKeptAndGoneRecordings(const QString& tone, int seconds, const QString& gone) {
    // QProcess::execute returns a negative code when sox cannot be started, so a machine without
    // sox fails here. A failing QCOMPARE returns only from this helper, not from the test that
    // called it, which is why callers check QTest::currentTestFailed() straight afterwards.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                                       QString::number(seconds), "sine", "440", "vol", "0.5"}),
             0);
    TScheduleRecord kept = PendingItem(1, QStringLiteral("Kept"), QStringLiteral("One Time Only"), -1);
    kept.Status = kStatusDone;
    kept.RecordedFile = tone;
    TScheduleRecord missing = PendingItem(2, QStringLiteral("Gone"), QStringLiteral("One Time Only"), -1);
    missing.Status = kStatusDone;
    missing.RecordedFile = gone;
    const QString done = StatusText(kStatusDone);
    WriteScheduleList({ScheduleLineOf(kept, done, done), ScheduleLineOf(missing, done, done)});
}

// The form is owned here, while panel is borrowed from it and stays null until Start has got
// through initialisation, so the two readers below need a successful Start. Rows count from 1 as
// in the panel's own calls: Cell(1, c) reads model row 0. Columns are passed on unchanged.
struct Window {
    std::unique_ptr<TKelvraRecordMainForm> form;
    TSchedulePanel* panel = nullptr;
    QString Cell(int row, int column) const {
        return panel->ScheduleStringGrid->model()->index(row - 1, column).data().toString();
    }
    int GridRows() const { return panel->ScheduleStringGrid->model()->rowCount(); }
};

// Brings up the main window as the program does at start-up. A test that wants items must write
// the list file before calling this; later changes to the file need an explicit LoadScheduleList.
bool Start(Window& window, DialogDriver& driver) {
    window.form = std::make_unique<TKelvraRecordMainForm>(ProgramFolder());
    // Set before initialisation, so that start-up already runs without a tray icon.
    window.form->SetTrayAvailable(false);
    if (!window.form->InitApplicationAfterFormsCreation())
        return false;
    window.form->show();
    window.panel = window.form->SchedulePanel;
    // A message that appears during start-up makes Start fail here, instead of using up an answer
    // that the test queues later for its own dialog.
    return driver.AllAnswered() && driver.Unexpected() == 0;
}

} // namespace

class SchedulePanelTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        // Qt Test runs init before each test function, so no test sees settings or items left by
        // another. Tests that never write a list rely on this to start with an empty one.
        ForgetUser();
        QDir(DefaultScheduleDataFolder()).removeRecursively();
    }

    void gridShowsTheListAndButtonsFollowIt();
    void removeRenumbersTheGridButNotTheFile();
    void removingTheOnlyItemLeavesAnEmptyRow();
    void deleteKeyRemovesTheRecordedFileOnYes();
    void detailsDescribeTheSelectedItem();
    void detailsWithoutItemsOrSelectionWarn();
    void detailsNameTheRecordSource();
    void diskForecastShowsInTheStatusBar();
    void addAndChangeGoThroughTheEntryDialog();
    void droppedAddressOpensTheEntryDialogOnItsLaunchPage();
    void previewPlaysTheRowsRecordingOrSaysWhyNot();
    void popupSavesAndConvertsTheRowsRecording();
};

void SchedulePanelTest::gridShowsTheListAndButtonsFollowIt() {
    // One item is one-time and the other periodic, because the periodic files menu item checked
    // further down must differ between the two rows.
    WriteScheduleList({NewItemLine(PendingItem(1, QStringLiteral("Morning"), QStringLiteral("One Time Only"), 1)),
               NewItemLine(PendingItem(2, QStringLiteral("Evening"), QStringLiteral("Daily"), 1))});
    // The driver is declared before the window, so it is destroyed after it and is still there
    // while the main form is being torn down. The other tests keep the same order.
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    QCOMPARE(window.GridRows(), 2);
    QCOMPARE(window.Cell(1, kColumnNumber), QStringLiteral("1"));
    QCOMPARE(window.Cell(1, kColumnStatus), QStringLiteral("Pending"));
    QCOMPARE(window.Cell(1, kColumnSchedule), QStringLiteral("Morning"));
    QCOMPARE(window.Cell(1, kColumnPosition), QStringLiteral("00:00:00"));
    // Hours in a duration are padded to three digits, so one hour reads 001:00:00, while the
    // position column uses two digits.
    QCOMPARE(window.Cell(1, kColumnDuration), QStringLiteral("001:00:00"));
    QCOMPARE(window.Cell(1, kColumnStartTime), QStringLiteral("10:00:00"));
    QCOMPARE(window.Cell(2, kColumnFrequency), QStringLiteral("Daily"));
    for (TKelvraButton* button :
         {window.panel->ScheduleRemoveButton, window.panel->ScheduleChangeButton,
          window.panel->ScheduleDetailsButton, window.panel->StopScheduleRecordingButton})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(window.form->ScheduleDetailsMenu->isEnabled());
    // The periodic files item follows the selection.
    window.panel->SelectRow(1);
    QVERIFY(!window.form->PeriodicRecordedFilesMenu->isEnabled());
    window.panel->SelectRow(2);
    QVERIFY(window.form->PeriodicRecordedFilesMenu->isEnabled());
    // The shell's close question learns the next pending item from the scheduler.
    QVERIFY(!window.form->Hooks().ScheduleListEmpty());
    const auto next = window.form->Hooks().NextPendingSchedule();
    // QVERIFY leaves the test when there is no next item, so the dereference below is reached only
    // with a value.
    QVERIFY(next);
    QCOMPARE(next->name, QStringLiteral("Morning"));
}

// After row 2 is removed, "Three" is row 2 in the grid but still carries number 3 in the file. A
// grid number is therefore a position, not a key for finding an item in the list file.
void SchedulePanelTest::removeRenumbersTheGridButNotTheFile() {
    WriteScheduleList({NewItemLine(PendingItem(1, QStringLiteral("One"), QStringLiteral("One Time Only"), 1)),
               NewItemLine(PendingItem(2, QStringLiteral("Two"), QStringLiteral("One Time Only"), 1)),
               NewItemLine(PendingItem(3, QStringLiteral("Three"), QStringLiteral("One Time Only"), 1))});
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    window.panel->SelectRow(2);
    window.panel->ScheduleRemoveButton->click();
    QCOMPARE(window.GridRows(), 2);
    QCOMPARE(window.Cell(1, kColumnNumber), QStringLiteral("1"));
    QCOMPARE(window.Cell(2, kColumnNumber), QStringLiteral("2"));
    QCOMPARE(window.Cell(2, kColumnSchedule), QStringLiteral("Three"));
    const QStringList lines = ListLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(FieldOf(Field::ItemNumber, lines[0]), QStringLiteral("1"));
    QCOMPARE(FieldOf(Field::ItemNumber, lines[1]), QStringLiteral("3"));
    // No dialog at all was shown: the question about the recorded file belongs to items that name
    // one, as in deleteKeyRemovesTheRecordedFileOnYes.
    QVERIFY(driver.Seen().isEmpty());
}

void SchedulePanelTest::removingTheOnlyItemLeavesAnEmptyRow() {
    WriteScheduleList({NewItemLine(PendingItem(1, QStringLiteral("Only"), QStringLiteral("Weekly"), 1))});
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    window.panel->SelectRow(1);
    window.panel->ScheduleRemoveButton->click();
    // An empty list still shows one blank row, so a row count of 1 can mean one item or none. The
    // empty number cell is what tells the two apart.
    QCOMPARE(window.GridRows(), 1);
    QVERIFY(window.Cell(1, kColumnNumber).isEmpty());
    for (TKelvraButton* button :
         {window.panel->ScheduleRemoveButton, window.panel->ScheduleChangeButton,
          window.panel->ScheduleDetailsButton, window.panel->StopScheduleRecordingButton})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(window.panel->AddScheduleButton->isEnabled());
    QVERIFY(ListLines().isEmpty());
    QVERIFY(window.form->Hooks().ScheduleListEmpty());
}

void SchedulePanelTest::deleteKeyRemovesTheRecordedFileOnYes() {
    const QString folder = TestHome() + QStringLiteral("/recorded");
    QDir().mkpath(folder);
    const QString recorded = folder + QStringLiteral("/Kept - D20260101_H1000_D20260101_H1100.WMA");
    // The header file has the same base name as the recording and differs only in its extension.
    // Answering yes must remove both, although the item's record names only the .WMA file.
    const QString header = folder + QStringLiteral("/Kept - D20260101_H1000_D20260101_H1100.KR.HDR");
    for (const QString& path : {recorded, header}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TScheduleRecord item = PendingItem(1, QStringLiteral("Kept"), QStringLiteral("One Time Only"), 1);
    item.RecordedFile = recorded;
    WriteScheduleList({NewItemLine(item)});
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    // Queued before the key press, since a modal question would keep keyClick from returning until
    // it is answered.
    driver.Answer(6); // remove the recorded file also
    window.panel->SelectRow(1);
    window.panel->ScheduleStringGrid->setFocus();
    QTest::keyClick(window.panel->ScheduleStringGrid, Qt::Key_Delete);
    QTRY_VERIFY(driver.AllAnswered());
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].text, QStringLiteral("Do you want to remove the recorded file also ? "));
    QVERIFY(!QFileInfo::exists(recorded));
    QVERIFY(!QFileInfo::exists(header));
    QVERIFY(ListLines().isEmpty());
}

void SchedulePanelTest::detailsDescribeTheSelectedItem() {
    TScheduleRecord item = PendingItem(1, QStringLiteral("Talk"), QStringLiteral("Week Days"), 1);
    // Each day has its own bit, with Monday at bit 1 and Thursday at bit 4, so the mask here is 2
    // + 16 = 18. The window turns it back into day names after the frequency.
    item.WeekDays = (1 << 1) | (1 << 4); // Monday and Thursday
    // The numeric fields are stored as indexes and come back as text in the window: 1 here is
    // shown as "Mp3", and launch action 2 below as "Open a Program".
    item.RecordAs = 1;
    item.EncoderName = QStringLiteral("Lame Encoder");
    item.EncoderFormatIndex = 2;
    item.LaunchAction = 2;
    item.LaunchProgram = QStringLiteral("/usr/bin/true");
    // A finished MP3 recording of the item, one second long.
    const QString recorded = TestHome() + QStringLiteral("/Talk.MP3");
    QProcess encode;
    // The -y option makes ffmpeg overwrite a Talk.MP3 that already exists instead of asking, which
    // would leave the process waiting. If ffmpeg cannot be started, waitForFinished returns false
    // and the check below fails.
    encode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-b:a"),
                  QStringLiteral("128k"), recorded});
    QVERIFY(encode.waitForFinished(20000) && encode.exitCode() == 0);
    item.RecordedFile = recorded;
    WriteScheduleList({NewItemLine(item)});
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    QMap<QString, QString> values;
    // The handler copies the texts out and closes the window; the comparisons come afterwards in
    // the test body. A QCOMPARE failing inside the lambda would return only from the lambda,
    // before accept(), and leave the dialog open.
    driver.Then([&values](QWidget* dialog) {
        auto* form = qobject_cast<TScheduleInfoForm*>(dialog);
        QVERIFY(form);
        for (const char* label : {"Status:", "Schedule:", "Frequency:", "Recording Type:",
                                  "Recording Quality:", "Action Before Recording:", "Device Name:",
                                  "File path:", "Duration:", "Encoder Format:", "Bitrate:", "Codec:"})
            values[QLatin1String(label)] = form->ValueOf(QLatin1String(label));
        form->accept();
    });
    window.panel->SelectRow(1);
    window.panel->ScheduleDetailsButton->click();
    QTRY_VERIFY(driver.AllAnswered());
    QCOMPARE(values.value(QStringLiteral("Status:")), QStringLiteral("Pending"));
    QCOMPARE(values.value(QStringLiteral("Schedule:")), QStringLiteral("Talk"));
    QCOMPARE(values.value(QStringLiteral("Frequency:")), QStringLiteral("Week Days ( Monday Thrusday )"));
    QCOMPARE(values.value(QStringLiteral("Recording Type:")), QStringLiteral("Mp3"));
    QCOMPARE(values.value(QStringLiteral("Recording Quality:")), QStringLiteral("CD [16 Bits, 44100 Hz]"));
    QCOMPARE(values.value(QStringLiteral("Action Before Recording:")), QStringLiteral("Open a Program"));
    QCOMPARE(values.value(QStringLiteral("Device Name:")), QStringLiteral("KR_Microphone"));
    // This row holds a folder without a file name: the recording itself is Talk.MP3 inside
    // TestHome().
    QCOMPARE(values.value(QStringLiteral("File path:")), TestHome());
    // The schedule's duration first, then the file's, from the playback library.
    QCOMPARE(values.value(QStringLiteral("Duration:")), QStringLiteral("001:00:00"));
    QVERIFY2(values.value(QStringLiteral("Encoder Format:")).contains(QStringLiteral("kbps")),
             qPrintable(values.value(QStringLiteral("Encoder Format:"))));
    // This value comes from the recording itself, which was encoded above with -b:a 128k, not from
    // the encoder format chosen in the schedule.
    QCOMPARE(values.value(QStringLiteral("Bitrate:")), QStringLiteral("128 kbps"));
    QVERIFY(!values.value(QStringLiteral("Codec:")).isEmpty());
}

// The source is named from the item's device's list as the sound server has it now.
void SchedulePanelTest::detailsNameTheRecordSource() {
    struct Case {
        const char* device;
        int source;
        const char* shown;
    };
    // Indexes 0 and 1 pick the device's sources by position. Index 7 falls back to the name shown
    // for index 0, and a device that is not found gives "Not Available" whatever the index. The
    // first three cases need a sound server that offers KR_Microphone and Stereo Mix.
    for (const Case& c : {Case{"KR_Microphone", 0, "KR_Microphone"}, Case{"KR_Microphone", 1, "Stereo Mix"},
                          Case{"KR_Microphone", 7, "KR_Microphone"}, Case{"Unplugged Card", 0, "Not Available"}}) {
        TScheduleRecord item = PendingItem(1, QStringLiteral("Source"), QStringLiteral("One Time Only"), 1);
        item.DeviceName = QLatin1String(c.device);
        item.RecordSourceIndex = c.source;
        // The form is filled directly from a list line, without a main window or a list file, and
        // a new one is made for each case so that no text carries over.
        TScheduleInfoForm form;
        form.FillFromItem(NewItemLine(item), false, QStringLiteral("10:00:00"), QStringLiteral("11:00:00"));
        QCOMPARE(form.ValueOf(QStringLiteral("Recording Source:")), QLatin1String(c.shown));
    }
}

void SchedulePanelTest::detailsWithoutItemsOrSelectionWarn() {
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    driver.Answer(1);
    // The action is called directly because the Details button is disabled while the list is
    // empty, so a click would never reach the message.
    window.panel->ScheduleDetailsActionExecute();
    QTRY_VERIFY(driver.AllAnswered());
    QVERIFY2(
        driver.Seen().back().text.startsWith(QStringLiteral("No scheduled items are present in the list.")),
        qPrintable(driver.Seen().back().text));

    WriteScheduleList({NewItemLine(PendingItem(1, QStringLiteral("Unselected"), QStringLiteral("Daily"), 1))});
    // The file was replaced while the window was already open, so the scheduler has to be told to
    // read it again.
    QVERIFY(window.form->Schedules().LoadScheduleList());
    // Makes sure that no row is selected, whatever the reload left behind; with a selected item
    // the details window would open instead of the message.
    window.panel->ScheduleStringGrid->clearSelection();
    driver.Answer(1);
    window.panel->ScheduleDetailsActionExecute();
    QTRY_VERIFY(driver.AllAnswered());
    QVERIFY(driver.Seen().back().text.startsWith(QStringLiteral("Please select a non empty item")));
}

void SchedulePanelTest::diskForecastShowsInTheStatusBar() {
    // 900 hours of CD stereo starting within the next day: more than any test disk holds.
    TScheduleRecord huge = PendingItem(1, QStringLiteral("Huge"), QStringLiteral("One Time Only"), 0);
    // A TDateTime counts days, so 1.0 / 24 is one hour and 900.0 / 24 is 37.5 days. At 44100 Hz,
    // two channels and 16 bits, a second takes 176,400 bytes, and 900 hours come to about 572 GB.
    huge.StartDateTime = DropMilliseconds(NowLocal() + 1.0 / 24);
    huge.StopDateTime = huge.StartDateTime + 900.0 / 24;
    // Moved along with the new stop time, so the item's period does not end before its recording
    // does.
    huge.FrequencyStopDate = DateOf(huge.StopDateTime);
    WriteScheduleList({NewItemLine(huge)});
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    QCOMPARE(window.form->SparePanel->text(), QStringLiteral("Disk!"));
    QVERIFY(window.form->SparePanel->toolTip().startsWith(
        QStringLiteral("The recordings of the next 24 hours need")));
    // Removing the item clears the warning.
    window.panel->SelectRow(1);
    window.panel->ScheduleRemoveButton->click();
    // Checked without waiting, so the forecast must be updated before the click on Remove returns.
    QVERIFY(window.form->SparePanel->text().isEmpty());
}

void SchedulePanelTest::addAndChangeGoThroughTheEntryDialog() {
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    // Milliseconds are dropped because the dialog's time fields are filled below from hours,
    // minutes and seconds only.
    const TDateTime start = DropMilliseconds(NowLocal() + 2.0 / 24);
    driver.Then([start](QWidget* dialog) {
        auto* form = qobject_cast<TScheduledEntryForm*>(dialog);
        QVERIFY(form);
        form->NameEdit->setText(QStringLiteral("Added Show"));
        const auto p = *DecodeDateTime(start);
        form->StartDateComboBox->setDate(QDate(p.year, p.month, p.day));
        form->StartTimeComboBox->setTime(QTime(p.hour, p.minute, p.second));
        // The stop time is decoded with its own date, because the hour may cross midnight: a start
        // at 23:30 gives a stop at 00:30 on the next day.
        const auto q = *DecodeDateTime(start + 1.0 / 24);
        form->StopDateComboBox->setDate(QDate(q.year, q.month, q.day));
        form->StopTimeComboBox->setTime(QTime(q.hour, q.minute, q.second));
        QTest::mouseClick(form->FinishButton, Qt::LeftButton);
    });
    window.panel->AddScheduleButton->click();
    QTRY_VERIFY(driver.AllAnswered());
    // The blank row of the empty list also counts as 1, so this alone does not prove that an item
    // was added; the name in the next check does.
    QCOMPARE(window.GridRows(), 1);
    QCOMPARE(window.Cell(1, kColumnSchedule), QStringLiteral("Added Show"));
    // The scheduler has the whole line of the new item, not only the grid's fields.
    const ScheduleRowList::Row& row = window.form->Schedules().Rows().RowAt(1);
    // value(0) returns an empty string when the file has no lines, where operator[] would be out
    // of range. The row reference is not used after the change below; the row is fetched again
    // there.
    QCOMPARE(row.line, ListLines().value(0));
    QCOMPARE(FieldOf(Field::DeviceName, row.line).isEmpty(), false);
    QVERIFY(window.panel->ScheduleRemoveButton->isEnabled());

    driver.Then([](QWidget* dialog) {
        auto* form = qobject_cast<TScheduledEntryForm*>(dialog);
        QVERIFY(form);
        form->NameEdit->setText(QStringLiteral("Changed Show"));
        QTest::mouseClick(form->FinishButton, Qt::LeftButton);
    });
    window.panel->SelectRow(1);
    window.panel->ScheduleChangeButton->click();
    QTRY_VERIFY(driver.AllAnswered());
    QCOMPARE(window.Cell(1, kColumnSchedule), QStringLiteral("Changed Show"));
    QCOMPARE(window.form->Schedules().Rows().RowAt(1).line, ListLines().value(0));
    // The mark that the row is being edited must be gone once the dialog has closed.
    QVERIFY(!window.form->Schedules().Rows().RowAt(1).status.BeingEdited);
}

void SchedulePanelTest::droppedAddressOpensTheEntryDialogOnItsLaunchPage() {
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    // Starts at a value that is no page, so the comparison below fails if the handler never ran or
    // did not get the entry form.
    int page = -1;
    QString address;
    driver.Then([&](QWidget* dialog) {
        auto* form = qobject_cast<TScheduledEntryForm*>(dialog);
        QVERIFY(form);
        page = form->CurrentPage();
        address = form->URLComboBox->currentText();
        form->reject();
    });
    // The drop handler's signal is emitted directly, which exercises the route from the drop to
    // the dialog without a real drag from another program.
    emit window.form->Drops().addressDropped(QStringLiteral("https://radio.example/live"));
    QTRY_VERIFY(driver.AllAnswered());
    QCOMPARE(page, int(TScheduledEntryForm::LaunchProgramPage));
    QCOMPARE(address, QStringLiteral("https://radio.example/live"));
    QCOMPARE(window.GridRows(), 1); // cancelled: nothing added
    QVERIFY(window.Cell(1, kColumnNumber).isEmpty());
}

void SchedulePanelTest::previewPlaysTheRowsRecordingOrSaysWhyNot() {
    // Declared before the window, so the recordings are deleted only after the main form has been
    // destroyed.
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    WriteKeptAndGoneRecordings(tone, 3, folder.filePath(QStringLiteral("gone.wav")));
    if (QTest::currentTestFailed())
        return;
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));

    // The popup enables Preview on an item row.
    const auto preview = [&window](int row) {
        // ShowPopupAt sets the menu up for the given row; the menu is then hidden because the item
        // is triggered from code. The enabled check matters, as trigger() does nothing on a
        // disabled action.
        window.panel->ShowPopupAt(QPoint(0, 0), row);
        window.panel->ScheduleListPopupMenu->hide();
        QVERIFY(window.panel->PreviewMenuItem->isEnabled());
        window.panel->PreviewMenuItem->trigger();
    };
    driver.Answer(1);
    // The missing recording comes first, while nothing is playing, so the check that playback is
    // not running cannot be upset by the tone from row 1.
    preview(2);
    QTRY_VERIFY(driver.AllAnswered());
    QVERIFY2(driver.Seen().back().text.startsWith(QStringLiteral("No file exists for playback.")),
             qPrintable(driver.Seen().back().text));
    QVERIFY2(driver.Seen().back().text.contains(QStringLiteral("gone.wav")),
             qPrintable(driver.Seen().back().text));
    QVERIFY(!window.form->Activity().PlaybackRunning());

    preview(1);
    // The tone lasts three seconds, so the polling has time to see playback running before it ends
    // by itself.
    QTRY_VERIFY_WITH_TIMEOUT(window.form->Activity().PlaybackRunning(), 5000);
    QCOMPARE(driver.Unexpected(), 0);
    window.form->Hooks().stopPlayback();
    QTRY_VERIFY(!window.form->Activity().PlaybackRunning());
}

// The popup's Save As and Convert follow the buttons' rules for the row it opened on, and Save As
// copies that row's recording; "What is this" is offered wherever the menu opens.
void SchedulePanelTest::popupSavesAndConvertsTheRowsRecording() {
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    WriteKeptAndGoneRecordings(tone, 1, folder.filePath(QStringLiteral("gone.wav")));
    if (QTest::currentTestFailed())
        return;
    DialogDriver driver;
    Window window;
    QVERIFY(Start(window, driver));
    TSchedulePanel& panel = *window.panel;

    // A recorded item can be saved even when its file is gone (Save As then says so); only a
    // file that exists converts.
    struct Case {
        int row;
        bool saveAs;
        bool convert;
    };
    // Both rows have a recorded file name, which is enough for Save As, but only row 1's file
    // exists, which Convert needs as well. The main window's own buttons must agree with the menu
    // for each row.
    for (const Case& c : {Case{1, true, true}, Case{2, true, false}}) {
        panel.ShowPopupAt(QPoint(0, 0), c.row);
        panel.ScheduleListPopupMenu->hide();
        QCOMPARE(panel.SaveAsMenuItem->isEnabled(), c.saveAs);
        QCOMPARE(panel.ConvertMenuItem->isEnabled(), c.convert);
        QCOMPARE(panel.SaveAsMenuItem->isEnabled(), window.form->SaveAsButton->isEnabled());
        QCOMPARE(panel.ConvertMenuItem->isEnabled(), window.form->ConversionButton->isEnabled());
        QVERIFY(panel.WhatIsThisMenuItem->isEnabled());
    }

    // The loop left the menu set up for row 2, so it is opened again on row 1 before Save As is
    // triggered.
    panel.ShowPopupAt(QPoint(0, 0), 1);
    panel.ScheduleListPopupMenu->hide();
    const QString copy = folder.filePath(QStringLiteral("copy of kept.wav"));
    // Three handlers are queued in the order in which Save As opens its windows: the choice of
    // what to save, the file dialog and the progress window. All must be in place before the
    // trigger, which does not return until they are closed.
    driver.Then([](QWidget* dialog) {
        auto* chooser = qobject_cast<TWhatToSaveForm*>(dialog);
        QVERIFY(chooser);
        QVERIFY(chooser->scheduleRecRadio->isChecked());
        // Invoked by name because the handler receives a plain QWidget, which has no accept() of
        // its own.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    driver.Then([&copy](QWidget* dialog) { TakeFile(dialog, copy); });
    driver.Then([](QWidget* dialog) {
        auto* progress = qobject_cast<TFileJobProgressForm*>(dialog);
        QVERIFY(progress);
        // The Close button appears only when the copy job has ended, so waiting for it keeps the
        // window from being closed in the middle of the copy.
        QTRY_VERIFY_WITH_TIMEOUT(progress->CloseButton->isVisible(), 5000);
        progress->CloseButton->click();
    });
    panel.SaveAsMenuItem->trigger();
    QVERIFY2(driver.AllAnswered(), qPrintable(driver.Texts().join('|')));
    QCOMPARE(driver.Unexpected(), 0);
    // Two empty results would compare equal, so the source is first shown to have content.
    QVERIFY(!Bytes(tone).isEmpty());
    QVERIFY(Bytes(copy) == Bytes(tone));
}

// The test class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included
// here, after the class definition.
KR_QTEST_MAIN(SchedulePanelTest)
#include "tst_schedulepanel.moc"

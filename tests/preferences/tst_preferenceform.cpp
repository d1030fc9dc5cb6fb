// The Preferences dialog: every preference round-trips through OK into the settings file and back
// into the controls, Cancel stores nothing, write failures are reported, the folders are checked,
// the lead time stays within its bounds, pages open as asked, a change of the caching switch asks
// to restart, and the main window opens the dialog from its menu and on the save-location page.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "KelvraButton.h"
#include "MainUnit.h"
#include "MixerControlWidgets.h"
#include "PreferenceForm.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SoundServerDevices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// The main window's side of the dialog, as the test sees it.
struct Host {
    bool clock12Hour = false;
    int leadMinutes = 2;
    QList<bool> gainShown;
    int closed = 0;
    int saved = 0;
    QList<bool> caching;

    // The callbacks capture this Host by address, so it must stay where it is and outlive the form
    // that holds them. A copied or moved Host would leave them working on the old object.
    PreferenceHost Make() {
        PreferenceHost host;
        host.clock12Hour = [this] { return clock12Hour; };
        host.setClock12Hour = [this](bool twelve) { clock12Hour = twelve; };
        host.leadMinutes = [this] { return leadMinutes; };
        host.setLeadMinutes = [this](int minutes) { leadMinutes = minutes; };
        host.showAutoGain = [this](bool on) { gainShown << on; };
        host.closeProgram = [this] { ++closed; };
        host.preferencesSaved = [this] { ++saved; };
        host.cachingChoiceChanged = [this](bool on) { caching << on; };
        return host;
    }
};

// The member order matters: members are destroyed in reverse, so the form goes first, while the
// devices and the host it was given still exist.
struct Dialog {
    DeviceServices devices;
    Host host;
    std::unique_ptr<TPreferenceForm> form;
    Dialog() {
        // The main window keeps the clock format it read from the settings at start-up.
        QString format;
        ReadSettingString(settings::kOtherSection, settings::kTimeFormat, format);
        // Only this exact text selects the 12-hour clock. The value is set before the form is
        // built, so the form finds the right format from its first call to the host.
        host.clock12Hour = format == QStringLiteral("12 Hours");
        form = std::make_unique<TPreferenceForm>(devices, host.Make());
        form->FillDevicesAtStart();
    }
    // Opens the dialog (it loads the stored preferences) without blocking the test.
    TPreferenceForm& Open() {
        form->show();
        return *form;
    }
};

// An empty section means a key outside any group. A missing key gives an invalid QVariant, which
// reads as an empty string or as false, so a check for false does not prove that the key exists.
QVariant Stored(const QString& section, const QString& name) {
    QSettings store(SettingsFilePath(), QSettings::NativeFormat);
    return store.value(section.isEmpty() ? name : section + '/' + name);
}

// The map is keyed by the full section/name path, so comparing two snapshots reveals added and
// removed keys as well as changed values.
QMap<QString, QVariant> AllStored() {
    QSettings store(SettingsFilePath(), QSettings::NativeFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : store.allKeys())
        values[key] = store.value(key);
    return values;
}

// One preference: how the user changes it away from its default, where it is stored and what the
// store then holds, and what the controls show once the dialog opens again.
struct Preference {
    const char* name;
    std::function<void(TPreferenceForm&)> change;
    QString section;
    QString value;
    QVariant expected;
    std::function<QVariant(TPreferenceForm&)> shown;
    QVariant shownExpected;
};

// The static directory is created at the first call and kept until the program ends. Every call
// therefore returns the same existing folder, and the path typed into a control matches the one
// expected in the table.
QString FolderA() {
    static QTemporaryDir folder;
    return folder.path();
}
QString FolderB() {
    static QTemporaryDir folder;
    return folder.path();
}

// Builds the table anew on each call with the rows in the same order, so a row number taken from
// one call picks the same preference in another. The expected values hold only when the change
// starts from the default settings.
QList<Preference> Table() {
    using namespace settings;
    // Takes a pointer to member, not a check box, because the rows are built before any form
    // exists; the form is passed in when the function runs.
    const auto box = [](QCheckBox* TPreferenceForm::*member) {
        return [member](TPreferenceForm& f) { return QVariant((f.*member)->isChecked()); };
    };
    // Flips the current state, so the expected value is the opposite of the default: gain control
    // starts on and is stored as 0, load on start up starts off and is stored as 1. setChecked
    // does not emit clicked, unlike the click() with which the caching test brings up its
    // question.
    const auto toggle = [](QCheckBox* TPreferenceForm::*member) {
        return [member](TPreferenceForm& f) { (f.*member)->setChecked(!(f.*member)->isChecked()); };
    };
    return {
        {"load on start up", toggle(&TPreferenceForm::StartUpCheckBox), kStartupSection, kAddToStartup, 1,
         box(&TPreferenceForm::StartUpCheckBox), true},
        {"minimize to tray", toggle(&TPreferenceForm::MinimizeSystemTrayCheckBox), kMinimizeToTraySection,
         kMinimizeToTray, 0, box(&TPreferenceForm::MinimizeSystemTrayCheckBox), false},
        {"gain control", toggle(&TPreferenceForm::AGCCheckBox), kAutoGainSection, kAutoGainState, 0,
         box(&TPreferenceForm::AGCCheckBox), false},
        {"minimize message", toggle(&TPreferenceForm::MinimizeAlertOnCloseCheck), kMessagesSection,
         kShowMinimizeOnClose, 0, box(&TPreferenceForm::MinimizeAlertOnCloseCheck), false},
        {"encoder caching", toggle(&TPreferenceForm::EncoderFormatStartupLoadCheck), kEncoderFormatsSection,
         kStartupLoadEncoderFormats, 1, box(&TPreferenceForm::EncoderFormatStartupLoadCheck), true},
        {"pending schedules", toggle(&TPreferenceForm::PendingScheduleWarningCheckBox), kMessagesSection,
         kWarnPendingOnClose, 0, box(&TPreferenceForm::PendingScheduleWarningCheckBox), false},
        {"volume warning", toggle(&TPreferenceForm::VolumeChangeWarningCheckBox), kMessagesSection,
         kWarnMixSourceVolume, 0, box(&TPreferenceForm::VolumeChangeWarningCheckBox), false},
        {"time format", [](TPreferenceForm& f) { f.ChangeTimeFormatButton->click(); }, kOtherSection,
         kTimeFormat, QStringLiteral("12 Hours"),
         [](TPreferenceForm& f) { return QVariant(f.TimeFormatLabel->text()); }, QStringLiteral("12 Hours")},
        {"lead time",
         [](TPreferenceForm& f) {
             // Five steps up from the default of 2 give 7, which the edit shows padded to two
             // characters as " 7".
             for (int i = 0; i < 5; ++i)
                 f.MinutesUpButton->click();
         },
         kOtherSection, kProgramLeadMinutes, 7,
         [](TPreferenceForm& f) { return QVariant(f.ExecuteMinutesEdit->text()); }, QStringLiteral(" 7")},
        {"recorded files folder", [](TPreferenceForm& f) { f.RecordedFilesPathEdit->setText(FolderA()); },
         kFileSavePathSection, kRecordedFilePath, FolderA() + '/',
         [](TPreferenceForm& f) { return QVariant(f.RecordedFilesPathEdit->text()); }, FolderA() + '/'},
        {"temporary files folder", [](TPreferenceForm& f) { f.TempFilesPathEdit->setText(FolderB()); },
         kFileSavePathSection, kTempFilePath, FolderB() + '/',
         [](TPreferenceForm& f) { return QVariant(f.TempFilesPathEdit->text()); }, FolderB() + '/'},
        {"recording device",
         [](TPreferenceForm& f) {
             // findText gives -1 when the device is not listed, so this row needs a
             // SecondDevicePair loaded before the form fills its lists.
             const int position = f.InputDevicesComboBox->findText(QStringLiteral("KR_Second_Microphone"));
             f.InputDevicesComboBox->setCurrentIndex(position);
             // Changing the index from code does not emit activated, which Qt sends only for a
             // choice by the user, so the signal is sent by hand.
             emit f.InputDevicesComboBox->activated(position);
         },
         kMixerSection, kLastInputDeviceName, QStringLiteral("KR_Second_Microphone"),
         [](TPreferenceForm& f) { return QVariant(f.InputDevicesComboBox->currentText()); },
         QStringLiteral("KR_Second_Microphone")},
        {"playback device",
         [](TPreferenceForm& f) {
             // Works like the recording row, but the stored value checked is the device number and
             // not the name, so the two rows together cover both kinds of key.
             const int position = f.OutputDevicesComboBox->findText(QStringLiteral("KR_Second_Speakers"));
             f.OutputDevicesComboBox->setCurrentIndex(position);
             emit f.OutputDevicesComboBox->activated(position);
         },
         kMixerSection, kLastOutputDevice, 1,
         [](TPreferenceForm& f) { return QVariant(f.OutputDevicesComboBox->currentText()); },
         QStringLiteral("KR_Second_Speakers")},
    };
}

// Takes the expected wording from the program's own message resources, so the tests check which
// message appears and with which arguments, not a second copy of its text.
QString Message(int number, const MessageArgs& args = {}, bool code = false) {
    return ResourceMessageText(number, args, code);
}

} // namespace

class TestPreferenceForm : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each data row as well, so what one row stores does not become the starting state
    // of the next.
    void init() { ForgetUser(); }
    void defaultsOnAFreshInstallation();
    void roundTripThroughOk_data();
    void roundTripThroughOk();
    void cancelStoresNothing();
    void writeFailureIsReported();
    void foldersAreCheckedOnceSaved();
    void leadTimeBounds();
    void pagesOpenAsAsked();
    void cachingChangeAsksToRestart();
    void mainWindowOpensTheDialog();
};

void TestPreferenceForm::defaultsOnAFreshInstallation() {
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    QVERIFY(!form.StartUpCheckBox->isChecked());
    QVERIFY(form.MinimizeSystemTrayCheckBox->isChecked());
    QVERIFY(form.AGCCheckBox->isChecked());
    QVERIFY(form.MinimizeAlertOnCloseCheck->isChecked());
    QVERIFY(!form.EncoderFormatStartupLoadCheck->isChecked());
    QVERIFY(form.PendingScheduleWarningCheckBox->isChecked());
    QVERIFY(form.VolumeChangeWarningCheckBox->isChecked());
    QCOMPARE(form.TimeFormatLabel->text(), QStringLiteral("24 Hours"));
    QCOMPARE(form.ExecuteMinutesEdit->text(), QStringLiteral(" 2"));
    QCOMPARE(form.RecordedFilesPathEdit->text(), DefaultRecordingFolder());
    QCOMPARE(form.TempFilesPathEdit->text(), SystemTempFolder());
    QCOMPARE(form.InputDevicesComboBox->currentText(), kDefaultRecordingDeviceName);
    QCOMPARE(form.OutputDevicesComboBox->currentText(), kDefaultPlaybackDeviceName);
    // Exactly one call is expected: building and opening the dialog reports the stored gain state
    // to the main window once, not once per step.
    QCOMPARE(dialog.host.gainShown, QList<bool>{true});
    // The page captions and the boxes' captions.
    QCOMPARE(form.PageList->count(), 4);
    QCOMPARE(form.PageList->item(3)->text(), QStringLiteral("Save Location"));
    QCOMPARE(form.GeneralGroup->title(), QStringLiteral("[ General ]"));
    QCOMPARE(form.AGCCheckBox->text(), QStringLiteral("Turn Automatic &Gain Control on"));
}

// A row carries only its index into Table(), so the Preference struct with its functions does not
// have to pass through Qt Test's data columns.
void TestPreferenceForm::roundTripThroughOk_data() {
    QTest::addColumn<int>("row");
    const QList<Preference> table = Table();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table[i].name) << i;
}

// Changes one preference in a first dialog, presses OK and checks the store, then builds a second
// dialog and checks that its controls show the new value. The two dialogs share only what was
// stored.
void TestPreferenceForm::roundTripThroughOk() {
    QFETCH(int, row);
    const Preference preference = Table()[row];
    // Loaded before either dialog fills its device lists and kept until the end, since the second
    // dialog must also find the chosen device or it would fall back to the default.
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    QVariant before;
    {
        // Ends with the inner block, so the first dialog and its host are gone before the second
        // one loads the preferences.
        Dialog dialog;
        TPreferenceForm& form = dialog.Open();
        before = preference.shown(form);
        preference.change(form);
        DialogDriver driver;
        form.OKButton->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(driver.Seen().size(), 0);
        QCOMPARE(dialog.host.saved, 1);
        // Compared as text because the settings file may give a number back as a string: the
        // integer 7 in the table then still matches a stored "7".
        QCOMPARE(Stored(preference.section, preference.value).toString(), preference.expected.toString());
        // OK also records that preferences have been saved once. The folder check depends on an
        // earlier save, as foldersAreCheckedOnceSaved shows.
        QVERIFY(Stored(settings::kRootSection, settings::kNotFirstRun).toBool());
    }
    // A later run shows it again.
    Dialog later;
    TPreferenceForm& form = later.Open();
    QCOMPARE(preference.shown(form), preference.shownExpected);
    // Guards the table itself: a row whose change leaves the control at its default would
    // otherwise pass without testing anything.
    QVERIFY(preference.shown(form) != before);
    // From here on, three preferences are checked for their effect outside the dialog as well: the
    // start-up entry, the gain state reported to the host and the host's clock format.
    if (preference.section == settings::kStartupSection)
        QVERIFY(LoadOnStartupEntryExists());
    if (preference.section == settings::kAutoGainSection)
        QCOMPARE(later.host.gainShown.last(), false);
    // The lead time lives in the same section, so the section alone would not single out the time
    // format row.
    if (preference.section == settings::kOtherSection && preference.value == settings::kTimeFormat)
        QVERIFY(later.host.clock12Hour);
}

void TestPreferenceForm::cancelStoresNothing() {
    SecondDevicePair pair;
    QVERIFY(pair.Loaded());
    {
        Dialog first;
        first.Open().OKButton->click(); // a complete set of stored preferences to compare with
    }
    const QMap<QString, QVariant> before = AllStored();
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    // All the changes are made in one dialog, so a single comparison of the whole store covers
    // every preference but the two devices.
    for (const Preference& preference : Table())
        if (preference.section != settings::kMixerSection) // devices are applied at once, by design
            preference.change(form);
    form.CancelButton->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(AllStored(), before);
    QCOMPARE(dialog.host.saved, 0);
    // The minimize box is put back from the store.
    QVERIFY(form.MinimizeSystemTrayCheckBox->isChecked());
}

void TestPreferenceForm::writeFailureIsReported() {
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    // The first save creates the settings file, which has to exist before its permissions can be
    // changed.
    form.OKButton->click();
    QVERIFY(QFile::exists(SettingsFilePath()));
    form.show();
    // Gives the next OK a changed value to write.
    form.AGCCheckBox->setChecked(false);
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner);
    // A process with root rights can write a file whatever its permission bits say. If those
    // rights were still in force the save would succeed and no message would appear, so the test
    // stops here unless Effective() holds.
    WithoutOverrideRights rights;
    QVERIFY(rights.Effective());
    DialogDriver driver;
    // The answer is queued before the click because the message box is modal: click() returns only
    // once the box has been closed.
    driver.Answer(mb::ResultOk);
    form.OKButton->click();
    QCOMPARE(driver.Seen().size(), 1);
    const QString text = driver.Seen()[0].text;
    // Either of two messages is accepted as the report of a failed write; the text that did appear
    // is printed when it is neither.
    QVERIFY2(text == Message(23, {}, true) || text == Message(21, {}, true), qPrintable(text));
    QVERIFY(form.isVisible()); // the dialog stays open
    // Write permission is given back so that later tests can store into the same file.
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestPreferenceForm::foldersAreCheckedOnceSaved() {
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    // Written without a closing slash, which the dialog adds when it stores the path; the stored
    // value is therefore compared with missing + '/'.
    const QString missing = QDir::tempPath() + QStringLiteral("/kr-no-such-folder-for-recordings");
    // A fresh installation takes the typed folder as it is.
    form.RecordedFilesPathEdit->setText(missing);
    form.OKButton->click();
    QCOMPARE(Stored(settings::kFileSavePathSection, settings::kRecordedFilePath).toString(), missing + '/');
    // Once preferences were saved, a folder that does not exist is refused and replaced.
    form.show();
    form.RecordedFilesPathEdit->setText(missing);
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    form.OKButton->click();
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].text, Message(13, {missing, kr::kApplicationName}, true));
    QVERIFY(form.isVisible());
    // The refused folder is replaced in the control only and the dialog stays open, so the user
    // can look at the replacement before pressing OK again.
    QCOMPARE(form.RecordedFilesPathEdit->text(), DefaultRecordingFolder());
    // The recording folder is valid by now, so the next OK gets past that check and reaches the
    // one for temporary files. Its message is the second one seen, at index 1.
    form.TempFilesPathEdit->setText(missing);
    driver.Answer(mb::ResultOk);
    form.OKButton->click();
    QCOMPARE(driver.Seen()[1].text, Message(14, {missing, kr::kApplicationName}, true));
    QCOMPARE(form.TempFilesPathEdit->text(), SystemTempFolder());
    // Both edits now hold usable folders, so this third OK needs no answer from the driver and
    // closes the dialog.
    form.OKButton->click();
    QVERIFY(!form.isVisible());

    // The default buttons and the folder browser.
    form.show();
    form.TempFilesPathEdit->clear();
    form.TempFilesDefaultButton->click();
    QCOMPARE(form.TempFilesPathEdit->text(), SystemTempFolder());
    QString askedTitle;
    // Stands in for the folder browser, which would wait for a user. It keeps the title it was
    // given and returns a path without a closing slash; the edit is then expected to show the path
    // with one.
    form.chooseFolder = [&](const QString& title, const QString&) {
        askedTitle = title;
        return FolderA();
    };
    form.RecordedFilesBrowseButton->click();
    QCOMPARE(askedTitle, QStringLiteral("Select a folder to save your recording files."));
    QCOMPARE(form.RecordedFilesPathEdit->text(), FolderA() + '/');
    QVERIFY(form.RecordedFilesBrowseButton->isEnabled());
    form.CancelButton->click();
}

void TestPreferenceForm::leadTimeBounds() {
    // Stored before the dialog is built, because the lead time is read when the dialog opens. 75
    // lies above the upper bound of 60 and is replaced by the default, not cut down to 60.
    WriteSettingInteger(settings::kOtherSection, settings::kProgramLeadMinutes, 75);
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    QCOMPARE(form.ExecuteMinutesEdit->text(), QStringLiteral(" 2")); // a stored 75 shows as 2
    QCOMPARE(dialog.host.leadMinutes, 2);
    // Two clicks take the value from 2 to 0; the other three must leave it there and not go
    // negative.
    for (int i = 0; i < 5; ++i)
        form.MinutesDownButton->click();
    QCOMPARE(form.ExecuteMinutesEdit->text(), QStringLiteral(" 0"));
    QCOMPARE(dialog.host.leadMinutes, 0); // the main window follows at once
    // Starting from 0, the first 60 clicks reach the upper bound and the last ten must change
    // nothing.
    for (int i = 0; i < 70; ++i)
        form.MinutesUpButton->click();
    QCOMPARE(form.ExecuteMinutesEdit->text(), QStringLiteral("60"));
    QCOMPARE(dialog.host.leadMinutes, 60);
    form.CancelButton->click();
}

void TestPreferenceForm::pagesOpenAsAsked() {
    Dialog dialog;
    // Pairs each page number with the group that should be visible. The dialog has four pages, so
    // 7 is not one of them and is expected to open the General page.
    const QList<QPair<int, QGroupBox* TPreferenceForm::*>> pages = {
        {kSaveLocationPage, &TPreferenceForm::SaveLocationGroup},
        {kDevicesPage, &TPreferenceForm::DevicesGroup},
        {kTimeSettingsPage, &TPreferenceForm::TimeSettingsGroup},
        {7, &TPreferenceForm::GeneralGroup},
    };
    for (const auto& [page, group] : pages) {
        bool visible = false;
        // ShowPreferencesAtPage does not return until the dialog closes, so the check and the
        // Cancel click run in a callback while it is open. A new driver is needed for each page,
        // as one driver answers a dialog only once.
        DialogDriver driver;
        driver.Then([&](QWidget*) {
            // isVisible() is true only when the parents are shown too, so a group on a page that
            // is not the current one counts as hidden. If the callback never ran, the value would
            // stay false and the check would fail.
            visible = ((*dialog.form).*group)->isVisible();
            dialog.form->CancelButton->click();
        });
        dialog.form->ShowPreferencesAtPage(page);
        QVERIFY2(visible, qPrintable(QString::number(page)));
    }
}

void TestPreferenceForm::cachingChangeAsksToRestart() {
    Dialog dialog;
    TPreferenceForm& form = dialog.Open();
    DialogDriver driver;
    driver.Answer(mb::ResultNo);
    // click() acts as a user would and brings up the question, so the answer has to be queued
    // first. The box goes from its default of off to on.
    form.EncoderFormatStartupLoadCheck->click();
    QCOMPARE(driver.Seen().size(), 1);
    QCOMPARE(driver.Seen()[0].text, Message(181, {kr::kApplicationName, kr::kApplicationName}));
    QCOMPARE(dialog.host.closed, 0);
    QVERIFY(form.isVisible());
    // The host is told of the new choice even though the restart was declined.
    QCOMPARE(dialog.host.caching, QList<bool>{true}); // kept for the program's end
    // Back to the state at opening: no question.
    form.EncoderFormatStartupLoadCheck->click();
    // The second click turns the box off again, its state at opening, so the count stays at 1. The
    // third click turns it on once more and asks for the second time.
    QCOMPARE(driver.Seen().size(), 1);
    driver.Answer(mb::ResultYes);
    form.EncoderFormatStartupLoadCheck->click();
    QCOMPARE(driver.Seen().size(), 2);
    // Answering Yes does the work of OK as well: the dialog closes, the host is asked once to
    // close the program, and the choice is stored without a click on OK.
    QCOMPARE(dialog.host.closed, 1);
    QVERIFY(!form.isVisible());
    QVERIFY(Stored(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats).toBool());
}

void TestPreferenceForm::mainWindowOpensTheDialog() {
    TKelvraRecordMainForm window(qEnvironmentVariable("KR_BIN_DIR"));
    // Set before the initialisation, so the start-up does not depend on whether the desktop offers
    // a system tray.
    window.SetTrayAvailable(false);
    QVERIFY(window.InitApplicationAfterFormsCreation());
    QVERIFY(window.PreferenceMenuOption->isEnabled());
    // A reference to the one dialog the window keeps for its whole run; it stays valid only as
    // long as the window does.
    TPreferenceForm& form = window.PreferenceForm();

    // The gain button and the dialog's box show one state.
    TMixerControlWidgets& controls = window.MixerControls();
    QVERIFY(controls.AutoGainOn());
    // The button works without the dialog being open: it clears the box and stores the new state
    // at once, with no OK involved.
    controls.AutoGainButton->click();
    QVERIFY(!controls.AutoGainOn());
    QVERIFY(!form.AGCCheckBox->isChecked());
    QCOMPARE(Stored(settings::kAutoGainSection, settings::kAutoGainState).toBool(), false);

    DialogDriver driver;
    bool onSaveLocation = false;
    // Runs while ShowSaveLocationPreferences is waiting for the dialog. The page has to be noted
    // first, because the OK click hides the dialog and the group would then count as hidden.
    driver.Then([&](QWidget*) {
        onSaveLocation = form.SaveLocationGroup->isVisible();
        form.AGCCheckBox->setChecked(true);
        form.ChangeTimeFormatButton->click();
        form.OKButton->click();
    });
    window.Activities().ShowSaveLocationPreferences();
    QVERIFY(onSaveLocation);
    QVERIFY(controls.AutoGainOn()); // OK mirrors the box to the button
    QVERIFY(window.Clock12Hour());
    // The clock format chosen in the dialog has reached the window: the ap part of the pattern
    // stands for am or pm.
    QCOMPARE(window.TimePattern(), QStringLiteral("hh:mm:ss ap"));

    // The driver answers each dialog once; the dialog lives for the whole run, so this time a
    // timer answers it.
    bool shown = false;
    // Started before the menu option is triggered, because trigger() does not return until the
    // dialog closes; the timer fires inside the dialog's own event loop. If the dialog were not
    // open after 100 ms, shown would stay false.
    QTimer::singleShot(100, &form, [&] {
        shown = form.isVisible();
        form.CancelButton->click();
    });
    window.PreferenceMenuOption->trigger();
    QVERIFY(shown);
    // Ending the program must not put older values over those saved by the dialog, so the store is
    // read only after this call.
    window.FinalizeApplication(true);
    // What the dialog saved is what the program keeps at its end.
    QCOMPARE(Stored(settings::kOtherSection, settings::kTimeFormat).toString(), QStringLiteral("12 Hours"));
    QCOMPARE(Stored(settings::kAutoGainSection, settings::kAutoGainState).toBool(), true);
}

KR_QTEST_MAIN(TestPreferenceForm)
#include "tst_preferenceform.moc"

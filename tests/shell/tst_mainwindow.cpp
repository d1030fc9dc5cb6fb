// The main window: start-up with and without its libraries and with damaged or stale settings,
// menus, timers and status bar, the rules for closing in their order, the tray, the end of a
// desktop session and the free-space watchdog.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSkin.h"
#include "KelvraSlider.h"
#include "MainUnit.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SimpleKelvraButton.h"
#include "SongGrabberPanel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// KR_TEST_LIBRARIES_DIR has to be defined as a string literal, since it is joined with the "/"
// when the file is compiled. The tests use the folders "complete", "no-engine" and "unloadable"
// below it.
QString Libraries(const char* folder) {
    return QStringLiteral(KR_TEST_LIBRARIES_DIR "/") + QLatin1String(folder);
}

// Stands in for the recording, schedule and playback features: reports the state a test sets and
// records what the shell asks of it.
class ScriptedActivities : public ShellActivities {
  public:
    // The starting values describe an idle program: nothing runs and the list is empty. A test
    // therefore sets just the state it is about.
    bool scheduleRecording = false;
    bool instantRecording = false;
    bool songGrabber = false;
    bool playback = false;
    bool listEmpty = true;
    // Without a value there is no schedule waiting, which is different from a schedule with an
    // empty name.
    std::optional<PendingSchedule> pending;
    // An empty string means that there is no unsaved clip to ask about.
    QString unsavedClip;
    QString clipPath;
    // Holds the requests in the order they came, so comparing the whole list checks the order and
    // also that nothing else was asked for.
    QStringList calls;

    bool ScheduleRecordingsRunning() const override { return scheduleRecording; }
    bool InstantRecordingRunning() const override { return instantRecording; }
    bool SongGrabberEnabledAndRunning() const override { return songGrabber; }
    bool PlaybackRunning() const override { return playback; }
    bool ScheduleListEmpty() const override { return listEmpty; }
    std::optional<PendingSchedule> NextPendingSchedule() const override { return pending; }
    QString UnsavedInstantClip() const override { return unsavedClip; }
    QString InstantClipPath() const override { return clipPath; }

    // What is stopped no longer runs, as with the real features.
    void StopAllScheduleRecordings() override {
        calls << "StopAllScheduleRecordings";
        scheduleRecording = false;
    }
    void StopInstantRecording() override {
        calls << "StopInstantRecording";
        instantRecording = false;
    }
    // The songGrabber flag stays set, so after this call both the grabber and an instant recording
    // are reported as running. The second check in watchdogKeepsTheSongGrabberFirst starts from
    // that state.
    void KeepSongGrabberRecording() override {
        calls << "KeepSongGrabberRecording";
        instantRecording = true; // the grabbed audio becomes an instant recording
    }
    void StopSongGrabberAndSwitchOff() override { calls << "StopSongGrabberAndSwitchOff"; }
    void StopSongGrabber() override {
        calls << "StopSongGrabber";
        songGrabber = false;
    }
    void StopPlayback() override {
        calls << "StopPlayback";
        playback = false;
    }
    // True reports that the clip was saved, which lets the closing go on.
    bool SaveInstantClipAs() override {
        calls << "SaveInstantClipAs";
        return true;
    }
    // The path becomes part of the entry, so a test sees which file was to go. Nothing is deleted
    // on disk.
    void DeleteRecordingFiles(const QString& path) override { calls << "DeleteRecordingFiles " + path; }
    void ShowSaveLocationPreferences() override { calls << "ShowSaveLocationPreferences"; }
};

// Catches the web addresses the program opens.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        // Qt hands addresses with these schemes to the handler in place of the desktop's browser,
        // so no page is opened during a test. The slot is given by name, so the text has to match
        // the slot below.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
    }
    ~UrlCatcher() override {
        // The handlers are registered for the whole process, so they are taken off here to keep
        // them from outliving the test that wanted them.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QStringList opened;
  public slots:
    // Has to stay a slot that takes a QUrl, as Qt looks it up by name when an address is opened.
    void Open(const QUrl& url) { opened << url.toString(); }
};

// The form is given ownership of the activities, and the plain pointer is kept so that a test can
// still set their state and read their calls. Do not delete it, and do not use it once the form is
// gone.
struct Window {
    std::unique_ptr<TKelvraRecordMainForm> form;
    ScriptedActivities* activities = nullptr;
};

// Builds the form without starting it, so a test can still change the tray or the stored settings
// before it calls Started().
Window MakeWindow(const QString& folder = Libraries("complete")) {
    Window window;
    window.form = std::make_unique<TKelvraRecordMainForm>(folder);
    auto activities = std::make_unique<ScriptedActivities>();
    // The pointer is taken before the move, which leaves the unique_ptr empty.
    window.activities = activities.get();
    window.form->SetActivities(std::move(activities));
    // Set by hand so that the result does not depend on whether the desktop running the tests has
    // a tray. It also means that an ordinary close asks the minimize question unless a test
    // prevents it.
    window.form->SetTrayAvailable(true);
    return window;
}

// True means that the start succeeded and that each answer queued so far was used. Answers for
// messages at start-up are therefore queued before this call, and answers for the closing
// questions after it.
bool Started(Window& window, DialogDriver& driver) {
    const bool started = window.form->InitApplicationAfterFormsCreation();
    if (started)
        window.form->show();
    return started && driver.AllAnswered();
}

// Makes the user a returning one. Several start-up messages depend on this marker, because a fresh
// user is not told about settings he never made.
void StoreMarker() {
    QCOMPARE(WriteSettingBool(settings::kRootSection, settings::kNotFirstRun, true), int(SettingOk));
}

// Gives the text the program is expected to show, from the same source it uses itself, so
// rewording a message does not break the tests that compare it.
QString Message(int number, const MessageArgs& args = {}, bool code = false) {
    return ResourceMessageText(number, args, code);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Each test and each data row starts as a fresh user; a test that needs a returning one stores
    // the marker itself.
    void init() { ForgetUser(); }

    void startsWithTheLibrariesOfItsFolder();
    void menusAndShortcuts_data();
    void menusAndShortcuts();
    void featuresOfLaterWorkStayDisabled();
    void makerPagesOpenFromTheMenus();
    void finalizeSavesThePreferencesAndTheMarkerLast();

    void missingEngineEndsTheStartWithMessage124();
    void missingLibrariesNameThePlaybackLibraryFirst();
    void unloadableEngineOffersTheWmaComponents();
    void damagedSettingsAskBeforeGoingOnWithDefaults_data();
    void damagedSettingsAskBeforeGoingOnWithDefaults();
    void damagedSettingsOfAFreshUserAreReplacedQuietly();
    void failedStartKeepsTheStoredEncoderChoice();
    void staleFoldersAreRepaired_data();
    void staleFoldersAreRepaired();
    void timeFormat_data();
    void timeFormat();
    void addressHistoriesAreRead();
    void songGrabberButtonShowsTheStoredState();

    void closeRulesRunInTheirOrder();
    void minimizeToTrayInsteadOfClosing();
    void cancellingTheCloseQuestionKeepsRunning();
    void doNotShowTurnsTheCloseQuestionOff();
    void noTrayMeansNoMinimizeQuestion();
    void recordingQuestionNoKeepsEverythingRunning();
    void pendingScheduleQuestion_data();
    void pendingScheduleQuestion();
    void unsavedClipCanBeSavedBeforeClosing();
    void forcedCloseAsksNothing();
    void sessionEndStopsTheRecordingsFirstAndAsksNothing();
    void declinedSessionEndLeavesOrdinaryClosingAlone();

    void minimizingFollowsThePreference();
    void secondStartBringsTheWindowBack();
    void endOfSessionAsksAboutRunningRecordings_data();
    void endOfSessionAsksAboutRunningRecordings();
    void statusBarPanels();

    void watchdogLeavesAHealthyDiskAlone();
    void watchdogOnAFullDisk_data();
    void watchdogOnAFullDisk();
    void watchdogKeepsTheSongGrabberFirst();
};

void MainWindowTest::startsWithTheLibrariesOfItsFolder() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QVERIFY(driver.Seen().isEmpty()); // a fresh user sees no settings messages
    TKelvraRecordMainForm& form = *window.form;
    QCOMPARE(form.windowTitle(), kr::kApplicationTitle);
    QVERIFY(form.Engine().IsLoaded() && form.Engine().HasSongGrabber());
    QVERIFY(form.Playback().IsLoaded());

    // The intervals are set for all five timers at the start, but just the schedule timer may run
    // while nothing is recorded or played.
    const std::pair<QTimer*, int> timers[] = {{form.ScheduleRecordingTimer, 100},
                                              {form.ScheduleRecordLevelAndBlinkTimer, 300},
                                              {form.InstantRecordingTimer, 300},
                                              {form.findChild<QTimer*>("PlaybackTimer"), 400},
                                              {form.findChild<QTimer*>("PlaybackSliderTimer"), 500}};
    for (const auto& [timer, interval] : timers) {
        QCOMPARE(timer->interval(), interval);
        // The expected value is itself a comparison: true for the schedule timer and false for the
        // other four, so one line checks both the running and the resting timers.
        QCOMPARE(timer->isActive(), timer == form.ScheduleRecordingTimer);
    }
    QVERIFY(!form.ClockPanel->text().isEmpty());
    QCOMPARE(form.RecordingsPanel->text(), QStringLiteral("Recordings:0"));
    // The folder for recordings exists from the start.
    QVERIFY(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::MusicLocation) +
                      QStringLiteral("/Kelvra Record Trial Files"))
                .isDir());
    // Without a stored time format the clock runs in 24 hours.
    QVERIFY(!form.Clock12Hour());
    QCOMPARE(form.TimePattern(), QStringLiteral("HH:mm:ss"));
}

// Each row gives the object name of an action, its caption with the "&" before the access key, and
// its shortcut. An empty key sequence states that the entry has no shortcut, so one added by
// mistake fails.
void MainWindowTest::menusAndShortcuts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("open") << "OpenMenuOption"
                          << "&Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("save as") << "SaveAsMenuOption"
                             << "Save &As" << QKeySequence();
    QTest::newRow("preferences") << "PreferenceMenuOption"
                                 << "&Preferences" << QKeySequence(Qt::CTRL | Qt::Key_P);
    QTest::newRow("exit") << "ExitMenuOption"
                          << "E&xit" << QKeySequence();
    QTest::newRow("schedule details") << "ScheduleDetailsMenu"
                                      << "&Schedule Details" << QKeySequence(Qt::Key_F2);
    QTest::newRow("instant details") << "InstantRecordedFileDetailsMenu"
                                     << "&Instant Recorded File Details" << QKeySequence(Qt::Key_F3);
    QTest::newRow("opened details") << "OpenedFileDetailsMenu"
                                    << "&Opened File Details" << QKeySequence(Qt::Key_F4);
    QTest::newRow("periodic files") << "PeriodicRecordedFilesMenu"
                                    << "Recorded &Files (periodic schedules)" << QKeySequence(Qt::Key_F5);
    QTest::newRow("maker") << "VelmoraAudioMenu"
                           << "&Velmora Audio" << QKeySequence();
    QTest::newRow("help topics") << "HelpTopicsMenu"
                                 << "&Help Topics" << QKeySequence(Qt::Key_F1);
    QTest::newRow("support") << "ContactSupportMenu"
                             << "Contact Velmora Audio &Support" << QKeySequence();
    QTest::newRow("about") << "AboutMenu"
                           << "&About Kelvra Record" << QKeySequence();
}

void MainWindowTest::menusAndShortcuts() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // The lookup is by object name, so renaming an action's object breaks its row even if the
    // caption stays the same.
    auto* action = window.form->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
}

void MainWindowTest::featuresOfLaterWorkStayDisabled() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    TKelvraRecordMainForm& form = *window.form;
    QVERIFY(!form.CheckForUpdatesMenuOption->isVisible());
    for (QAction* enabled :
         {form.ExitMenuOption, form.VelmoraAudioMenu, form.ContactSupportMenu, form.PreferenceMenuOption})
        QVERIFY(enabled->isEnabled());
    for (QAction* disabled :
         {form.InstantRecordedFileDetailsMenu, form.OpenedFileDetailsMenu, form.PeriodicRecordedFilesMenu})
        QVERIFY(!disabled->isEnabled());
    // With an empty schedule list there is nothing the popup menu could act on.
    for (QAction* item : form.ScheduleListPopupMenu->actions())
        QVERIFY(!item->isEnabled());
    // The mixer controls work from the start; so does the schedule panel, where an empty list
    // leaves only Add and the keep-recording toggle to act.
    const QStringList mixerControls = {
        "InstantRecVolumeSlider",    "PlaybackVolumeSlider", "RecordSourcePopupButton",
        "HelpOnRecSourceButton",     "AutoGainButton",       "AddScheduleButton",
        "KeepRecAfterScheduleButton"};
    // Instant recording and the Song Grabber are built: Record and the switch are the ways in.
    const QStringList builtButtons =
        mixerControls + QStringList{"InstantRecStartButton", "SongGrabberEnableButton"};
    // Comparing the state with the membership works both ways: an enabled button missing from the
    // list fails, and so does a listed button that is disabled. A new button that works from the
    // start has to be added to the list.
    for (TKelvraButton* button : form.findChildren<TKelvraButton*>())
        QVERIFY2(button->isEnabled() == builtButtons.contains(button->objectName()),
                 qPrintable(button->objectName()));
    for (TSimpleKelvraButton* button : form.findChildren<TSimpleKelvraButton*>())
        QVERIFY2(button->isEnabled() == mixerControls.contains(button->objectName()),
                 qPrintable(button->objectName()));
    for (TKelvraSlider* slider : form.findChildren<TKelvraSlider*>())
        QVERIFY2(slider->isEnabled() == mixerControls.contains(slider->objectName()),
                 qPrintable(slider->objectName()));
    // The front is built from the skinned controls only (dialogs are not part of it).
    QVERIFY(form.centralWidget()->findChildren<QPushButton*>().isEmpty());
    QVERIFY(form.centralWidget()->findChildren<QSlider*>().isEmpty());
    QVERIFY(form.centralWidget()->findChildren<QProgressBar*>().isEmpty());
}

void MainWindowTest::makerPagesOpenFromTheMenus() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // Has to exist before the menu entries are triggered, or the addresses would go to the
    // desktop's browser.
    UrlCatcher urls;
    window.form->VelmoraAudioMenu->trigger();
    window.form->ContactSupportMenu->trigger();
    // The comparison includes the order, the maker's site first and the support page second, as
    // they were triggered.
    QCOMPARE(urls.opened, (QStringList{kr::kMakerWebSite, kr::kSupportWebPage}));
    QVERIFY(driver.Seen().isEmpty());
}

void MainWindowTest::finalizeSavesThePreferencesAndTheMarkerLast() {
    DialogDriver driver;
    {
        // The inner block destroys the window before the stored settings are read, so the checks
        // below see what the finished program leaves behind.
        Window window = MakeWindow();
        QVERIFY(Started(window, driver));
        window.form->FinalizeApplication(true);
        // Ending the program also unloads both libraries, while the form itself still exists.
        QVERIFY(!window.form->Engine().IsLoaded());
        QVERIFY(!window.form->Playback().IsLoaded());
    }
    QVERIFY(driver.Seen().isEmpty());
    const QString conf = QString::fromUtf8(Bytes(SettingsFilePath()));
    // The raw file is searched, and there the spaces of a key are stored as %20.
    QVERIFY(conf.contains(QStringLiteral("not%20first%20run=1")));
    QString recorded;
    QCOMPARE(ReadSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath, recorded),
             int(SettingOk));
    QCOMPARE(recorded, RecordedFilesFolder());
    // Starts with the opposite of what is expected, so a read that left the variable alone could
    // not pass for a stored false.
    bool encoderFormats = true;
    QCOMPARE(ReadSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats,
                             encoderFormats),
             int(SettingOk));
    QVERIFY(!encoderFormats);
    QVERIFY(!LoadOnStartupEntryExists());

    // When saving fails, the user hears of it.
    const QString folder = QFileInfo(SettingsFilePath()).path();
    // The folder loses its write permission together with the file, because a read-only file can
    // still be replaced by a new one as long as its folder can be written to.
    QVERIFY(QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The two answers are for the two messages compared at the end, number 64 and then number 23.
    driver.Answer(mb::ResultOk).Answer(mb::ResultOk);
    {
        // Permission bits do not hold back a user with override rights such as root, and saving
        // would then succeed. The object is confined to this block, so the rights are back before
        // the permissions are restored.
        WithoutOverrideRights rights;
        QVERIFY(rights.Effective());
        Window window = MakeWindow();
        // Called directly, because Started() would also demand that both queued answers were used
        // during the start.
        QVERIFY(window.form->InitApplicationAfterFormsCreation());
        window.form->FinalizeApplication(true);
    }
    // The permissions come back before the comparisons, since a failing comparison leaves the
    // function at once and the folder would stay locked for the tests that follow.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    // value() gives an empty text when a message did not come, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(driver.Texts().value(0), Message(64, {}, true));
    QCOMPARE(driver.Texts().value(1), Message(23, {}, true));
}

void MainWindowTest::missingEngineEndsTheStartWithMessage124() {
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    Window window = MakeWindow(Libraries("no-engine"));
    QVERIFY(!window.form->InitApplicationAfterFormsCreation());
    // Finalizing still takes place after a failed start, but with false, which tells it that there
    // are no settings worth saving.
    window.form->FinalizeApplication(false);
    QCOMPARE(driver.Texts(), QStringList{Message(124, {QStringLiteral("libOstinEng.so")}, true)});
    // Checks the wording as well, since the comparison above would also hold if the name were put
    // into the wrong message text.
    QVERIFY(driver.Texts()[0].startsWith(QStringLiteral("Error: Missing dll: libOstinEng.so.")));
    QVERIFY(!window.form->isVisible());
    // The playback library is there in this folder, and a start that fails over the engine must
    // not leave it loaded.
    QVERIFY(!window.form->Playback().IsLoaded());
    QVERIFY(!QFileInfo::exists(SettingsFilePath())); // a failed start saves nothing
}

// The folder lacks both libraries, yet there is one message: the start looks for the playback
// library first and ends at the first one missing.
void MainWindowTest::missingLibrariesNameThePlaybackLibraryFirst() {
    QTemporaryDir emptyFolder;
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    Window window = MakeWindow(emptyFolder.path());
    QVERIFY(!window.form->InitApplicationAfterFormsCreation());
    QCOMPARE(driver.Texts(), QStringList{Message(124, {QStringLiteral("libMirvane.so")}, true)});
}

void MainWindowTest::unloadableEngineOffersTheWmaComponents() {
    for (const int answer : {mb::ResultNo, mb::ResultYes}) {
        // A new catcher for each pass, so that its list starts empty and the address of one answer
        // cannot show up under the other.
        UrlCatcher urls;
        DialogDriver driver;
        // The first answer closes the error about the library, and the second replies to the offer
        // that follows it.
        driver.Answer(mb::ResultOk).Answer(answer);
        Window window = MakeWindow(Libraries("unloadable"));
        QVERIFY(!window.form->InitApplicationAfterFormsCreation());
        QCOMPARE(driver.Texts(),
                 (QStringList{Message(122, {QStringLiteral("libOstinEng.so")}, true), Message(177)}));
        // The download page opens only for Yes. With either answer the start has failed, because
        // the engine is still not loaded.
        QCOMPARE(urls.opened, answer == mb::ResultYes ? QStringList{kr::kWmaSupportWebPage} : QStringList{});
    }
}

void MainWindowTest::damagedSettingsAskBeforeGoingOnWithDefaults_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("go on") << mb::ResultYes;
    QTest::newRow("stop") << mb::ResultNo;
}

void MainWindowTest::damagedSettingsAskBeforeGoingOnWithDefaults() {
    QFETCH(int, answer);
    // The marker line makes this a returning user, who is asked before the defaults are used. The
    // 12-hour entry is still readable and would show if the damaged file were used in part, while
    // the open "[Messages" heading and the control characters are the damage.
    const QByteArray damaged = "[General]\nnot%20first%20run=1\n[Other%20Section]\nTime%20Format=12 Hours\n"
                               "[Messages\n\x03\x04 lost line\n";
    // The settings folder need not exist for a user who was just forgotten.
    QDir().mkpath(QFileInfo(SettingsFilePath()).path());
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    // Closing puts the bytes on disk before the program looks at the file.
    file.close();

    DialogDriver driver;
    driver.Answer(answer);
    Window window = MakeWindow();
    const bool started = window.form->InitApplicationAfterFormsCreation();
    // Passes on whether the start succeeded, so that saving takes place for Yes and is left out
    // for No.
    window.form->FinalizeApplication(started);
    QCOMPARE(driver.Texts(), QStringList{Message(1, {kr::kApplicationName})});
    QCOMPARE(driver.Seen()[0].buttons.size(), 2);
    // After No the program ends and the damaged file stays byte for byte as it was, so the user
    // can still repair it.
    if (answer == mb::ResultNo) {
        QVERIFY(!started);
        QCOMPARE(Bytes(SettingsFilePath()), damaged);
        return;
    }
    QVERIFY(started);
    QVERIFY(!window.form->Clock12Hour()); // the defaults, not what was left in the damaged file
    // After Yes the old content is kept beside the new file under the same name with .damaged
    // added.
    QCOMPARE(Bytes(SettingsFilePath() + QStringLiteral(".damaged")), damaged);
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Usable);
    bool marker = false;
    // The marker is read back from the new file: the user remains a returning one after the
    // defaults took over.
    QCOMPARE(ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker), int(SettingOk));
    QVERIFY(marker);
}

// This file has no marker, so the user counts as fresh and there is nothing of his to lose: the
// defaults are used without a question. The copy of the damaged file is made all the same.
void MainWindowTest::damagedSettingsOfAFreshUserAreReplacedQuietly() {
    QDir().mkpath(QFileInfo(SettingsFilePath()).path());
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Other%20Section\ngarbage\n");
    file.close();
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QVERIFY(driver.Seen().isEmpty());
    QVERIFY(QFileInfo::exists(SettingsFilePath() + QStringLiteral(".damaged")));
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Usable);
}

void MainWindowTest::failedStartKeepsTheStoredEncoderChoice() {
    // True is the opposite of what a fresh user's run stores, as
    // finalizeSavesThePreferencesAndTheMarkerLast shows, so defaults written over it would be
    // noticed.
    QCOMPARE(WriteSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats, true),
             int(SettingOk));
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    Window window = MakeWindow(Libraries("no-engine"));
    QVERIFY(!window.form->InitApplicationAfterFormsCreation());
    window.form->FinalizeApplication(false);
    // Starts as false, so the check at the end can pass only if the stored true was really read.
    bool encoderFormats = false;
    QCOMPARE(ReadSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats,
                             encoderFormats),
             int(SettingOk));
    QVERIFY(encoderFormats);
}

void MainWindowTest::staleFoldersAreRepaired_data() {
    QTest::addColumn<bool>("marker");
    QTest::newRow("returning user") << true;
    QTest::newRow("fresh user") << false;
}

void MainWindowTest::staleFoldersAreRepaired() {
    QFETCH(bool, marker);
    if (marker)
        StoreMarker();
    // Both folders lie below a directory that is never created, as with a disk that is no longer
    // connected.
    const QString goneRecordings = TestHome() + QStringLiteral("/unplugged disk/recordings/");
    const QString goneTemp = TestHome() + QStringLiteral("/unplugged disk/temp/");
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath, goneRecordings),
             int(SettingOk));
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kTempFilePath, goneTemp),
             int(SettingOk));

    DialogDriver driver;
    // Only a returning user is told about each folder. Queued answers for a fresh user would stay
    // unused and make Started() return false.
    if (marker)
        driver.Answer(mb::ResultOk).Answer(mb::ResultOk);
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // The recordings folder is reported before the temporary one, and each message names the path
    // that was lost.
    const QStringList expected = marker
                                     ? QStringList{Message(13, {goneRecordings, kr::kApplicationName}, true),
                                                   Message(14, {goneTemp, kr::kApplicationName}, true)}
                                     : QStringList{};
    QCOMPARE(driver.Texts(), expected);

    QString recorded, temp;
    ReadSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath, recorded);
    ReadSettingString(settings::kFileSavePathSection, settings::kTempFilePath, temp);
    // The recordings folder is repaired for both kinds of user; the fresh one is just not told
    // about it.
    QCOMPARE(recorded, DefaultRecordingFolder());
    // The temporary folder is only checked for a returning user.
    QCOMPARE(temp, marker ? SystemTempFolder() : goneTemp);
}

// The stored text has to be the whole phrase, in upper or lower case, to switch to 12 hours: "12h"
// does not count. The empty text in the last row stands for a setting that was never written.
void MainWindowTest::timeFormat_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("clock12Hour");
    QTest::newRow("12 Hours") << "12 Hours" << true;
    QTest::newRow("lower case") << "12 hours" << true;
    QTest::newRow("12h") << "12h" << false;
    QTest::newRow("24 Hours") << "24 Hours" << false;
    QTest::newRow("missing") << "" << false;
}

void MainWindowTest::timeFormat() {
    QFETCH(QString, stored);
    QFETCH(bool, clock12Hour);
    if (!stored.isEmpty())
        QCOMPARE(WriteSettingString(settings::kOtherSection, settings::kTimeFormat, stored), int(SettingOk));
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QCOMPARE(window.form->Clock12Hour(), clock12Hour);
    // With "ap" in the pattern Qt counts the hours to 12, so half past nine in the evening is
    // 09:30:00 pm; the other pattern gives 21:30:00.
    QCOMPARE(window.form->TimePattern(),
             clock12Hour ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("HH:mm:ss"));
}

// The two histories are stored in separate sections and given different addresses, so a mix-up
// between them would show. They are written before the window is made, because they are read
// during the start.
void MainWindowTest::addressHistoriesAreRead() {
    QCOMPARE(
        WriteSettingUrlList(settings::kUrlSection, {"https://radio.example/a", "https://radio.example/b"}),
        int(SettingOk));
    QCOMPARE(WriteSettingUrlList(settings::kITunesUrlSection, {"itms://x"}), int(SettingOk));
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QCOMPARE(window.form->UrlHistory(), (QStringList{"https://radio.example/a", "https://radio.example/b"}));
    QCOMPARE(window.form->ITunesUrlHistory(), QStringList{"itms://x"});
}

void MainWindowTest::songGrabberButtonShowsTheStoredState() {
    for (const bool enabled : {true, false}) {
        // Each pass overwrites the same setting, so the user need not be forgotten between them.
        QCOMPARE(WriteSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, enabled),
                 int(SettingOk));
        DialogDriver driver;
        Window window = MakeWindow();
        QVERIFY(Started(window, driver));
        QCOMPARE(window.form->SongGrabberPanel->SongGrabberEnableButton->checked(), enabled);
        // Pixmaps have no comparison of their own, so both are turned into images and compared by
        // their content.
        QCOMPARE(window.form->SongGrabberPanel->SongGrabberEnableButton->glyph().toImage(),
                 KelvraSkin::glyph(enabled ? KelvraSkin::Glyph::Check : KelvraSkin::Glyph::Cross).toImage());
        QCOMPARE(window.form->SongGrabberPanel->SongGrabberEnableButton->caption(),
                 enabled ? QStringLiteral("Enab&led") : QStringLiteral("Disab&led"));
    }
}

// ---------------------------------------------------------------------------------------------

void MainWindowTest::closeRulesRunInTheirOrder() {
    // Gives each rule a reason to ask at the same time, then reads off the order from the dialogs:
    // minimize, running recordings, pending schedule, unsaved clip.
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("KRRecClip1.WAV"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(clip).open(QIODevice::WriteOnly);
    ScriptedActivities& a = *window.activities;
    a.scheduleRecording = true;
    // A waiting schedule belongs to a list that is not empty, so the two are set together.
    a.listEmpty = false;
    a.pending = PendingSchedule{QStringLiteral("Night concert"), QDateTime(QDate(2031, 3, 4), QTime(21, 30))};
    a.unsavedClip = clip;
    a.clipPath = clip;
    a.playback = true;

    // The answers that let the closing go on differ. No to the first means close and do not
    // minimize, Yes to the second stops the recording, No to the third closes in spite of the
    // schedule, and No to the fourth gives up the clip.
    driver.Answer(mb::ResultNo).Answer(mb::ResultYes).Answer(mb::ResultNo).Answer(mb::ResultNo);
    QVERIFY(window.form->close());
    QCOMPARE(driver.Seen().size(), 4);
    QVERIFY(driver.Texts()[0].startsWith(
        QStringLiteral("Kelvra Record Trial can be minimized to the system tray")));
    QCOMPARE(driver.Seen()[0].buttons, (QStringList{"&Minimize To System Tray", "&Close Program", "Cancel"}));
    QVERIFY(driver.Seen()[0].doNotShowBox);
    QCOMPARE(driver.Texts()[1], Message(155));
    // The start time is written in the short format of the system's locale, so the expected text
    // is built the same way and does not depend on the machine's language.
    const QString when = QLocale::system().toString(a.pending->start, QLocale::ShortFormat);
    QCOMPARE(driver.Texts()[2], Message(198, {QStringLiteral("Night concert"), when, kr::kApplicationName}));
    QCOMPARE(driver.Seen()[2].buttons, (QStringList{"&Close Program", "Cancel"}));
    QCOMPARE(driver.Texts()[3], Message(94));
    // The close handler then stops what runs and removes the clip.
    QCOMPARE(a.calls,
             (QStringList{"StopAllScheduleRecordings", "StopPlayback", "DeleteRecordingFiles " + clip}));
    QVERIFY(!window.form->isVisible());
}

void MainWindowTest::minimizeToTrayInsteadOfClosing() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QSignalSpy closed(window.form.get(), &TKelvraRecordMainForm::closedForGood);
    driver.Answer(mb::ResultYes);
    // close() returns false because the window refuses to close; it is hidden in the tray instead,
    // and the program goes on.
    QVERIFY(!window.form->close());
    QVERIFY(!window.form->isVisible());
    QVERIFY(window.form->TrayIconShown());
    QCOMPARE(closed.count(), 0);
    // Exit from the tray asks no minimize question: the icon is shown.
    window.form->ExitTrayItem->trigger();
    QCOMPARE(driver.Seen().size(), 1);
    // The signal comes once, at the real end, and not for the earlier move to the tray.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.form->TrayIconShown());
}

void MainWindowTest::cancellingTheCloseQuestionKeepsRunning() {
    // Escape has to do the same as the Cancel button: the window stays visible and no tray icon
    // appears.
    for (const bool escape : {false, true}) {
        DialogDriver driver;
        Window window = MakeWindow();
        QVERIFY(Started(window, driver));
        if (escape)
            driver.Then([](QWidget* dialog) { QTest::keyRelease(dialog, Qt::Key_Escape); });
        else
            driver.Answer(mb::ResultCancel);
        QVERIFY(!window.form->close());
        QVERIFY(window.form->isVisible());
        QVERIFY(!window.form->TrayIconShown());
    }
}

void MainWindowTest::doNotShowTurnsTheCloseQuestionOff() {
    DialogDriver driver;
    {
        Window window = MakeWindow();
        QVERIFY(Started(window, driver));
        // Ticks the box and closes the program with the same dialog.
        driver.TickAndAnswer(mb::ResultNo);
        QVERIFY(window.form->close());
        // The preference changes in memory at once; FinalizeApplication then writes it to the
        // store, from where the second window reads it.
        QVERIFY(!window.form->Preferences().showMinimizeOnClose);
        window.form->FinalizeApplication(true);
    }
    bool ask = true;
    QCOMPARE(ReadSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, ask),
             int(SettingOk));
    QVERIFY(!ask);
    Window again = MakeWindow();
    QVERIFY(Started(again, driver));
    QVERIFY(again.form->close());
    // The driver serves both windows, so one dialog in total means that the second closing asked
    // nothing.
    QCOMPARE(driver.Seen().size(), 1);
}

void MainWindowTest::noTrayMeansNoMinimizeQuestion() {
    DialogDriver driver;
    Window window = MakeWindow();
    // Set before the start, and after MakeWindow, which turned the tray on.
    window.form->SetTrayAvailable(false);
    QVERIFY(Started(window, driver));
    QVERIFY(window.form->close());
    QVERIFY(driver.Seen().isEmpty());
}

void MainWindowTest::recordingQuestionNoKeepsEverythingRunning() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    window.activities->instantRecording = true;
    // The two answers mean different things: the first No chooses closing over minimizing, the
    // second refuses to stop the recording and so calls the closing off.
    driver.Answer(mb::ResultNo).Answer(mb::ResultNo);
    QVERIFY(!window.form->close());
    QCOMPARE(driver.Texts().value(1), Message(155));
    // Nothing may be stopped before the questions are through, or a user who decides to stay would
    // already have lost his recording.
    QVERIFY(window.activities->calls.isEmpty());
    QVERIFY(window.form->isVisible());
}

void MainWindowTest::pendingScheduleQuestion_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel") << false << mb::ResultCancel << false;
    QTest::newRow("close, ask again next time") << false << mb::ResultNo << true;
    QTest::newRow("close, never ask again") << true << mb::ResultNo << true;
}

void MainWindowTest::pendingScheduleQuestion() {
    QFETCH(bool, tick);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    DialogDriver driver;
    Window window = MakeWindow();
    // Without a tray the minimize question is left out, and the one about the schedule is the
    // single dialog.
    window.form->SetTrayAvailable(false);
    QVERIFY(Started(window, driver));
    window.activities->listEmpty = false;
    window.activities->pending =
        PendingSchedule{QStringLiteral("Morning show"), QDateTime::currentDateTime()};
    if (tick)
        driver.TickAndAnswer(answer);
    else
        driver.Answer(answer);
    QCOMPARE(window.form->close(), closes);
    QCOMPARE(driver.Seen().size(), 1);
    QVERIFY(driver.Texts()[0].contains(QStringLiteral("[name : Morning show]")));
    bool warn = false;
    // Read straight from the store with no FinalizeApplication before it, so the choice has to be
    // written when the question is answered.
    QCOMPARE(ReadSettingBool(settings::kMessagesSection, settings::kWarnPendingOnClose, warn),
             int(SettingOk));
    // The setting says whether to warn, and the box says not to ask again, so the two are
    // opposites.
    QCOMPARE(warn, !tick);
    QCOMPARE(window.form->Preferences().warnPendingOnClose, !tick);
}

void MainWindowTest::unsavedClipCanBeSavedBeforeClosing() {
    DialogDriver driver;
    Window window = MakeWindow();
    window.form->SetTrayAvailable(false);
    QVERIFY(Started(window, driver));
    window.activities->unsavedClip = QStringLiteral("/nowhere/KRRecClip7.MP3");
    // Yes saves the clip, and the scripted activities report success, so the closing goes on. The
    // path does not exist, which does no harm as nothing here opens it.
    driver.Answer(mb::ResultYes);
    QVERIFY(window.form->close());
    QCOMPARE(driver.Texts(), QStringList{Message(94)});
    // A saved clip must not be deleted afterwards, so saving has to be the only request.
    QCOMPARE(window.activities->calls, QStringList{"SaveInstantClipAs"});
}

void MainWindowTest::forcedCloseAsksNothing() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // As in closeRulesRunInTheirOrder, there is a reason for each question, but here none may be
    // asked.
    ScriptedActivities& a = *window.activities;
    a.instantRecording = true;
    a.songGrabber = true;
    a.listEmpty = false;
    a.pending = PendingSchedule{QStringLiteral("x"), QDateTime::currentDateTime()};
    a.unsavedClip = QStringLiteral("/nowhere/clip.wav");
    window.form->SetForcedClose(true);
    QVERIFY(window.form->close());
    QVERIFY(driver.Seen().isEmpty());
    // Skipping the questions does not skip the stopping: what runs is still ended in an orderly
    // way, the instant recording before the Song Grabber.
    QCOMPARE(a.calls, (QStringList{"StopInstantRecording", "StopSongGrabber"}));
}

void MainWindowTest::sessionEndStopsTheRecordingsFirstAndAsksNothing() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("KRRecClip1.WAV"));
    // The clip has to exist as a file, because the check at the end looks for it on disk.
    QFile(clip).open(QIODevice::WriteOnly);
    ScriptedActivities& a = *window.activities;
    a.scheduleRecording = true;
    a.instantRecording = true;
    a.playback = true;
    a.listEmpty = false;
    a.pending = PendingSchedule{QStringLiteral("Late news"), QDateTime::currentDateTime().addSecs(3600)};
    a.unsavedClip = clip;
    a.clipPath = clip;
    // Any question would be answered "Cancel", as a user who wants to stay would.
    for (int i = 0; i < 4; ++i)
        driver.Answer(mb::ResultCancel);
    QSignalSpy closed(window.form.get(), &TKelvraRecordMainForm::closedForGood);
    window.form->EndSession();
    QVERIFY(driver.Seen().isEmpty()); // neither the pending schedule nor the unsaved clip is asked about
    // If a question had come up, the queued Cancel would have stopped the closing and the count
    // would be 0.
    QCOMPARE(closed.count(), 1);
    QVERIFY(window.form->SessionEnding());
    // The recordings are ended before the playback, and no DeleteRecordingFiles follows, unlike in
    // an ordinary close where the user gave the clip up.
    QCOMPARE(a.calls, (QStringList{"StopAllScheduleRecordings", "StopInstantRecording", "StopPlayback"}));
    // Nobody was asked to save the clip: it is kept, not deleted.
    QVERIFY(QFileInfo::exists(clip));
}

void MainWindowTest::declinedSessionEndLeavesOrdinaryClosingAlone() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    ScriptedActivities& a = *window.activities;
    a.scheduleRecording = true;
    a.listEmpty = false;
    window.form->ShowTrayIcon(); // no minimize question
    // Answers the question that QueryEndSession asks; Cancel keeps the session going.
    driver.Answer(mb::ResultCancel);
    QVERIFY(!window.form->QueryEndSession());
    // The mark must not stay set after a refusal. A later ordinary close would be taken for the
    // end of the session and would stop the recording without asking.
    QVERIFY(!window.form->SessionEnding());
    // An ordinary close later still asks about the running recording; No keeps it running.
    driver.Answer(mb::ResultNo);
    QVERIFY(!window.form->close());
    QCOMPARE(driver.Texts().size(), 2);
    QCOMPARE(driver.Texts()[1], Message(155));
    QVERIFY(a.calls.isEmpty());
}

void MainWindowTest::minimizingFollowsThePreference() {
    for (const bool toTray : {true, false}) {
        // Both preferences are tried in one test function, so the settings of the first pass are
        // cleared here.
        ForgetUser();
        QCOMPARE(
            WriteSettingInteger(settings::kMinimizeToTraySection, settings::kMinimizeToTray, toTray ? 1 : 0),
            int(SettingOk));
        DialogDriver driver;
        Window window = MakeWindow();
        QVERIFY(Started(window, driver));
        window.form->showMinimized();
        // The change to minimized reaches the window through the event loop, so the test lets that
        // run before it looks.
        QTest::qWait(50);
        QCOMPARE(window.form->TrayIconShown(), toTray);
        // A minimized window still counts as visible in Qt. Only the one that went to the tray is
        // hidden.
        QCOMPARE(window.form->isVisible(), !toTray);
    }
}

void MainWindowTest::secondStartBringsTheWindowBack() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    window.form->ShowTrayIcon();
    window.form->hide();
    QVERIFY(window.form->TrayIconShown());
    // Stands for the message that a second start of the program sends to the first one: the window
    // comes back and the tray icon goes, as the two are not shown together.
    window.form->RemoveTrayIconMessage();
    QVERIFY(window.form->isVisible());
    QVERIFY(!window.form->isMinimized());
    QVERIFY(!window.form->TrayIconShown());
}

void MainWindowTest::endOfSessionAsksAboutRunningRecordings_data() {
    QTest::addColumn<bool>("scheduleRecording");
    QTest::addColumn<bool>("instantRecording");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("mayEnd");
    // An answer of 0 means that no dialog is expected, and a message of 0 that no text is.
    QTest::newRow("nothing runs") << false << false << 0 << 0 << true;
    // The No result belongs to the "&Close Program" button, so here it is the answer that lets the
    // session end.
    QTest::newRow("schedule, abort it") << true << false << mb::ResultNo << 196 << true;
    QTest::newRow("schedule, keep the session") << true << false << mb::ResultCancel << 196 << false;
    QTest::newRow("instant, keep the session") << false << true << mb::ResultCancel << 197 << false;
}

void MainWindowTest::endOfSessionAsksAboutRunningRecordings() {
    QFETCH(bool, scheduleRecording);
    QFETCH(bool, instantRecording);
    QFETCH(int, answer);
    QFETCH(int, message);
    QFETCH(bool, mayEnd);
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    window.activities->scheduleRecording = scheduleRecording;
    // A schedule that records is also in the list, so the list is empty only when none runs.
    window.activities->listEmpty = !scheduleRecording;
    window.activities->instantRecording = instantRecording;
    if (answer)
        driver.Answer(answer);
    QCOMPARE(window.form->QueryEndSession(), mayEnd);
    QCOMPARE(driver.Texts(), message ? QStringList{Message(message)} : QStringList{});
    if (message)
        QCOMPARE(driver.Seen()[0].buttons, (QStringList{"&Close Program", "Cancel"}));
    // QueryEndSession just asks. Even when it allows the end it stops nothing, which is left to
    // EndSession.
    QVERIFY(window.activities->calls.isEmpty());
}

void MainWindowTest::statusBarPanels() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    TKelvraRecordMainForm& form = *window.form;
    QCOMPARE(form.RecordingsPanel->width(), 100);
    QCOMPARE(form.ClockPanel->width(), 270);
    QCOMPARE(form.FilePanel->width(), 400);
    QCOMPARE(form.SparePanel->width(), 50);
    form.SetActiveRecordingCount(3);
    QCOMPARE(form.RecordingsPanel->text(), QStringLiteral("Recordings:3"));
    // With 300 letters in the middle the path is far too long for a panel 400 pixels wide,
    // whatever the font.
    const QString longPath =
        QStringLiteral("/home/user/") + QString(300, u'x') + QStringLiteral("/KRRecClip12.WAV");
    form.SetStatusFile(longPath);
    // The text is shortened in the middle, marked by the character U+2026, so that both the start
    // of the path and the name of the file can still be read.
    const QString shown = form.FilePanel->text();
    QVERIFY(shown.startsWith(QStringLiteral("File: /home/user/")));
    QVERIFY(shown.endsWith(QStringLiteral("KRRecClip12.WAV")));
    QVERIFY(shown.contains(QChar(0x2026)));
    // The width is measured with the panel's own font, as a count of characters would say nothing
    // about the room they need.
    QVERIFY(form.FilePanel->fontMetrics().horizontalAdvance(shown) <= 400);
}

// ---------------------------------------------------------------------------------------------

void MainWindowTest::watchdogLeavesAHealthyDiskAlone() {
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // With a recording running, a false alarm would show up as a request to stop it.
    window.activities->scheduleRecording = true;
    QVERIFY(window.form->CheckFreeDiskSpace());
    QVERIFY(driver.Seen().isEmpty());
    QVERIFY(window.activities->calls.isEmpty());
}

// With no free space the shortfall is the whole need, 882000 bytes for each recording. With none
// running the need is still that of one: 882000 / 1024 gives 861 KB after dropping the fraction.
// Three recordings need 2646000 bytes, which gives 2583 KB.
void MainWindowTest::watchdogOnAFullDisk_data() {
    QTest::addColumn<int>("recordings");
    QTest::addColumn<bool>("scheduleRecording");
    QTest::addColumn<bool>("instantRecording");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("shortfall");
    QTest::newRow("nothing runs, keep the folder")
        << 0 << false << false << mb::ResultNo << QStringList{} << "861 KB";
    QTest::newRow("three recordings, change the folder")
        << 3 << true << true << mb::ResultYes
        << QStringList{"StopAllScheduleRecordings", "StopInstantRecording", "ShowSaveLocationPreferences"}
        << "2583 KB";
}

void MainWindowTest::watchdogOnAFullDisk() {
    QFETCH(int, recordings);
    QFETCH(bool, scheduleRecording);
    QFETCH(bool, instantRecording);
    QFETCH(int, answer);
    QFETCH(QStringList, calls);
    QFETCH(QString, shortfall);
    // /proc is a folder on a file system with no room at all.
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath,
                                QStringLiteral("/proc/")),
             int(SettingOk));
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // The count sets how much space is needed, while the two flags set what is stopped, so the row
    // has to supply both.
    window.form->SetActiveRecordingCount(recordings);
    window.activities->scheduleRecording = scheduleRecording;
    window.activities->instantRecording = instantRecording;
    bool timerStoppedDuringMessage = false;
    // Looks at the timer while the first message is open. A message runs its own event loop, in
    // which a 100 ms timer would otherwise keep firing behind it.
    driver.Then([&](QWidget* dialog) {
        timerStoppedDuringMessage = !window.form->ScheduleRecordingTimer->isActive();
        DialogDriver::Click(dialog, mb::ResultOk);
    });
    driver.Answer(answer);
    QVERIFY(!window.form->CheckFreeDiskSpace());
    // The shortfall is reported first, and then comes the question about another folder, which is
    // the one the row's answer goes to.
    QCOMPARE(driver.Texts(), (QStringList{Message(66, {shortfall}, true), Message(111)}));
    QCOMPARE(window.activities->calls, calls);
    QVERIFY(timerStoppedDuringMessage);
    // The timer has to run again afterwards, or no schedule would start from then on.
    QVERIFY(window.form->ScheduleRecordingTimer->isActive());
    // Within five seconds the disk is not looked at again.
    QVERIFY(window.form->CheckFreeDiskSpace());
    // The disk is still full, so the true result with no further dialog shows that the check was
    // skipped.
    QCOMPARE(driver.Seen().size(), 2);
}

void MainWindowTest::watchdogKeepsTheSongGrabberFirst() {
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath,
                                QStringLiteral("/proc/")),
             int(SettingOk));
    DialogDriver driver;
    Window window = MakeWindow();
    QVERIFY(Started(window, driver));
    // The grabber runs on its own at first. The first check turns its audio into an instant
    // recording and returns false without a message.
    window.activities->songGrabber = true;
    QVERIFY(!window.form->CheckFreeDiskSpace());
    QVERIFY(driver.Seen().isEmpty()); // keeping the grabbed audio needs no message
    QCOMPARE(window.activities->calls, QStringList{"KeepSongGrabberRecording"});
    QVERIFY(window.form->ScheduleRecordingTimer->isActive());

    // Just over the five seconds in which a further check would return true without looking at the
    // disk.
    QTest::qWait(5100);
    driver.Answer(mb::ResultOk).Answer(mb::ResultNo);
    QVERIFY(!window.form->CheckFreeDiskSpace());
    // 5 s of CD stereo plus three times the grab length and a minute of it.
    const qint64 needed = 882000 + 882000LL * 3 * (5 + 1);
    QCOMPARE(driver.Texts().value(0), Message(66, {QString::number(needed / 1024) + " KB"}, true));
    // The list still holds the request of the first check. The second adds just one, which ends
    // the grabber and switches it off.
    QCOMPARE(window.activities->calls,
             (QStringList{"KeepSongGrabberRecording", "StopSongGrabberAndSwitchOff"}));
}

// The file declares two classes with Q_OBJECT, UrlCatcher and the test itself, so the moc output
// has to be included in this file after both.
KR_QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

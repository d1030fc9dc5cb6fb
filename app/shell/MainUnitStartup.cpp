// Start-up and shut-down of the main window, the settings it loads and saves, and the watchdog
// over the free space of the recordings folder.
#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "EncoderChoice.h"
#include "MixerControl.h"
#include "MixerControlWidgets.h"
#include "SchedulePanel.h"
#include "SettingsStore.h"
#include "SongGrabberControl.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QTimer>

namespace {

// False covers both a first run and a marker that cannot be read, because ReadSettingBool leaves
// its output alone when it fails.
bool NotFirstRun() {
    bool marker = false;
    ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker);
    return marker;
}

void ShowErrorWithCode(int message, const MessageArgs& args = {}) {
    ShowResourceMessage(message, args, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

bool AskYesNo(int message, const MessageArgs& args = {}) {
    return ShowResourceMessage(message, args, mb::ResultNo, false, kr::kApplicationTitle,
                               mb::YesNo | mb::IconQuestion) == mb::ResultYes;
}

// A monotonic millisecond clock for the watchdog's pacing.
qint64 MonotonicMs() {
    // Started by the first call and not restarted, so a change of the system clock cannot stretch
    // or shorten the pause between disk checks.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// Takes the first character that is not a letter: "dd/MM/yyyy" gives a slash. A format without one
// gives a null QChar.
QChar DateSeparatorOf(const QString& format) {
    for (const QChar c : format)
        if (!c.isLetter())
            return c;
    return {};
}

} // namespace

// The default preferences and the 24-hour pattern set here stay in force if
// LoadApplicationSettings later finds no usable store.
void TKelvraRecordMainForm::ResetShellState() {
    trayIconShown_ = false;
    forcedClose_ = false;
    sessionEnding_ = false;
    SetActiveRecordingCount(0);
    SetStatusFile({});
    preferences_ = ShellPreferences{};
    timePattern_ = QStringLiteral("HH:mm:ss");
    for (QTimer* timer : {ScheduleRecordingTimer, ScheduleRecordLevelAndBlinkTimer, InstantRecordingTimer})
        timer->stop();
    InstantRecordedFileDetailsMenu->setEnabled(false);
    OpenedFileDetailsMenu->setEnabled(false);
}

// Returns false at the first step the program cannot do without. The settings must load before the
// schedule step, which hands on their lead time, date format and time pattern, and the timer
// starts only after the last step that can end the start-up.
bool TKelvraRecordMainForm::InitApplicationAfterFormsCreation() {
    ResetShellState();
    const bool marker = NotFirstRun();

    if (!LoadLibraries())
        return false;

    if (!LoadApplicationSettings()) {
        // Only a user whose marker is set is asked whether to go on; otherwise the start continues
        // with defaults and no question.
        if (marker && !AskYesNo(1, {kr::kApplicationName}))
            return false;
        // Going on: a damaged store is put aside so that this run works with defaults and the
        // preferences can be saved into a fresh file.
        if (CheckSettingsStore() != SettingsStoreState::Usable && SetAsideSettingsStore())
            LoadApplicationSettings();
    }

    if (!InitDevicesAndMixer(marker))
        return false;

    bool songGrabberEnabled = false;
    ReadSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, songGrabberEnabled);
    SongGrabber->SetEnabled(songGrabberEnabled);
    // The setting alone is not enough: the loaded engine must offer the Song Grabber as well.
    if (songGrabberEnabled && engine_.HasSongGrabber())
        SongGrabber->StartSongGrabber();
    mixerControls_->ShowAutoGainState(preferences_.autoGainControl);

    if (!LoadScheduleListStep()) {
        ShowErrorWithCode(16, {kr::kApplicationName});
        return false;
    }

    InitEncoders();
    ScheduleRecordingTimer->start();
    ScheduleRecordingTimerTimer(); // the clock shows at once, not a tick later

    for (QAction* item : ScheduleListPopupMenu->actions())
        item->setEnabled(false);
    return true;
}

// The scheduler gets its settings before it reads the list, and the statuses are reconciled only
// once a list has been loaded.
bool TKelvraRecordMainForm::LoadScheduleListStep() {
    kr::schedules::Scheduler& scheduler = Schedules();
    kr::schedules::SchedulerSettings settings;
    settings.launchLeadMinutes = preferences_.programLeadMinutes;
    settings.startupDateFormat = startupDateFormat_;
    settings.mixerReady = Mixer().MixerReady();
    scheduler.SetSettings(settings);
    SchedulePanel->SetTimePattern(timePattern_);
    if (!scheduler.LoadScheduleList())
        return false;
    scheduler.ReconcileStatuses();
    SchedulePanel->RefreshMainButtons();
    return true;
}

// The && stops at the first library that fails, so the engine is not tried without playback.
// Opening the support page does not rescue the start: the result is still false.
bool TKelvraRecordMainForm::LoadLibraries() {
    int failure = 0;
    if (LoadPlaybackLibrary(playback_, failure, programFolder_) &&
        LoadEngineLibrary(engine_, failure, programFolder_))
        return true;
    if (failure == LoaderLibraryNotLoadable && AskYesNo(177))
        OpenMakerPage(kr::kWmaSupportWebPage);
    return false;
}

// Device lists and the encoder cache are released while both libraries are still loaded. Without a
// normal run the full save of the preferences is skipped.
void TKelvraRecordMainForm::FinalizeApplication(bool ranNormally) {
    if (ranNormally) {
        if (SavePreferences() != SettingOk)
            ShowErrorWithCode(64);
    }
    devices_->ReleaseDeviceLists();
    encoders_->FreeCache();
    UnloadPlaybackLibrary(playback_);
    UnloadEngineLibrary(engine_);
    // Only a run that read the preferences writes this one back; a start that failed earlier
    // must not overwrite the user's choice with the default.
    if (settingsLoaded_) {
        // SavePreferences leaves this preference out, hence the write of its own. The failure code
        // itself serves as the message number.
        const int result =
            WriteSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats,
                             preferences_.startupLoadEncoderFormats);
        if (result != SettingOk)
            ShowErrorWithCode(result);
    }
}

// ---------------------------------------------------------------------------------------------

void TKelvraRecordMainForm::RepairFolderSetting(const QString& name, int message, const QString& replacement,
                                                bool report) {
    // Stays empty when the entry is missing or unreadable, and then nothing is repaired. Only a
    // stored path that is not an existing folder gets replaced.
    QString path;
    ReadSettingString(settings::kFileSavePathSection, name, path);
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    if (report)
        ShowErrorWithCode(message, {path, kr::kApplicationName});
    WriteSettingString(settings::kFileSavePathSection, name, replacement);
}

// settingsLoaded_ drops first and rises last, so it is true only after a complete load. A missing
// file counts as usable, so a first run succeeds on the table's defaults; an unreadable or damaged
// one returns false.
bool TKelvraRecordMainForm::LoadApplicationSettings() {
    settingsLoaded_ = false;
    if (CheckSettingsStore() != SettingsStoreState::Usable)
        return false;
    const bool marker = NotFirstRun();

    preferences_.clock12Hour = false;
    QString timeFormat;
    ReadSettingString(settings::kOtherSection, settings::kTimeFormat, timeFormat);
    // ReadSettingSectionValues appends, so a second load would double both histories without this.
    urlHistory_.clear();
    iTunesUrlHistory_.clear();
    ReadSettingSectionValues(settings::kUrlSection, urlHistory_);
    ReadSettingSectionValues(settings::kITunesUrlSection, iTunesUrlHistory_);

    RepairFolderSetting(settings::kRecordedFilePath, 13, DefaultRecordingFolder(), marker);
    if (marker)
        RepairFolderSetting(settings::kTempFilePath, 14, SystemTempFolder(), true);

    // Only "12 Hours", in upper or lower case, turns the 12-hour clock on; a missing entry or any
    // other text leaves 24 hours.
    if (!timeFormat.isEmpty())
        preferences_.clock12Hour = timeFormat.compare(QStringLiteral("12 Hours"), Qt::CaseInsensitive) == 0;
    timePattern_ = preferences_.clock12Hour ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("HH:mm:ss");
    startupDateFormat_ = QLocale::system().dateFormat(QLocale::ShortFormat);
    startupDateSeparator_ = DateSeparatorOf(startupDateFormat_);

    ReadPreferences();
    settingsLoaded_ = true;
    return true;
}

// Fills a fresh ShellPreferences, with defaults for missing entries. clock12Hour is carried over
// the reset because LoadApplicationSettings has already set it from the time format.
void TKelvraRecordMainForm::ReadPreferences() {
    using namespace settings;
    const bool clock12Hour = preferences_.clock12Hour;
    preferences_ = ShellPreferences{};
    preferences_.clock12Hour = clock12Hour;
    preferences_.recordedFilePath = RecordedFilesFolder();
    preferences_.tempFilePath = ReadWithDefault(kFileSavePathSection, kTempFilePath).toString();
    preferences_.programLeadMinutes = ReadWithDefault(kOtherSection, kProgramLeadMinutes).toInt();
    preferences_.loadOnStartup = ReadWithDefault(kStartupSection, kAddToStartup).toInt() == 1;
    preferences_.autoGainControl = ReadWithDefault(kAutoGainSection, kAutoGainState).toBool();
    preferences_.startupLoadEncoderFormats =
        ReadWithDefault(kEncoderFormatsSection, kStartupLoadEncoderFormats).toBool();
    preferences_.minimizeToTray = ReadWithDefault(kMinimizeToTraySection, kMinimizeToTray).toBool();
    preferences_.showMinimizeOnClose = ReadWithDefault(kMessagesSection, kShowMinimizeOnClose).toBool();
    preferences_.warnPendingOnClose = ReadWithDefault(kMessagesSection, kWarnPendingOnClose).toBool();
    preferences_.warnMixSourceVolume = ReadWithDefault(kMessagesSection, kWarnMixSourceVolume).toBool();
}

int TKelvraRecordMainForm::SavePreferences() {
    using namespace settings;
    const ShellPreferences& p = preferences_;
    // The list is evaluated in full from top to bottom, so one failed write does not keep the rest
    // from being tried. The first failure in that order is returned, and the marker is then not
    // written.
    const int results[] = {
        WriteSettingString(kFileSavePathSection, kRecordedFilePath, WithTrailingSlash(p.recordedFilePath)),
        WriteSettingString(kFileSavePathSection, kTempFilePath, WithTrailingSlash(p.tempFilePath)),
        WriteSettingString(kOtherSection, kTimeFormat,
                           p.clock12Hour ? QStringLiteral("12 Hours") : QStringLiteral("24 Hours")),
        WriteSettingInteger(kOtherSection, kProgramLeadMinutes, p.programLeadMinutes),
        WriteSettingInteger(kStartupSection, kAddToStartup, p.loadOnStartup ? 1 : 0),
        WriteLoadOnStartupEntry(p.loadOnStartup, QCoreApplication::applicationFilePath()),
        WriteSettingBool(kAutoGainSection, kAutoGainState, p.autoGainControl),
        WriteSettingInteger(kMinimizeToTraySection, kMinimizeToTray, p.minimizeToTray ? 1 : 0),
        WriteSettingBool(kMessagesSection, kShowMinimizeOnClose, p.showMinimizeOnClose),
        WriteSettingBool(kMessagesSection, kWarnPendingOnClose, p.warnPendingOnClose),
        WriteSettingBool(kMessagesSection, kWarnMixSourceVolume, p.warnMixSourceVolume),
    };
    for (const int result : results)
        if (result != SettingOk)
            return result;
    // The marker goes last: it says that a complete set of preferences was saved.
    return WriteSettingBool(kRootSection, kNotFirstRun, true);
}

// ---------------------------------------------------------------------------------------------

bool TKelvraRecordMainForm::CheckFreeDiskSpace() {
    // False means that a measurement did not show enough space. Calls within 5 seconds of the last
    // measurement return true without looking at the disk.
    constexpr qint64 kCheckEveryMs = 5000;
    // 44100 samples a second of 4 bytes for 5 seconds make 882000 bytes per recording.
    constexpr qint64 kFiveSecondsOfCdStereo = 44100LL * 4 * 5;
    const qint64 now = MonotonicMs();
    if (lastDiskCheckMs_ >= 0 && now - lastDiskCheckMs_ < kCheckEveryMs)
        return true;
    lastDiskCheckMs_ = now;

    ShellActivities& activities = Activities();
    const QString folder = RecordedFilesFolder();
    // One recording is budgeted even when none runs. With a Song Grabber set to 5 minutes the need
    // becomes 882000 + 882000 * 3 * 6 = 16758000 bytes.
    qint64 needed = kFiveSecondsOfCdStereo * std::max(1, activeRecordingCount_);
    if (activities.SongGrabberEnabledAndRunning())
        needed += kFiveSecondsOfCdStereo * 3 * (activities.GrabMinutes() + 1);

    const qint64 freeSpace = DiskFreeOfPath(folder);
    qint64 shortfallKb = needed / 1024;
    if (freeSpace != 0) {
        if (needed < freeSpace)
            return true;
        // The added 1024 keeps the reported shortfall at 1 KB or more, even when need and free
        // space are equal. With 882000 needed and 500000 free, 383024 / 1024 gives 374 KB.
        shortfallKb = (needed - freeSpace + 1024) / 1024;
    }

    // Halted while recordings are being stopped and messages are open, so that no tick comes in
    // between; both ways out below start it again.
    ScheduleRecordingTimer->stop();
    if (activities.ScheduleRecordingsRunning())
        activities.StopAllScheduleRecordings();
    // A running Song Grabber first keeps what it grabbed; the next check stops that recording.
    if (activities.SongGrabberEnabledAndRunning() && !activities.InstantRecordingRunning()) {
        activities.KeepSongGrabberRecording();
        ScheduleRecordingTimer->start();
        return false;
    }
    if (activities.InstantRecordingRunning()) {
        // With the Song Grabber running, this point is reached only if an instant recording runs
        // too, since the block above has returned otherwise. The grabber is then switched off
        // along with the stop.
        if (activities.SongGrabberEnabledAndRunning())
            activities.StopSongGrabberAndSwitchOff();
        else
            activities.StopInstantRecording();
    }
    ShowErrorWithCode(66, {QString::number(shortfallKb) + QStringLiteral(" KB")});
    if (AskYesNo(111))
        activities.ShowSaveLocationPreferences();
    ScheduleRecordingTimer->start();
    return false;
}

// The schedule panel in the main window: the scheduler's hooks into the shell (messages, tray,
// status bar, the other recorders, shutdown) and the shell's questions answered by the scheduler.
#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "DropHandler.h"
#include "EncoderChoice.h"
#include "FileJobFlows.h"
#include "InstantRecordControl.h"
#include "KelvraButton.h"
#include "MixerControl.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "SchedulePanel.h"
#include "ScheduledEntryFormActions.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>

using namespace kr::schedules;

namespace {

// Gives an invalid QDateTime when the value cannot be decoded. Only whole seconds are carried
// over.
QDateTime QtDateTime(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return {};
    return QDateTime(QDate(parts->year, parts->month, parts->day),
                     QTime(parts->hour, parts->minute, parts->second));
}

} // namespace

// Valid only after CreateSchedulePanel has made the subsystem; before that there is nothing to
// dereference.
Scheduler& TKelvraRecordMainForm::Schedules() {
    return schedules_->scheduler;
}

// The subsystem is made first because the panel, the timers and the hooks all refer to its
// scheduler. The two View menu items and both schedule timers must exist by now. The window owns
// the subsystem, while the panel is handed to `parent`.
QWidget* TKelvraRecordMainForm::CreateSchedulePanel(QWidget* parent) {
    schedules_ = std::make_unique<ScheduleSubsystem>(engine_, DefaultRecordingFolder());
    SchedulePanel = new TSchedulePanel(schedules_->scheduler, parent);
    ScheduleListPopupMenu = SchedulePanel->ScheduleListPopupMenu;
    SchedulePanel->SetViewMenuItems(ScheduleDetailsMenu, PeriodicRecordedFilesMenu);
    schedules_->scheduler.AttachTimers(ScheduleRecordingTimer, ScheduleRecordLevelAndBlinkTimer);
    WireSchedules();
    return SchedulePanel;
}

// Wires both directions: `hooks` lets the scheduler call the shell, and `hooks_` lets the shell's
// close and status questions be answered by the scheduler. The lambdas look up the devices, mixer
// and panels when they run, so those need to exist by the first call, not at wiring time.
void TKelvraRecordMainForm::WireSchedules() {
    Scheduler& scheduler = schedules_->scheduler;
    SchedulerHooks& hooks = scheduler.Hooks();
    hooks.inputDeviceNames = [this] {
        QStringList names;
        // Entries with a negative index are left out, so a position in the result can differ from
        // the position in InputDevices(): indexes -1, 0 and 1 give two names, the first belonging
        // to device 0.
        for (const TInputDeviceStruct& device : Devices().InputDevices())
            if (device.index >= 0)
                names << device.name;
        return names;
    };
    hooks.selectDeviceAndSource = [this](int device, int source) {
        return SetUpDeviceAndSourceForRecording(device, source);
    };
    hooks.recordSourceCount = [this](int device) {
        // Counting has a side effect: the device becomes the mixer's selected input. A result of 0
        // means the selection failed, the list could not be filled, or the device has no sources.
        if (Mixer().SelectInputDeviceIndex(device) != 0 || !Mixer().FillRecordSourceList())
            return 0;
        return static_cast<int>(Mixer().RecordSourceNames().size());
    };
    hooks.recordingsFolder = [] { return WithTrailingSlash(RecordedFilesFolder()); };
    hooks.recordingStarting = [this] { activity_.AnnounceRecordingStart(); };
    hooks.stopInstantRecording = [this] {
        // Asked through Activities(), so a scripted view in a test also answers here.
        if (Activities().InstantRecordingRunning())
            Activities().StopInstantRecording();
    };
    // The instant recording's automatic stop, and the free-space watch while only the Song Grabber
    // runs, are checked at the schedule tick.
    hooks.instantRecordingTick = [this] {
        // The tick can come while there is no instant recording control, hence the check.
        if (InstantRecording)
            InstantRecording->CheckAutoStop(QDateTime::currentDateTime());
        // While an instant recording runs as well, this watch is left out. The result is not used
        // at this point.
        if (activity_.SongGrabberRunning() && !activity_.InstantRecording())
            CheckFreeDiskSpace();
    };
    hooks.checkFreeDiskSpace = [this] { return CheckFreeDiskSpace(); };
    hooks.recordingCountChanged = [this](int count) {
        activity_.SetScheduleRecordings(count);
        // The lock follows the count: going from 2 to 1 keeps it held, and reaching 0 lets it go.
        schedules_->sleepLock.Hold(count > 0);
    };
    hooks.notice = [this](const QString& text) { ShowTrayBalloon(kr::kApplicationTitle, text, 1, 3000); };
    hooks.currentDateFormat = [] { return QLocale::system().dateFormat(QLocale::ShortFormat); };
    // Deferred to the event loop, so the window closes after the scheduler code that asked for it
    // has returned.
    hooks.restartRequested = [this] { QTimer::singleShot(0, this, &QWidget::close); };
    hooks.confirmShutdown = [] {
        // Anything but Cancel lets the shutdown go ahead.
        return ShowCustomMessage(210, {FormatCountdown(60000)}, 60100, true, false, mb::ResultOk, nullptr,
                                 kr::kApplicationTitle, mb::OkCancel | mb::IconQuestion) != mb::ResultCancel;
    };
    hooks.shutDown = [this] {
        // Set before the shutdown is requested, so it already holds for any close that follows.
        // The window's own close is queued and runs once this hook has returned.
        forcedClose_ = true;
        QString command;
        ReadSettingString(settings::kOtherSection, settings::kShutdownCommand, command);
        SystemShutdown(command);
        QTimer::singleShot(0, this, &QWidget::close);
    };
    hooks.showSaveLocationPreferences = [this] { Activities().ShowSaveLocationPreferences(); };
    hooks.startProgram = [](const QString& program, const QStringList& arguments) {
        if (StartProgramDetached(program, arguments))
            return true;
        // Every failed start is reported with this same code, whatever the cause was.
        ReportShellExecuteError(shell_result::FileNotFound);
        return false;
    };
    hooks.openAddress = [](const QString& address) {
        return !ReportShellExecuteError(OpenWebAddress(address));
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    // The status bar's spare panel carries the warning (its whole text as the tooltip): a status
    // message would hide the other panels while it shows.
    hooks.diskForecast = [this](const QString& text) {
        SparePanel->setText(text.isEmpty() ? QString() : QStringLiteral("Disk!"));
        SparePanel->setToolTip(text);
        SparePanel->setAccessibleDescription(text);
        // An empty text withdraws the warning: the panel and its tooltip are cleared, with no
        // balloon.
        if (!text.isEmpty())
            ShowTrayBalloon(kr::kApplicationTitle, text, 2, 5000);
    };

    // The captured reference names the scheduler itself, not a local, so these lambdas outlive
    // this function but must not be called once `schedules_` is gone.
    hooks_.scheduleListEmpty = [&scheduler] { return scheduler.ItemCount() == 0; };
    hooks_.nextPendingSchedule = [&scheduler]() -> std::optional<PendingSchedule> {
        const auto next = scheduler.NextPendingItem();
        // No pending item is told apart from an item whose start cannot be decoded: the first
        // gives no value, the second a value with an invalid time.
        if (!next)
            return std::nullopt;
        return PendingSchedule{next->name, QtDateTime(next->start)};
    };
    hooks_.stopAllScheduleRecordings = [&scheduler] { scheduler.StopAllScheduleRecordings(false); };

    // The details window names the encoder's format and reads compressed files through the
    // playback library.
    SchedulePanel->infoSources = [this] {
        ScheduleInfoSources sources;
        sources.playback = &playback_;
        sources.encoderFormatText = [this](const QString& encoder, int recordAs, const QString& quality,
                                           bool stereo, int index) {
            // The lookup is prepared for this quality, channel choice and type before the formats
            // are asked for, and both calls must get the same three.
            const int32_t type = EncodingTypeOfRecordAs(recordAs);
            Encoders().InitEncoderInfoForAQuality(quality, stereo, type);
            QStringList formats;
            int error = 0;
            Encoders().GetEncoderFormats(encoder, type, formats, error, stereo, quality);
            // value() gives an empty string for an index outside the list, such as 3 in a list of
            // three, so a failed lookup shows no format instead of failing.
            return formats.value(index);
        };
        return sources;
    };
}

// Call after ConnectHelpAndDrops has created `drops_` and after the schedule panel exists. The
// context is built anew each time the dialog opens, so it carries the clock format and folder of
// that moment.
void TKelvraRecordMainForm::WireScheduleEntry() {
    auto context = [this] {
        ScheduleEntryContext entry;
        entry.mainWindow = this;
        entry.scheduler = &schedules_->scheduler;
        entry.messages = &schedules_->messages;
        entry.devices = &Devices();
        entry.mixer = &Mixer();
        entry.encoders = &Encoders();
        entry.defaultRecordingFolder = WithTrailingSlash(DefaultRecordingFolder());
        // The histories are passed as pointers to the window's own lists, so addresses added
        // through them are kept for the next dialog.
        entry.urlHistory = &urlHistory_;
        entry.iTunesUrls = &iTunesUrlHistory_;
        entry.clock12Hour = Clock12Hour();
        entry.showHelp = [this](int topic) { ShowHelpContext(topic); };
        entry.startupDateFormat = StartupDateFormat();
        entry.stopScheduleTimer = [this] { ScheduleRecordingTimer->stop(); };
        return entry;
    };
    // Shared by the Add command, which passes no address, and by drops, which pass the dropped
    // one. The buttons are refreshed however the dialog ended, as its result is not looked at.
    auto add = [this, context](const QString& address) {
        ScheduleEntryContext entry = context();
        AddScheduleItem(entry, address);
        SchedulePanel->RefreshMainButtons();
    };
    SchedulePanel->addItem = [add] { add(QString()); };
    SchedulePanel->changeItem = [this, context](int row) {
        ScheduleEntryContext entry = context();
        ChangeScheduleItem(entry, row);
        SchedulePanel->RefreshMainButtons();
    };
    // Queued: the drop ends before the dialog runs its own event loop.
    connect(drops_, &TDroppedUrlInterface::addressDropped, this, add, Qt::QueuedConnection);
}

void TKelvraRecordMainForm::WirePeriodicRecordings() {
    connect(PeriodicScheduleRecordedFilesButton, &TKelvraButton::OnClick, SchedulePanel,
            &TSchedulePanel::ShowPeriodicRecordings);
    // The button is there for periodic items only, as the View menu's item is.
    PeriodicScheduleRecordedFilesButton->setEnabled(PeriodicRecordedFilesMenu->isEnabled());
    // This signal reports changes only, which is why the current state is copied once beforehand.
    connect(PeriodicRecordedFilesMenu, &QAction::enabledChanged, PeriodicScheduleRecordedFilesButton,
            &QWidget::setEnabled);
    PeriodicRecordingActions& actions = SchedulePanel->periodicActions;
    // The playback panel and the file jobs are looked up when an action runs, so they may be
    // created after this wiring.
    actions.preview = [this](const QString& path) { PlaybackPanel->PlayFile(path); };
    actions.convert = [this](const QString& path) { FileJobs->ConvertFile(path); };
    actions.saveAs = [this](const QString& path) { FileJobs->SaveRecordingFileAs(path); };
}

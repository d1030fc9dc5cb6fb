// The schedule panel in the main window: the scheduler's hooks into the shell (messages, tray,
// status bar, the other recorders, shutdown) and the shell's questions answered by the scheduler.
#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "MixerControl.h"
#include "SchedulePanel.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

using namespace kr::schedules;

namespace {

QDateTime QtDateTime(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return {};
    return QDateTime(QDate(parts->year, parts->month, parts->day),
                     QTime(parts->hour, parts->minute, parts->second));
}

} // namespace

Scheduler& TKelvraRecordMainForm::Schedules() {
    return schedules_->scheduler;
}

QWidget* TKelvraRecordMainForm::CreateSchedulePanel(QWidget* parent) {
    schedules_ = std::make_unique<ScheduleSubsystem>(engine_, DefaultRecordingFolder());
    SchedulePanel = new TSchedulePanel(schedules_->scheduler, parent);
    ScheduleListPopupMenu = SchedulePanel->ScheduleListPopupMenu;
    SchedulePanel->SetViewMenuItems(ScheduleDetailsMenu, PeriodicRecordedFilesMenu);
    schedules_->scheduler.AttachTimers(ScheduleRecordingTimer, ScheduleRecordLevelAndBlinkTimer);
    WireSchedules();
    return SchedulePanel;
}

void TKelvraRecordMainForm::WireSchedules() {
    Scheduler& scheduler = schedules_->scheduler;
    SchedulerHooks& hooks = scheduler.Hooks();
    hooks.inputDeviceNames = [this] {
        QStringList names;
        for (const TInputDeviceStruct& device : Devices().InputDevices())
            if (device.index >= 0)
                names << device.name;
        return names;
    };
    hooks.selectDeviceAndSource = [this](int device, int source) {
        if (Mixer().SelectInputDeviceIndex(device) != 0)
            return 26;
        const int32_t selected = Mixer().SelectRecordSource(source);
        return selected == 0 ? 0 : QuenmixResultToMessage(selected);
    };
    hooks.recordSourceCount = [this](int device) {
        if (Mixer().SelectInputDeviceIndex(device) != 0 || !Mixer().FillRecordSourceList())
            return 0;
        return static_cast<int>(Mixer().RecordSourceNames().size());
    };
    hooks.recordingsFolder = [] { return WithTrailingSlash(RecordedFilesFolder()); };
    hooks.recordingStarting = [this] { activity_.AnnounceRecordingStart(); };
    hooks.stopInstantRecording = [this] {
        if (Activities().InstantRecordingRunning())
            Activities().StopInstantRecording();
    };
    hooks.instantRecordingTick = [this] {
        if (hooks_.instantRecordingTick)
            hooks_.instantRecordingTick();
    };
    hooks.checkFreeDiskSpace = [this] { return CheckFreeDiskSpace(); };
    hooks.recordingCountChanged = [this](int count) {
        activity_.SetScheduleRecordings(count);
        schedules_->sleepLock.Hold(count > 0);
    };
    hooks.notice = [this](const QString& text) { ShowTrayBalloon(kr::kApplicationTitle, text, 1, 3000); };
    hooks.currentDateFormat = [] { return QLocale::system().dateFormat(QLocale::ShortFormat); };
    hooks.restartRequested = [this] { QTimer::singleShot(0, this, &QWidget::close); };
    hooks.confirmShutdown = [] {
        return ShowCustomMessage(210, {FormatCountdown(60000)}, 60100, true, false, mb::ResultOk, nullptr,
                                 kr::kApplicationTitle, mb::OkCancel | mb::IconQuestion) != mb::ResultCancel;
    };
    hooks.shutDown = [this] {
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
        ReportShellExecuteError(shell_result::FileNotFound);
        return false;
    };
    hooks.openAddress = [](const QString& address) {
        return !ReportShellExecuteError(OpenWebAddress(address));
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.diskForecast = [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->clearMessage();
            return;
        }
        statusBar()->showMessage(text);
        ShowTrayBalloon(kr::kApplicationTitle, text, 2, 5000);
    };

    hooks_.scheduleListEmpty = [&scheduler] { return scheduler.ItemCount() == 0; };
    hooks_.nextPendingSchedule = [&scheduler]() -> std::optional<PendingSchedule> {
        const auto next = scheduler.NextPendingItem();
        if (!next)
            return std::nullopt;
        return PendingSchedule{next->name, QtDateTime(next->start)};
    };
    hooks_.stopAllScheduleRecordings = [&scheduler] { scheduler.StopAllScheduleRecordings(false); };
}

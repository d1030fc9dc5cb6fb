#pragma once
// The scheduler: turns the schedule list into recordings. It decides; the grid and the headless
// runner only show what it reports. Everything runs on the thread that owns it, driven by its two
// timers (the 100 ms schedule tick and the 300 ms level and blink tick), by the stop and keep
// buttons and by the system's time-change notice. It needs no window: messages go through the
// message sink and everything the program around it offers through SchedulerHooks.
#include "ScheduleListFile.h"
#include "ScheduleMessageSink.h"
#include "ScheduleRowList.h"
#include "ScheduleValidator.h"
#include "SchedulerRecorder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

namespace kr::schedules {

inline constexpr int kMsgAlreadyReported = 10000;

// What the program around the scheduler offers. An empty hook answers as a quiet program would.
struct SchedulerHooks {
    // Input device names in the server's order (the device list of the preferences).
    std::function<QStringList()> inputDeviceNames;
    // Selects the device and record source on the mixer; 0, 26 or the mixer's message number.
    std::function<int(int device, int source)> selectDeviceAndSource;
    // Record sources of a device; a device without any cannot record.
    std::function<int(int device)> recordSourceCount;
    // The recordings folder, ending with "/".
    std::function<QString()> recordingsFolder;
    // A recording is about to start: whoever plays stops.
    std::function<void()> recordingStarting;
    std::function<void()> stopInstantRecording;
    // Checked at every schedule tick: the instant recording's automatic stop.
    std::function<void()> instantRecordingTick;
    // The free-space watchdog; false when it found a shortage (and acted on it).
    std::function<bool()> checkFreeDiskSpace;
    // The count of running schedule recordings changed.
    std::function<void(int count)> recordingCountChanged;
    // A short notice ("Recording Started, Active: 1"); the window shows it as a tray balloon.
    std::function<void(const QString& text)> notice;
    // The system's short date format now; the guard compares it with the one at start-up.
    std::function<QString()> currentDateFormat;
    // The date format changed and the user wants a restart.
    std::function<void()> restartRequested;
    // Asks whether to shut down now (the countdown message); true to go on.
    std::function<bool()> confirmShutdown;
    // Shuts the system down and ends the program.
    std::function<void()> shutDown;
    // Opens the preferences at the save location page.
    std::function<void()> showSaveLocationPreferences;
    // Starts a program without a shell / opens an address; true when it started. Each reports
    // its own failure.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    std::function<bool(const QString& address)> openAddress;
    // Lets pending events run between the stops of "stop all".
    std::function<void()> processEvents;
    // The space the next day's recordings need does not fit (empty text: it fits again).
    std::function<void(const QString& text)> diskForecast;
};

struct SchedulerSettings {
    int launchLeadMinutes = 2;
    QString startupDateFormat;
    bool mixerReady = true;
};

class Scheduler : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<TDateTime()>;

    // How long before the start moment the engine is called: the stream runs when the start comes
    // and the engine drops what it captured before it, so the file begins on the dot.
    static constexpr std::int64_t kEarlyStartMs = 2000;
    // How long after the start moment a tick still starts an item in time.
    static constexpr std::int64_t kStartToleranceMs = 400;

    Scheduler(ScheduleListFile& listFile, ScheduleRecorder& recorder, ScheduleMessageSink& messages,
              QString defaultRecordingFolder, Clock clock = NowLocal, QObject* parent = nullptr);
    ~Scheduler() override;

    SchedulerHooks& Hooks() { return hooks_; }
    void SetSettings(const SchedulerSettings& settings) { settings_ = settings; }
    const SchedulerSettings& Settings() const { return settings_; }
    // The preferences may change the lead while the program runs.
    void SetLaunchLeadMinutes(int minutes) { settings_.launchLeadMinutes = minutes; }
    // The schedule tick and the level tick; the scheduler switches them as the rules say.
    void AttachTimers(QTimer* scheduleTimer, QTimer* levelTimer);

    // Start-up: loads and validates the list, then reconciles the statuses. False when the list
    // could not be read.
    bool LoadScheduleList();
    void ReconcileStatuses();
    // Rows of a list written since: an added item, a changed one.
    bool AppendItem(const QString& line);
    bool ReplaceItem(int row, const QString& line);
    // The entry dialog added or changed rows through the grid interface: their lines are read
    // again from the list file and the grid shows them.
    void ItemRowsChanged();
    // Removes the row from the grid (not from the file); the rows below are renumbered.
    bool RemoveRow(int row);

    const ScheduleRowList& Rows() const { return rows_; }
    ScheduleRowList& Rows() { return rows_; }
    ScheduleListFile& ListFile() { return listFile_; }
    int ItemCount() const;
    int ActiveRecordings() const { return activeRecordings_; }
    bool KeepRecording() const { return keepRecording_; }
    // The next start of a pending item, for the close question.
    struct NextItem {
        QString name;
        TDateTime start = 0;
    };
    std::optional<NextItem> NextPendingItem() const;

    void ScheduleRecordingTimerTimer();
    void ScheduleRecordLevelAndBlinkTimerTimer();
    // "Stop all Schedules Now"; `reportNone` shows message 112 when nothing records.
    void StopAllScheduleRecordings(bool reportNone = true);
    // "Stop recording" of one row.
    void StopScheduleItem(int row);
    void SetKeepRecording(bool on);
    void WMTimeChange();
    // Stops a recording row for removal: done with "User Aborted".
    void AbortForRemoval(int row);
    // Recomputes the disk forecast of the next 24 hours.
    void UpdateDiskForecast();

  signals:
    void rowChanged(int row);
    void rowsReset();
    void keepRecordingChanged(bool on, bool enabled);
    void recordingsChanged(int count);
    // A recording of the row started into `path` / stopped (the runner without windows logs them).
    void recordingStarted(int row, const QString& path);
    void recordingStopped(int row);

  private:
    struct StopOutcome {
        int code = 0;
        bool noAudio = false;
    };
    struct OccurrenceWindow {
        TDateTime start = 0;
        TDateTime stop = 0;
    };

    void ProcessRow(int row, TDateTime now, bool& endTick);
    void OneTimeRow(int row, TDateTime now, bool& endTick);
    bool PeriodicStartCheck(int row, TDateTime now);
    bool FollowOccurrence(int row, TDateTime now);
    // The start window: from kEarlyStartMs before the start to kStartToleranceMs after it, and
    // later while the stop lies ahead when a stalled tick missed the window.
    enum class Due { No, InTime, Late };
    Due StartDue(TDateTime start, TDateTime stop, TDateTime now) const;
    std::optional<OccurrenceWindow> OccurrenceNear(const QString& line, TDateTime now) const;

    int StartScheduleRecording(int row, TDateTime stop, TDateTime start);
    StopOutcome StopScheduleRecording(int row);
    bool FinishOneTimeItem(int row, TDateTime stop);
    bool FinishOccurrence(int row, const QString& resultText);
    bool LaunchBeforeRecording(int row);
    void LaunchLeadCheck(int row, TDateTime start, TDateTime now);
    void AfterRecordShutdown(int row);
    void FailedStart(int row, int code);
    void UpdateRecordingActive();
    void SetRowStatus(int row, bool recording, int status);
    void WriteEvent(int row, const QString& eventText);
    bool DateFormatChanged() const;
    QString RecordingsFolder() const;
    QString OccurrenceFileName(int row, TDateTime start, TDateTime stop) const;
    void Show(int number, const QStringList& args = {}, unsigned flags = MessageFlags::kIconError,
              bool appendCode = true);
    void SetActiveRecordings(int count);
    void EnableLevelTimer(bool on);

    ScheduleListFile& listFile_;
    ScheduleRecorder& recorder_;
    ScheduleMessageSink& messages_;
    QString defaultRecordingFolder_;
    Clock clock_;
    SchedulerHooks hooks_;
    SchedulerSettings settings_;
    ScheduleRowList rows_;
    QTimer* scheduleTimer_ = nullptr;
    QTimer* levelTimer_ = nullptr;
    int activeRecordings_ = 0;
    bool keepRecording_ = false;
    // The moment of the last tick that walked every row; empty before the first one.
    std::optional<TDateTime> lastCompleteTick_;
};

} // namespace kr::schedules

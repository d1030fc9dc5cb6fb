#pragma once

// The instant recording without its widgets: starts and stops the engine's session for a
// numbered clip, runs the 300 ms progress tick (levels, elapsed time, gain control), keeps the
// clip's state for the close rules and Save As, and checks the automatic stop on the
// scheduler's tick. The panel follows it through its signals.

#include "EncoderChoice.h"
#include "InstantRecord.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class RecorderActivity;

// What the instant recording asks of the rest of the program. Each hook has a default that
// works with the engine alone, so the control runs without a mixer or a window.
struct InstantRecordServices {
    // The mixer was initialised; without it a recording is refused (message 18).
    std::function<bool()> mixerReady;
    // The input device of the mixer (-1: the sound server's default) and the capture device the
    // engine opens for it.
    std::function<int32_t()> inputDevice;
    std::function<int32_t(int32_t device)> waveInDeviceId;
    // The record sources of the input device and the one the mixer reports as selected.
    std::function<QStringList()> recordSourceNames;
    std::function<int()> selectedSourceIndex;
    // Selects the device and record source for a recording: 0 or a message number.
    std::function<int(int32_t device, int source)> setUpDeviceAndSource;
    // Room on the disk for a planned recording; false with the shortfall in KB.
    std::function<bool(const QString& folder, const QDateTime& stop, const QDateTime& start,
                       const kr::WAVEFORMATEX& format, int32_t type, int32_t encoder, int32_t formatIndex,
                       qint64& shortfallKb)>
        diskSpaceForTimedRecording;
    // The engine's index of the named encoder of an encoding type; -1 when there is none.
    std::function<int32_t(const QString& name, int32_t type)> findEncoderIndex;
    // The "Record Setting" dialog in instant mode: false when cancelled.
    std::function<bool(TInstantRecord& record)> askRecordSettings;
    // Gain control step of the progress tick (the mixer lowers the input volume when a level clips).
    std::function<void(int left, int right)> autoGainStep;
    // The shell's free-space watchdog; false when it found a shortage (and acted on it).
    std::function<bool()> checkFreeDiskSpace;
    // Save As on the clip: true when it was saved.
    std::function<bool(const QString& clip)> saveClipAs;
    std::function<void()> showSaveLocationPreferences;
    std::function<void(bool enabled)> enableScheduleTimer;
    std::function<void(const QString& text)> trayBalloon;
    // The Song Grabber: its enable button is checked; it records (checked, running, a session).
    std::function<bool()> songGrabberChecked;
    std::function<bool()> songGrabberRecording;
    // Keep: the Song Grabber's session becomes this recording's; returns it.
    std::function<void*(const QString& encoderName, int32_t formatIndex)> keepSongGrabber;
    // Stop of a kept recording: the clip produced for `target` and its record-as code; false when none.
    std::function<bool(const QString& target, int32_t recordAs, QString& clip, int32_t& clipRecordAs)>
        stopKeptSongGrabber;
    // Shows a message of the string table; returns the answer.
    std::function<int(int number, const QList<QVariant>& args, bool appendCode, unsigned flags)> showMessage;
};

class InstantRecordControl : public QObject {
    Q_OBJECT
  public:
    // `timer` is the main window's 300 ms InstantRecordingTimer; the control drives it.
    InstantRecordControl(const EngineLibrary& engine, EncoderChoice& encoders, RecorderActivity& activity,
                         QTimer* timer, QObject* parent = nullptr);
    ~InstantRecordControl() override;

    InstantRecordServices services;

    // The Record and Stop buttons: start or stop, then tell the panel (levels back to 0 on stop).
    void InstantRecStartButtonClick();
    void InstantRecStopButtonClick();
    // 0 or the number of the message shown.
    int StartInstantRecording();
    int StopInstantRecording();
    void InstantRecordingTimerTimer();
    // The scheduler's tick: stops the recording once its automatic stop time is reached.
    void CheckAutoStop(const QDateTime& now);

    bool InProgress() const { return inProgress_; }
    void* Session() const { return session_; }
    QString ClipPath() const { return clipPath_; }
    bool ClipSaved() const { return clipSaved_; }
    void SetClipSaved(bool saved) { clipSaved_ = saved; }
    int32_t ClipRecordAs() const { return clipRecordAs_; }
    // The clip the user has not saved yet; empty when there is none.
    QString UnsavedClip() const { return clipSaved_ ? QString() : clipPath_; }
    // The last stopped recording was kept from the Song Grabber.
    bool KeptSongGrabberClip() const { return keptSongGrabberClip_; }
    bool AutoStop() const { return autoStop_; }
    QDateTime AutoStopAt() const { return autoStopAt_; }

  signals:
    // Recording started or stopped: the buttons follow.
    void stateChanged(bool recording);
    void levelsChanged(int left, int right);
    void elapsedChanged(const QString& text);
    void progressLabelVisible(bool visible);
    // A blink step of the running recording: the progress label, or the Keep button's look while
    // the Song Grabber records.
    void blinkStep();
    // The instant clip changed (status bar "File:", the details menu); empty when there is none.
    void clipChanged(const QString& path);

  private:
    int Show(int number, const QList<QVariant>& args, bool appendCode, unsigned flags) const;
    int ShowError(int number) const;
    bool CheckEncoderFormat(int32_t encoder, int32_t formatIndex, const kr::WAVEFORMATEX& format) const;
    bool EnoughDiskSpace(const QString& folder, const QDateTime& stop, const kr::WAVEFORMATEX& format,
                         int32_t type, int32_t encoder, int32_t formatIndex) const;
    int FailStart(int message);
    void InstallDefaultServices();

    const EngineLibrary& engine_;
    EncoderChoice& encoders_;
    RecorderActivity& activity_;
    QTimer* timer_;

    bool inProgress_ = false;
    void* session_ = nullptr;
    QString clipPath_;
    bool clipSaved_ = false;
    int32_t clipRecordAs_ = 0;
    QDateTime startTime_;
    QElapsedTimer blinkClock_;
    bool autoStop_ = false;
    QDateTime autoStopAt_;
    bool keptSongGrabberClip_ = false;
};

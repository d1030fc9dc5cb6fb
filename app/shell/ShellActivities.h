#pragma once
// What the recording, schedule and playback features report to the shell, and what the shell
// asks of them when it closes or runs out of disk space.

#include <QDateTime>
#include <QString>

#include <optional>

// The next schedule that is still to record, as the close question names it.
struct PendingSchedule {
    QString name;
    QDateTime start;
};

// The defaults describe a program in which none of the features is active.
class ShellActivities {
  public:
    virtual ~ShellActivities() = default;

    virtual bool ScheduleRecordingsRunning() const { return false; }
    virtual bool InstantRecordingRunning() const { return false; }
    virtual bool SongGrabberEnabledAndRunning() const { return false; }
    virtual bool PlaybackRunning() const { return false; }
    virtual bool ScheduleListEmpty() const { return true; }
    virtual std::optional<PendingSchedule> NextPendingSchedule() const { return std::nullopt; }
    // The instant clip the user has not saved yet; empty when there is none.
    virtual QString UnsavedInstantClip() const { return {}; }
    // The instant clip file, saved or not; deleted when the program closes.
    virtual QString InstantClipPath() const { return {}; }
    // The length of the Song Grabber's rolling recording in minutes.
    virtual int GrabMinutes() const { return 5; }

    virtual void StopAllScheduleRecordings() {}
    virtual void StopInstantRecording() {}
    virtual void KeepSongGrabberRecording() {}
    virtual void StopSongGrabberAndSwitchOff() {}
    virtual void StopSongGrabber() {}
    virtual void StopPlayback() {}
    // Save As on the instant clip; true when the user saved it.
    virtual bool SaveInstantClipAs() { return false; }
    virtual void DeleteRecordingFiles(const QString& /*path*/) {}
    virtual void ShowSaveLocationPreferences() {}
};

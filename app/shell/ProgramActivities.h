/*
 * Running states are read straight from the shared RecorderActivity, while the other questions and
 * all commands go through public std::function members. Each call looks at its hook anew, so a
 * hook may be set or replaced after construction and counts from the next call on. Ask and Run
 * hold the test for an unset hook for text answers and for commands without arguments; hooks of
 * other shapes are tested in place.
 */
#pragma once
// The program's answers to the shell's questions. Whether anything records or plays comes from
// the shared RecorderActivity; everything else is a hook that the subsystem owning it fills in
// when its panel is wired to the frame. An empty hook answers as if the feature were idle.

#include "RecorderActivity.h"
#include "ShellActivities.h"

#include <functional>

class ProgramActivities : public ShellActivities {
  public:
    explicit ProgramActivities(const RecorderActivity& activity) : activity_(activity) {}

    bool ScheduleRecordingsRunning() const override { return activity_.ScheduleRecordings() > 0; }
    bool InstantRecordingRunning() const override { return activity_.InstantRecording(); }
    bool SongGrabberEnabledAndRunning() const override { return activity_.SongGrabberRunning(); }
    bool PlaybackRunning() const override { return activity_.PlaybackRunning(); }
    bool ScheduleListEmpty() const override { return scheduleListEmpty ? scheduleListEmpty() : true; }
    std::optional<PendingSchedule> NextPendingSchedule() const override {
        return nextPendingSchedule ? nextPendingSchedule() : std::nullopt;
    }
    QString UnsavedInstantClip() const override { return Ask(unsavedInstantClip); }
    QString InstantClipPath() const override { return Ask(instantClipPath); }
    // Without a hook the answer is 5, the same value the settings table gives a missing grab
    // duration.
    int GrabMinutes() const override { return grabMinutes ? grabMinutes() : 5; }

    void StopAllScheduleRecordings() override { Run(stopAllScheduleRecordings); }
    void StopInstantRecording() override { Run(stopInstantRecording); }
    void KeepSongGrabberRecording() override { Run(keepSongGrabberRecording); }
    void StopSongGrabberAndSwitchOff() override { Run(stopSongGrabberAndSwitchOff); }
    void StopSongGrabber() override { Run(stopSongGrabber); }
    void StopPlayback() override { Run(stopPlayback); }
    bool SaveInstantClipAs() override { return saveInstantClipAs ? saveInstantClipAs() : false; }
    // Run takes only hooks without arguments, so the hook that needs the path is tested here.
    void DeleteRecordingFiles(const QString& path) override {
        if (deleteRecordingFiles)
            deleteRecordingFiles(path);
    }
    void ShowSaveLocationPreferences() override { Run(showSaveLocationPreferences); }

    // Schedules.
    std::function<bool()> scheduleListEmpty;
    std::function<std::optional<PendingSchedule>()> nextPendingSchedule;
    std::function<void()> stopAllScheduleRecordings;
    // Instant recording.
    std::function<QString()> unsavedInstantClip;
    std::function<QString()> instantClipPath;
    std::function<void()> stopInstantRecording;
    std::function<bool()> saveInstantClipAs;
    // Song Grabber.
    std::function<int()> grabMinutes;
    std::function<void()> keepSongGrabberRecording;
    std::function<void()> stopSongGrabberAndSwitchOff;
    std::function<void()> stopSongGrabber;
    // Playback and files.
    std::function<void()> stopPlayback;
    std::function<void(const QString&)> deleteRecordingFiles;
    // Preferences.
    std::function<void()> showSaveLocationPreferences;

  private:
    static QString Ask(const std::function<QString()>& hook) { return hook ? hook() : QString(); }
    // Calling an unset std::function throws std::bad_function_call, hence the test first.
    static void Run(const std::function<void()>& hook) {
        if (hook)
            hook();
    }

    // Held by reference, so the RecorderActivity must outlive this object, and its changes show
    // here without any copying.
    const RecorderActivity& activity_;
};

#pragma once
// Who records or plays right now. One owner for this state, shared by the scheduler, the instant
// recording, the Song Grabber and playback, so that none of them reaches into another's window.

#include <QObject>

class RecorderActivity : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    int ScheduleRecordings() const { return scheduleRecordings_; }
    bool InstantRecording() const { return instantRecording_; }
    bool SongGrabberRunning() const { return songGrabberRunning_; }
    bool PlaybackRunning() const { return playbackRunning_; }
    // A schedule or the instant recording is recording (the Song Grabber's rolling does not count).
    bool AnyRecording() const { return scheduleRecordings_ > 0 || instantRecording_; }
    // Recordings as the status bar counts them: the running schedules and the instant recording.
    int ActiveRecordingCount() const { return scheduleRecordings_ + (instantRecording_ ? 1 : 0); }

    void SetScheduleRecordings(int count);
    void SetInstantRecording(bool running);
    void SetSongGrabberRunning(bool running);
    void SetPlaybackRunning(bool running);
    // Called just before a recording starts: whoever plays stops, so the recording has the device.
    void AnnounceRecordingStart() { emit recordingStarting(); }

  signals:
    void changed();
    void recordingStarting();

  private:
    template <typename T> void Update(T& field, T value);

    int scheduleRecordings_ = 0;
    bool instantRecording_ = false;
    bool songGrabberRunning_ = false;
    bool playbackRunning_ = false;
};

#pragma once
// Playback of a recording through the playback library, without any window: which recording
// the user may play, starting, pausing, seeking and stopping, and the two timers that follow the
// position and the output levels. Windows learn what changed through the signals.

#include "LibraryBindings.h"
#include "RecordingSources.h"
#include "UserMessage.h"

#include <QObject>

#include <optional>

class QTimer;
class RecorderActivity;

class PlaybackControl : public QObject {
    Q_OBJECT
  public:
    // `activity` (may be null) learns whether playback runs, and a recording about to start
    // stops the playback through it.
    PlaybackControl(const PlaybackLibrary& library, RecorderActivity* activity, QObject* parent = nullptr);
    ~PlaybackControl() override;

    void SetSources(RecordingSources sources) { sources_ = std::move(sources); }
    const RecordingSources& Sources() const { return sources_; }

    // The kinds (RecordingKind bits) with a recording the user may play now.
    int AvailableKinds() const;

    // Plays the recording of `kind`; a running playback stops first. The message tells why it
    // did not start.
    std::optional<UserMessage> PlayRecording(int kind);
    // Plays `path`; a WMA recording with a header file plays through its playback set when
    // `throughPlaybackSet`.
    std::optional<UserMessage> PlayPath(const QString& path, bool throughPlaybackSet);

    // Stops the library's playback; true when the library stopped it cleanly.
    bool HaltPlayback();
    // Stops playback and returns the panel to its stopped state.
    void StopPlayback();
    void TogglePause();
    // Plays on from `sliderPosition` of a slider of range 0..`sliderMaximum`.
    std::optional<UserMessage> Seek(int sliderPosition, int sliderMaximum);
    // Where the jump buttons move a slider of range 0..`maximum`: a tenth on, never past
    // maximum - 1; a tenth back, never below 0.
    static int ForwardTarget(int position, int maximum);
    static int RewindTarget(int position, int maximum);

    QString OpenedFilePath() const { return openedFilePath_; }
    void SetOpenedFilePath(const QString& path) { openedFilePath_ = path; }

    bool IsPlaying() const { return isPlaying_; }
    bool IsPaused() const { return isPaused_; }
    qint64 PlaybackLength() const { return playbackLength_; }
    QString PlayingPath() const { return playingPath_; }
    // The position heard now (ms from the start of the file), when something plays.
    std::optional<qint64> PositionNow() const;

    // The level and blink timer (400 ms) and the position timer (500 ms).
    QTimer* PlaybackTimer;
    QTimer* PlaybackSliderTimer;

  signals:
    // The buttons follow: playing or not, paused or not.
    void buttonsChanged(bool playing, bool paused);
    // Position heard now and the matching slider position (0..100).
    void positionChanged(qint64 ms, int sliderPosition);
    void levelsChanged(int left, int right);
    // The pause button's lit look toggles while paused.
    void pauseBlink();

  private:
    std::optional<UserMessage> PathOfKind(int kind, QString& path) const;
    std::optional<UserMessage> Start(const QString& name, qint64 lengthMs);
    void PlaybackTimerTimer();
    void PlaybackSliderTimerTimer();
    void Report(bool playing, bool paused);

    const PlaybackLibrary& library_;
    RecorderActivity* activity_;
    RecordingSources sources_;
    void* handle_ = nullptr;
    bool isPlaying_ = false;
    bool isPaused_ = false;
    qint64 playbackLength_ = 0;
    QString playingPath_;
    QString openedFilePath_;
    qint64 blinkTick_ = 0;
};

#pragma once
// The "Playback" panel of the main window: play, pause, stop, the jumps, the position slider and
// display, the output level meters, File > Open and the file details. The playback itself is
// PlaybackControl's; the panel shows it and asks the user. The volume slider sits in this panel
// but belongs to the mixer controls.

#include "PlaybackControl.h"
#include "SkinWidgets.h"
#include "UserMessage.h"

#include <functional>

class QHBoxLayout;
class QLineEdit;
class RecorderActivity;
class TKelvraButton;
class TKelvraProgress;
class TKelvraSlider;

class TPlaybackPanel : public SkinPanel {
  public:
    TPlaybackPanel(const PlaybackLibrary& library, RecorderActivity& activity, QWidget* parent);

    PlaybackControl& Control() { return *control_; }
    void SetSources(RecordingSources sources);
    // Puts the mixer's playback volume slider beside the level meters.
    void PlaceVolumeSlider(QWidget* slider);

    // Enables the play button when a recording is there to play; the instant recording and the
    // schedule list call it when what they hold changes.
    void UpdateAvailability();

    void StartPlaybackButtonClick();
    void PausePlaybackButtonClick();
    void StopPlaybackButtonClick();
    void PlaybackForwardButtonClick();
    void PlaybackRewindButtonClick();
    void PlaybackSliderChange();
    void PlaybackSliderMouseDown();
    // Plays a recording (Preview of the schedule list and of the periodic recordings).
    void PlayFile(const QString& path);
    // File > Open.
    void OpenMenuOptionClick();
    // View > "Instant Recorded File Details" and "Opened File Details".
    void InstantRecordedFileDetailsMenuClick();
    void OpenedFileDetailsMenuClick();

    // The file-only details window: title and file.
    std::function<void(const QString&, const QString&)> showFileDetails;
    // A file was opened with File > Open: the frame shows it in the status bar.
    std::function<void(const QString&)> fileOpened;

    TKelvraButton* StartPlaybackButton;
    TKelvraButton* PausePlaybackButton;
    TKelvraButton* StopPlaybackButton;
    TKelvraButton* PlaybackRewindButton;
    TKelvraButton* PlaybackForwardButton;
    TKelvraSlider* PlaybackSlider;
    QLineEdit* PlaybackPositionMaskEdit;
    TKelvraProgress* LeftPlaybackLevel;
    TKelvraProgress* RightPlaybackLevel;

  private:
    void CreateControls();
    void UpdatePlaybackButtons(bool playing, bool paused);
    void ShowPosition(qint64 ms, int sliderPosition);
    void Jump(int target);
    void ShowDetails(const QString& title, const QString& path, int missingMessage);
    void Show(const std::optional<UserMessage>& message);

    PlaybackControl* control_;
    QHBoxLayout* levels_;
};

// Shows a message of the playback and file units with the application's title.
void ShowUserMessage(const UserMessage& message);

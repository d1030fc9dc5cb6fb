/*
 * Connects the playback widgets to a PlaybackControl: clicks and slider moves become calls of the
 * control, and its signals come back as button states, positions and levels. UpdatePlaybackButtons
 * is the one place that switches the panel between stopped, playing and paused, so the click
 * handlers do not touch those states themselves. The jump buttons go through the slider, which
 * makes every move end in the same Seek. Messages the control returns are shown here. Opening a
 * file also stops the playback and lets go of the instant recording.
 */
#include "PlaybackPanel.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSlider.h"
#include "RecorderActivity.h"
#include "RecordingFileNames.h"
#include "SettingsStore.h"
#include "WhatToSaveForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace KelvraSkin;

// An icon value that no case names keeps the error icon. OK is the only button, so there is no
// answer to hand back.
void ShowUserMessage(const UserMessage& message) {
    unsigned icon = mb::IconError;
    switch (message.icon) {
    case UserMessage::Icon::Error:
        break;
    case UserMessage::Icon::Warning:
        icon = mb::IconWarning;
        break;
    case UserMessage::Icon::Question:
        icon = mb::IconQuestion;
        break;
    case UserMessage::Icon::Information:
        icon = mb::IconInformation;
        break;
    }
    ShowResourceMessage(message.number, message.args, mb::ResultOk, message.appendCode, kr::kApplicationTitle,
                        mb::Ok | icon);
}

// The widgets are made before the connections, because the slots write to them. The control is a
// Qt child of the panel and is deleted with it, but it only refers to `library`.
TPlaybackPanel::TPlaybackPanel(const PlaybackLibrary& library, RecorderActivity& activity, QWidget* parent)
    : SkinPanel(QStringLiteral("Playback"), "PlaybackPanel", parent),
      control_(new PlaybackControl(library, &activity, this)) {
    CreateControls();
    connect(control_, &PlaybackControl::buttonsChanged, this, &TPlaybackPanel::UpdatePlaybackButtons);
    connect(control_, &PlaybackControl::positionChanged, this, &TPlaybackPanel::ShowPosition);
    connect(control_, &PlaybackControl::levelsChanged, this, [this](int left, int right) {
        LeftPlaybackLevel->setProgress(left);
        RightPlaybackLevel->setProgress(right);
    });
    connect(control_, &PlaybackControl::pauseBlink, this,
            [this] { PausePlaybackButton->setOnState(!PausePlaybackButton->onState()); });
    connect(&activity, &RecorderActivity::changed, this, &TPlaybackPanel::UpdateAvailability);
}

void TPlaybackPanel::CreateControls() {
    const auto transportButton = [this](const char* name, Glyph glyph, const QString& hint,
                                        const QString& accessibleName) {
        TKelvraButton* button = MakeTransportButton(this, name, glyph, hint);
        button->setAccessibleName(accessibleName);
        button->setAccessibleDescription(hint);
        return button;
    };
    StartPlaybackButton = transportButton(
        "StartPlaybackButton", Glyph::Play,
        QStringLiteral("Play an instant/scheduled recording or any opened file"), QStringLiteral("Play"));
    PausePlaybackButton = transportButton("PausePlaybackButton", Glyph::Pause,
                                          QStringLiteral("Pause the playback"), QStringLiteral("Pause"));
    StopPlaybackButton = transportButton("StopPlaybackButton", Glyph::Stop,
                                         QStringLiteral("Stop the playback"), QStringLiteral("Stop"));
    PlaybackRewindButton =
        transportButton("PlaybackRewindButton", Glyph::Rewind, QStringLiteral("Move playback backward"),
                        QStringLiteral("Backward"));
    PlaybackForwardButton =
        transportButton("PlaybackForwardButton", Glyph::Forward, QStringLiteral("Move playback forward"),
                        QStringLiteral("Forward"));
    // The mask has seven digit places; the character after the semicolon is what Qt shows in
    // places left blank.
    PlaybackPositionMaskEdit =
        MakeTimeDisplay(this, "PlaybackPositionMaskEdit", QStringLiteral("000:00:00;0"));
    PlaybackPositionMaskEdit->setAccessibleName(QStringLiteral("Playback position time"));

    auto* transport = new QHBoxLayout;
    transport->setSpacing(4);
    for (TKelvraButton* button : {StartPlaybackButton, PausePlaybackButton, StopPlaybackButton,
                                  PlaybackRewindButton, PlaybackForwardButton})
        transport->addWidget(button);
    transport->addStretch(1);
    transport->addWidget(PlaybackPositionMaskEdit);
    body->addLayout(transport);

    PlaybackSlider = MakeSlider(this, TKelvraSliderType::H_SLIDER, "PlaybackSlider", QString());
    PlaybackSlider->setAccessibleName(QStringLiteral("Playback position"));
    body->addWidget(PlaybackSlider);

    LeftPlaybackLevel = MakeLevelMeter(this, "LeftPlaybackLevel");
    LeftPlaybackLevel->setAccessibleName(QStringLiteral("Left playback level"));
    RightPlaybackLevel = MakeLevelMeter(this, "RightPlaybackLevel");
    RightPlaybackLevel->setAccessibleName(QStringLiteral("Right playback level"));
    // Kept in a member because PlaceVolumeSlider adds to this row later. The stretch of 1 gives
    // the meters the spare width.
    levels_ = new QHBoxLayout;
    levels_->addWidget(MeterPair(this, LeftPlaybackLevel, RightPlaybackLevel), 1);
    body->addLayout(levels_);
    body->addStretch(1);

    connect(StartPlaybackButton, &TKelvraButton::OnClick, this, &TPlaybackPanel::StartPlaybackButtonClick);
    connect(PausePlaybackButton, &TKelvraButton::OnClick, this, &TPlaybackPanel::PausePlaybackButtonClick);
    connect(StopPlaybackButton, &TKelvraButton::OnClick, this, &TPlaybackPanel::StopPlaybackButtonClick);
    connect(PlaybackForwardButton, &TKelvraButton::OnClick, this,
            &TPlaybackPanel::PlaybackForwardButtonClick);
    connect(PlaybackRewindButton, &TKelvraButton::OnClick, this, &TPlaybackPanel::PlaybackRewindButtonClick);
    connect(PlaybackSlider, &TKelvraSlider::OnChange, this, &TPlaybackPanel::PlaybackSliderChange);
    connect(PlaybackSlider, &TKelvraSlider::OnMouseDown, this, &TPlaybackPanel::PlaybackSliderMouseDown);
}

// Reparenting makes the panel the slider's Qt owner, so the slider is deleted with the panel
// unless it is moved or deleted before.
void TPlaybackPanel::PlaceVolumeSlider(QWidget* slider) {
    slider->setParent(this);
    levels_->addWidget(slider);
}

void TPlaybackPanel::SetSources(RecordingSources sources) {
    control_->SetSources(std::move(sources));
    UpdateAvailability();
}

// During playback the play button stays disabled, as UpdatePlaybackButtons left it. A running
// instant recording disables it too, even when an opened file makes AvailableKinds nonzero.
void TPlaybackPanel::UpdateAvailability() {
    if (control_->IsPlaying())
        return;
    StartPlaybackButton->setEnabled(control_->AvailableKinds() != 0 && !control_->Sources().InstantRunning());
}

void TPlaybackPanel::Show(const std::optional<UserMessage>& message) {
    if (message)
        ShowUserMessage(*message);
}

// The kinds are asked for again at the click, as they may have changed since the button was
// enabled. An answer of RecordingNone starts nothing.
void TPlaybackPanel::StartPlaybackButtonClick() {
    const int offered = control_->AvailableKinds();
    if (offered == 0)
        return;
    const int kind = AskRecordedFileChoice(
        offered, QStringLiteral("Please select the type of recorded file, you want to Play..."),
        QStringLiteral("Play.."), window());
    if (kind != RecordingNone)
        Show(control_->PlayRecording(kind));
}

// The playback set matters only to a WMA file that has a header file; PlayPath plays other files
// directly despite the true.
void TPlaybackPanel::PlayFile(const QString& path) {
    Show(control_->PlayPath(path, true));
}

void TPlaybackPanel::PausePlaybackButtonClick() {
    control_->TogglePause();
}

void TPlaybackPanel::StopPlaybackButtonClick() {
    control_->StopPlayback();
}

// Pausing arrives as (true, true): stop, pause and the slider stay enabled, both jumps go off, and
// the pause light is left to pauseBlink. While playing, the play button is lit but disabled.
void TPlaybackPanel::UpdatePlaybackButtons(bool playing, bool paused) {
    if (!playing)
        StartPlaybackButton->setOnState(false);
    if (!paused)
        PausePlaybackButton->setOnState(false);
    if (playing)
        StartPlaybackButton->setOnState(true);
    PlaybackForwardButton->setEnabled(playing && !paused);
    PlaybackRewindButton->setEnabled(playing && !paused);
    StopPlaybackButton->setEnabled(playing);
    PausePlaybackButton->setEnabled(playing);
    PlaybackSlider->setEnabled(playing);
    if (playing) {
        StartPlaybackButton->setEnabled(false);
        return;
    }
    // This works because the control clears its playing flag before it sends the signal; otherwise
    // UpdateAvailability would return early and the play button would stay disabled.
    UpdateAvailability();
    // One digit for each of the seven places of the mask.
    PlaybackPositionMaskEdit->setText(QStringLiteral("0000000"));
    LeftPlaybackLevel->setProgress(0);
    RightPlaybackLevel->setProgress(0);
    PlaybackSlider->setPosition(0);
    PlaybackSlider->update();
}

void TPlaybackPanel::ShowPosition(qint64 ms, int sliderPosition) {
    PlaybackSlider->setPosition(sliderPosition);
    PlaybackSlider->update();
    PlaybackPositionMaskEdit->setText(FormatMilliseconds(ms));
}

// A position tick during the drag would pull the slider away from the mouse. Seek starts the timer
// again once the new playback runs.
void TPlaybackPanel::PlaybackSliderMouseDown() {
    control_->PlaybackSliderTimer->stop();
}

// Seek takes the position with its range, as only their ratio counts. If the restart fails, the
// control has already reset the panel through buttonsChanged when the message appears.
void TPlaybackPanel::PlaybackSliderChange() {
    Show(control_->Seek(PlaybackSlider->position(), PlaybackSlider->max()));
    PlaybackSlider->update();
}

// The target is put on the slider first, because PlaybackSliderChange reads it back from there.
// Forward from 30 of 100 sets 40, which Seek turns into 96000 ms of a 240000 ms recording.
void TPlaybackPanel::Jump(int target) {
    if (control_->PlayingPath().isEmpty() || !control_->IsPlaying())
        return;
    control_->PlaybackSliderTimer->stop();
    PlaybackSlider->setPosition(target);
    PlaybackSliderChange();
}

void TPlaybackPanel::PlaybackForwardButtonClick() {
    Jump(PlaybackControl::ForwardTarget(PlaybackSlider->position(), PlaybackSlider->max()));
}

void TPlaybackPanel::PlaybackRewindButtonClick() {
    Jump(PlaybackControl::RewindTarget(PlaybackSlider->position(), PlaybackSlider->max()));
}

// The playback, the opened path and the instant clip are given up only after a file of a known
// type has been chosen, so cancelling the dialog leaves them as they were.
void TPlaybackPanel::OpenMenuOptionClick() {
    const RecordingSources& sources = control_->Sources();
    if (sources.InstantRunning()) {
        ShowUserMessage(UserMessage::Warning(156));
        return;
    }
    // The callbacks are optional, and calling an empty std::function throws, hence the tests.
    // Either answer leads on to the dialog.
    if (sources.unsavedInstantClip && !sources.unsavedInstantClip().isEmpty()) {
        if (ShowResourceMessage(94, {}, mb::ResultNo, false, kr::kApplicationTitle,
                                mb::YesNo | mb::IconQuestion) == mb::ResultYes &&
            sources.saveInstantClipAs)
            sources.saveInstantClipAs();
    }

    QFileDialog dialog(window(), QString());
    dialog.setObjectName(QStringLiteral("FileOpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("Wave files (*.wav *.WAV)"),
                           QStringLiteral("MP3 files (*.mp3 *.MP3)"),
                           QStringLiteral("Windows Media Audio files (*.wma *.WMA)")});
    dialog.setSizeGripEnabled(true);
    // The dialog is sent to the recordings folder only while this setting reads false.
    bool notFirstRun = false;
    ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, notFirstRun);
    if (!notFirstRun)
        dialog.setDirectory(RecordedFilesFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // Name filters only limit what the dialog lists, so the type of the chosen file is checked
    // here as well.
    if (AudioFileTypeOf(path) == AudioFileType::Unknown) {
        ShowUserMessage(UserMessage::Error(188, {kr::kApplicationName}));
        return;
    }

    // Must come before the deletion below, since the clip may be what is playing. It also lets the
    // final UpdateAvailability take effect, which does nothing during playback.
    StopPlaybackButtonClick();
    control_->SetOpenedFilePath(path);
    if (fileOpened)
        fileOpened(path);
    // The clip's files are deleted unless the user has just opened the clip itself. Absolute paths
    // are compared so that a relative spelling still matches, and case is ignored: with the clip
    // /rec/a.wav, opening /rec/A.wav deletes nothing. The clip is forgotten in both cases.
    const QString clip = sources.InstantClip();
    if (!clip.isEmpty()) {
        if (QFileInfo(clip).absoluteFilePath().compare(QFileInfo(path).absoluteFilePath(),
                                                       Qt::CaseInsensitive) != 0)
            DeleteRecordingFiles(clip);
        if (sources.forgetInstantClip)
            sources.forgetInstantClip();
    }
    UpdateAvailability();
}

// An empty path means there is no such recording, which has its own message. For a path whose file
// is gone, the caller chooses the message number.
void TPlaybackPanel::ShowDetails(const QString& title, const QString& path, int missingMessage) {
    if (path.isEmpty()) {
        ShowUserMessage(UserMessage::Error(189));
        return;
    }
    if (!QFileInfo::exists(path)) {
        ShowUserMessage(UserMessage::Error(missingMessage, {path}));
        return;
    }
    if (showFileDetails)
        showFileDetails(title, path);
}

void TPlaybackPanel::InstantRecordedFileDetailsMenuClick() {
    ShowDetails(QStringLiteral("Instant Recorded File Details"), control_->Sources().InstantClip(), 93);
}

// 28 is also the number PlayPath uses for a file that is not there.
void TPlaybackPanel::OpenedFileDetailsMenuClick() {
    ShowDetails(QStringLiteral("Opened File Details"), control_->OpenedFilePath(), 28);
}

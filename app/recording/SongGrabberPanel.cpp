/*
 * Shows the state of the Song Grabber and of the instant recording on three buttons and passes
 * presses on to the control. The constructor only builds the widgets; Attach must follow, as it
 * supplies the two pointers that UpdateButtons dereferences. From then on the panel changes no
 * state itself: a press goes to the control, whose stateChanged signal leads back to
 * UpdateButtons.
 */
#include "SongGrabberPanel.h"

#include "InstantRecordControl.h"
#include "KelvraButton.h"
#include "SongGrabberControl.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace KelvraSkin;

TSongGrabberPanel::TSongGrabberPanel(QWidget* parent)
    : SkinPanel(QStringLiteral("Song Grabber"), "SongGrabberPanel", parent) {
    auto* hint = MakeCaption(this, QStringLiteral("Keeps the last minutes of what you hear, ready to save."));
    hint->setWordWrap(true);
    body->addWidget(hint);
    SongGrabberEnableButton =
        MakeToggleButton(this, QStringLiteral("Disab&led"), "SongGrabberEnableButton", Glyph::Cross);
    SongGrabberEnableButton->setToolTip(QStringLiteral("Enable/Disable Song Grabber"));
    SGrabberRecStartButton = MakeButton(this, QStringLiteral("Kee&p"), "SGrabberRecStartButton", Glyph::Keep);
    SGrabberRecStartButton->setToolTip(
        QStringLiteral("Keep the audio which is already recorded and continue recording"));
    SGRecStopButton = MakeButton(this, QStringLiteral("S&top"), "SGRecStopButton", Glyph::Stop);
    SGRecStopButton->setToolTip(QStringLiteral("Stop recording"));
    for (TKelvraButton* button : {SongGrabberEnableButton, SGrabberRecStartButton, SGRecStopButton})
        body->addWidget(button);
    body->addStretch(1);
}

// Meant to be called once: a second call with the same objects would double the connections, and
// one press would then toggle the switch twice. Both objects must outlive the panel's use of them,
// since only plain pointers are kept.
void TSongGrabberPanel::Attach(SongGrabberControl& control, InstantRecordControl& instant) {
    control_ = &control;
    instant_ = &instant;
    connect(SongGrabberEnableButton, &TKelvraButton::OnClick, &control,
            &SongGrabberControl::SongGrabberEnableButtonClick);
    connect(SGrabberRecStartButton, &TKelvraButton::OnClick, &control,
            &SongGrabberControl::SGrabberRecStartButtonClick);
    connect(SGRecStopButton, &TKelvraButton::OnClick, &control, &SongGrabberControl::SGRecStopButtonClick);
    connect(&control, &SongGrabberControl::stateChanged, this, &TSongGrabberPanel::UpdateButtons);
    connect(&instant, &InstantRecordControl::stateChanged, this, &TSongGrabberPanel::UpdateButtons);
    // While a kept recording runs, Keep blinks instead of the instant panel's label.
    connect(&instant, &InstantRecordControl::blinkStep, this, [this] {
        // An ordinary instant recording blinks too, so Running() limits this to times when a
        // grabber session exists.
        if (control_->Running())
            SGrabberRecStartButton->setOnState(!SGrabberRecStartButton->onState());
    });
    // The signals report only later changes, so the first state has to be fetched here.
    UpdateButtons();
}

void TSongGrabberPanel::UpdateButtons() {
    const bool enabled = control_->Enabled();
    // The control's flag decides, not the button's own check state, so a press whose dialog was
    // cancelled ends up unchecked again.
    SongGrabberEnableButton->setChecked(enabled);
    setButtonGlyph(*SongGrabberEnableButton, enabled ? Glyph::Check : Glyph::Cross);
    SongGrabberEnableButton->setCaption(enabled ? QStringLiteral("Enab&led") : QStringLiteral("Disab&led"));
    const bool recording = instant_->InProgress();
    SongGrabberEnableButton->setEnabled(!recording);
    // Keep and Stop exclude each other through `recording`. With a session running, Keep is
    // available until the instant recording begins, then Stop is.
    SGrabberRecStartButton->setEnabled(control_->IsSongGrabberEnabledAndRecording() && !recording);
    SGRecStopButton->setEnabled(recording && control_->Running());
    // The blinking may end while the button is lit, so it is put out here.
    if (!recording)
        SGrabberRecStartButton->setOnState(false);
}

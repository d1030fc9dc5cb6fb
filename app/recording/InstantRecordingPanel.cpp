/*
 * Builds the recording panel's widgets and ties them to an InstantRecordControl. Button clicks go
 * straight to the control, and its signals come back to update the time, meters, label and button
 * states. The panel keeps no recording state of its own: it asks the control and two replaceable
 * callbacks about the Song Grabber whenever the buttons are refreshed. Construction comes first;
 * the mixer's widgets and the control are added by later calls.
 */
#include "InstantRecordingPanel.h"

#include "InstantRecordControl.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace KelvraSkin;

TInstantRecordingPanel::TInstantRecordingPanel(QWidget* parent)
    : SkinPanel(QStringLiteral("Instant Recording"), "InstantRecordingPanel", parent) {
    InstantRecStartButton =
        MakeButton(this, QStringLiteral("&Record .."), "InstantRecStartButton", Glyph::Record);
    InstantRecStartButton->setAccessibleName(QStringLiteral("Record .."));
    InstantRecStopButton = MakeButton(this, QStringLiteral("S&top"), "InstantRecStopButton", Glyph::Stop);
    InstantRecStopButton->setAccessibleName(QStringLiteral("Stop"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InstantRecStartButton);
    buttons->addWidget(InstantRecStopButton);
    body->addLayout(buttons);

    // The mask has the same three, two and two digit groups that FormatElapsed produces.
    InstantRecMaskEdit = MakeTimeDisplay(this, "InstantRecMaskEdit", QStringLiteral("000:00:00;0"));
    InstantRecMaskEdit->setAccessibleName(QStringLiteral("Elapsed recording time"));
    InstantRecordingLabel = new QLabel(QStringLiteral("Recording Progress"), this);
    InstantRecordingLabel->setObjectName(QStringLiteral("InstantRecordingLabel"));
    InstantRecordingLabel->setAccessibleName(QStringLiteral("Recording Progress"));
    // palette() and font() give values to work on, so each changed copy has to be set back on the
    // label.
    QPalette red = InstantRecordingLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x52, 0x52));
    InstantRecordingLabel->setPalette(red);
    QFont bold = InstantRecordingLabel->font();
    bold.setBold(true);
    InstantRecordingLabel->setFont(bold);
    // Kept in the layout while hidden, so the panel does not jump when a recording starts.
    QSizePolicy keepSpace = InstantRecordingLabel->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    InstantRecordingLabel->setSizePolicy(keepSpace);
    InstantRecordingLabel->hide();
    auto* progress = new QHBoxLayout;
    progress->addWidget(InstantRecMaskEdit);
    progress->addWidget(InstantRecordingLabel, 1);
    body->addLayout(progress);

    LeftInstantRecLevel = MakeLevelMeter(this, "LeftInstantRecLevel");
    RightInstantRecLevel = MakeLevelMeter(this, "RightInstantRecLevel");
    // Kept as a member because PlaceMixerControls later adds the volume slider to this row.
    levels_ = new QHBoxLayout;
    levels_->addWidget(MeterPair(this, LeftInstantRecLevel, RightInstantRecLevel), 1);
    body->addLayout(levels_);
}

// Widgets are appended to the existing layouts, so the record-source row always lands above the
// help button. Null ones are skipped.
void TInstantRecordingPanel::PlaceMixerControls(QWidget* volumeSlider, QWidget* recordSourceRow,
                                                QWidget* helpButton) {
    if (volumeSlider)
        levels_->addWidget(volumeSlider);
    if (recordSourceRow)
        body->addWidget(recordSourceRow);
    if (helpButton)
        body->addWidget(helpButton, 0, Qt::AlignLeft);
}

// Call this once per control: a second call would connect the signals again, and one click would
// then start or stop twice. The pointer is not owned, so the control must exist whenever the
// buttons are updated.
void TInstantRecordingPanel::Attach(InstantRecordControl& control) {
    control_ = &control;
    connect(InstantRecStartButton, &TKelvraButton::OnClick, &control,
            &InstantRecordControl::InstantRecStartButtonClick);
    connect(InstantRecStopButton, &TKelvraButton::OnClick, &control,
            &InstantRecordControl::InstantRecStopButtonClick);
    // The signal's flag is dropped; the update reads InProgress() afresh.
    connect(&control, &InstantRecordControl::stateChanged, this, [this] { UpdateRecordingButtons(); });
    connect(&control, &InstantRecordControl::levelsChanged, this, &TInstantRecordingPanel::ShowLevels);
    connect(&control, &InstantRecordControl::elapsedChanged, InstantRecMaskEdit, &QLineEdit::setText);
    connect(&control, &InstantRecordControl::progressLabelVisible, InstantRecordingLabel,
            &QWidget::setVisible);
    connect(&control, &InstantRecordControl::blinkStep, this, [this] {
        // While the Song Grabber runs, the blink step is not for this label, so it keeps its
        // present state.
        if (!songGrabberRunning())
            InstantRecordingLabel->setVisible(!InstantRecordingLabel->isVisible());
    });
    // Signals report later changes only, so the present state has to be applied here.
    UpdateRecordingButtons();
}

void TInstantRecordingPanel::ShowLevels(int left, int right) {
    LeftInstantRecLevel->setProgress(left);
    RightInstantRecLevel->setProgress(right);
}

// Before Attach this counts as not recording. During a recording Record is disabled, and Stop is
// enabled unless the Song Grabber runs, in which case Stop is left as it was. When idle, Stop is
// disabled and Record is available only while the Keep button is not.
void TInstantRecordingPanel::UpdateRecordingButtons() {
    const bool recording = control_ && control_->InProgress();
    if (recording) {
        InstantRecStartButton->setEnabled(false);
        if (!songGrabberRunning())
            InstantRecStopButton->setEnabled(true);
    } else {
        InstantRecStopButton->setEnabled(false);
        InstantRecStartButton->setEnabled(!keepButtonEnabled());
    }
}

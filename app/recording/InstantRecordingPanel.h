#pragma once

// The main window's "Instant Recording" panel: Record and Stop, the blinking progress label, the
// elapsed time and the two input level meters. The mixer's widgets (recording volume, record
// source, help on record sources) are placed into it by the frame. The panel shows what its
// InstantRecordControl reports and hands the button presses to it.

#include "SkinWidgets.h"

#include <functional>

class InstantRecordControl;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class TKelvraButton;
class TKelvraProgress;

class TInstantRecordingPanel : public SkinPanel {
  public:
    explicit TInstantRecordingPanel(QWidget* parent);

    // Follows the control from now on.
    void Attach(InstantRecordControl& control);
    // The mixer's widgets: the recording volume beside the meters, the record-source row and the
    // help button below them. Any of them may be null.
    void PlaceMixerControls(QWidget* volumeSlider, QWidget* recordSourceRow, QWidget* helpButton);
    // Enables Record and Stop for the present state.
    void UpdateRecordingButtons();

    // Whether the Song Grabber's Keep button is enabled and whether the Song Grabber runs; both
    // false until the Song Grabber is wired.
    std::function<bool()> keepButtonEnabled = [] { return false; };
    std::function<bool()> songGrabberRunning = [] { return false; };

    TKelvraButton* InstantRecStartButton;
    TKelvraButton* InstantRecStopButton;
    QLabel* InstantRecordingLabel;
    QLineEdit* InstantRecMaskEdit;
    TKelvraProgress* LeftInstantRecLevel;
    TKelvraProgress* RightInstantRecLevel;

  private:
    void ShowLevels(int left, int right);

    InstantRecordControl* control_ = nullptr;
    QHBoxLayout* levels_;
};

#pragma once

// The main window's "Song Grabber" panel: the enable switch, Keep and Stop. It shows what its
// SongGrabberControl and the instant recording report and hands the presses to the control.

#include "SkinWidgets.h"

class InstantRecordControl;
class SongGrabberControl;
class TKelvraButton;

class TSongGrabberPanel : public SkinPanel {
  public:
    explicit TSongGrabberPanel(QWidget* parent);

    void Attach(SongGrabberControl& control, InstantRecordControl& instant);
    // The enable switch's picture and caption for the control's state, and the buttons' states.
    void UpdateButtons();

    TKelvraButton* SongGrabberEnableButton;
    TKelvraButton* SGrabberRecStartButton;
    TKelvraButton* SGRecStopButton;

  private:
    SongGrabberControl* control_ = nullptr;
    InstantRecordControl* instant_ = nullptr;
};

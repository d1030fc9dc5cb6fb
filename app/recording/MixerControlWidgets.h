#pragma once

// The main window's mixer controls: the record-source button, its pop-up menu and label, the help
// button on record sources, the recording and playback volume sliders and the automatic gain
// control button. The panels place these widgets; this class runs their handlers against the
// mixer and keeps them showing the mixer's state.

#include <QObject>
#include <QString>

#include <functional>

class MixerControl;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class RecorderActivity;
class TKelvraButton;
class TKelvraSlider;
class TSimpleKelvraButton;

class TMixerControlWidgets : public QObject {
    Q_OBJECT
  public:
    // The widgets are made as children of `owner` until a panel's layout takes them.
    TMixerControlWidgets(MixerControl& mixer, const RecorderActivity& activity, QWidget* owner);

    TKelvraSlider* InstantRecVolumeSlider;
    TKelvraSlider* PlaybackVolumeSlider;
    TSimpleKelvraButton* RecordSourcePopupButton;
    QLabel* currentRecordSourceLabel;
    TSimpleKelvraButton* HelpOnRecSourceButton;
    TKelvraButton* AutoGainButton;
    QMenu* RecordSourcePopUpMenu;

    // The record-source button with its label, as one row for a panel.
    QWidget* RecordSourceRow(QWidget* parent);

    // Shows the gain state (check or cross picture) without storing it.
    void ShowAutoGainState(bool on);
    bool AutoGainOn() const;
    // The gain control step of the instant recording timer: lowers the input volume to 95 % of
    // the recording slider when a level reaches 96 and the gain control is on.
    void RunAutoGainControl(int leftLevel, int rightLevel);
    // Both sliders follow the mixer's volumes (when the window shows).
    void RefreshSliders();
    // The recording slider's value in volume units (its top is 100).
    int InstantRecVolumeUnits() const;

    // Handlers.
    void RecordSourcePopupButtonMouseDown();
    void RecordSourceMenuItemClick(QAction* item);
    void HelpOnRecSourceButtonClick();
    void InstantRecVolumeSliderScroll();
    void InstantRecVolumeSliderChange();
    void PlaybackVolumeSliderChange();
    void AutoGainButtonClick();

    // Opens the help topic of a help context (the help subsystem fills it in).
    std::function<void(int helpContext)> showHelp;

  signals:
    // The user switched the gain control here (the Preferences dialog's box follows).
    void autoGainChanged(bool on);
    // The user answered the mix-source volume warning; `show` is whether it is shown again.
    void mixSourceWarningChanged(bool show);

  private:
    void ShowRecordSources(const QStringList& names);
    void ShowRecordSource(int index, const QString& name);
    void CheckMenuItem(int index);

    MixerControl& mixer_;
    const RecorderActivity& activity_;
};

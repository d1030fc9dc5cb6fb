#pragma once

// The sound card's mixer as the program uses it (through libQuenmix.so): the chosen input and
// output device, the record sources of the input device and the one in use, the volumes in
// slider units, and the mixer's change notifications. No widgets: the main window's mixer
// controls, the schedule entry dialog and the scheduler all work through this object.

#include <Quenmix.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Slider units: a volume slider runs from 0 to this, the top meaning full volume.
inline constexpr int kVolumeSliderMaximum = 100;

// Rounding of the volume conversions: to the nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);
// Mixer value (0..maximum; a maximum of 0 counts as 65535) to slider units, and back.
int VolumeToUnits(uint32_t value, uint32_t maximum);
uint32_t UnitsToVolume(int units);

// Message number of a libQuenmix.so result code; 0 when the code has no message.
int QuenmixResultToMessage(int32_t code);

// The index of the mix source ("Stereo Mix", "What U Hear", ...) among `names`, else of a
// fall-back name ("All", "Wave", ...), else 0; -1 when there are no sources.
int FindMixSourceIndexIn(const QStringList& names);

class MixerControl : public QObject, public quenmix::MixerCallbackTarget {
    Q_OBJECT
  public:
    explicit MixerControl(QObject* parent = nullptr);
    ~MixerControl() override;

    // Opens the mixer on the input and output device (-1: the server's default), falling back to
    // the first device that opens; selects the record source in use. The result is MixerReady.
    bool InitializeMixer(int32_t inputDevice, int32_t outputDevice);
    bool MixerReady() const { return mixerReady_; }

    // Reads the record sources of the selected input device; message 63 when it has none.
    bool FillRecordSourceList();
    const QStringList& RecordSourceNames() const { return recordSourceNames_; }
    int FindMixSourceIndex() const { return FindMixSourceIndexIn(recordSourceNames_); }
    // The last source the mixer reports as selected (0 when none).
    int GetSelectedSourceIndex() const;
    int CurrentSourceIndex() const { return currentSourceIndex_; }
    int LastSelectedSourceIndex() const { return lastSelectedSourceIndex_; }
    int LastSelectedDeviceIndex() const { return lastSelectedDeviceIndex_; }
    int32_t InputDeviceIndex() const { return inputDeviceIndex_; }
    int32_t OutputDeviceIndex() const { return outputDeviceIndex_; }

    int32_t SelectInputDeviceIndex(int32_t device);
    // Makes source `index` the record source; 0 or the mixer's code. Tells the controls either way.
    int32_t SelectRecordSource(int index);
    // The input device changed (Preferences): select it (or the first that opens), then its
    // microphone source. False when no input device opens.
    bool ChangeInputDevice(int32_t device);
    bool ChangeOutputDevice(int32_t device);

    int InputVolumeUnits() const;
    int OutputVolumeUnits() const;
    void SetInputVolumeUnits(int units);
    void SetOutputVolumeUnits(int units);
    // The slider positions (0 at the top = full volume) that show the mixer's volumes now; none
    // when the volume cannot be read.
    std::optional<int> InputSliderPosition() const;
    std::optional<int> OutputSliderPosition() const;
    // The sliders follow the mixer's volumes; the recording volume is set to what its slider shows.
    void RefreshInputVolumeSlider();
    void RefreshOutputVolumeSlider();

    // Automatic gain control step: when a level reaches 96 of 100, lower the input volume to 95 %
    // of what the recording slider shows (never raises it). True when it lowered the volume.
    bool AutoGainStep(int leftLevel, int rightLevel, int sliderUnits);

    // The watcher's notifications are delivered here on the main thread.
    void HandleMixerNotification(int32_t message, int32_t argument);

    // Whether any recording runs (instant, scheduled or Song Grabber), for undoing outside source
    // changes; and how the user is told about it (message 214).
    std::function<bool()> anyRecording;
    std::function<void(int message)> tellRecordingSourceLocked;

  signals:
    // A notification arrived (before it is handled).
    void notified(int message, int argument);
    // The record source list was rebuilt.
    void recordSourcesChanged(const QStringList& names);
    // The source the controls show (name may be empty when it cannot be read) and check.
    void recordSourceShown(int index, const QString& name);
    // The volume sliders should show these positions.
    void inputSliderPositionChanged(int position);
    void outputSliderPositionChanged(int position);

  private:
    void postMixerNotification(int32_t message, int32_t argument) override;
    bool SelectFirstWorkingInputDevice(int32_t preferred);
    bool SelectFirstWorkingOutputDevice(int32_t preferred, int32_t& lastError);
    void SelectFirstSelectedSource();
    QString SourceName(int index) const;

    QStringList recordSourceNames_;
    int currentSourceIndex_ = 0;
    int lastSelectedSourceIndex_ = -1;
    int32_t lastSelectedDeviceIndex_ = -1;
    int32_t inputDeviceIndex_ = -1;
    int32_t outputDeviceIndex_ = -1;
    bool mixerReady_ = false;
};

// The class of the running system as the recorder's rules know it. Class 7 turned off record
// sources on one family of systems; every Linux desktop offers record sources, so this is never 7.
inline int OsVersionClass() {
    return 0;
}

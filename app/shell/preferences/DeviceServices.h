#pragma once

// The recording and playback devices the user chose: the device lists of the sound server (from
// libSutrel.so), the chosen and applied device of each kind, and their storage in the settings
// ("Mixer Settings Section"). The Preferences dialog shows and changes them; the recording parts
// ask them for device lists, names and the capture device to open. No widgets, so the scheduler
// can use it without a window.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// One entry of a device list: the device's number (-1: the server's default device) and name.
struct TDeviceEntry {
    int32_t index = -1;
    QString name;
};
using TInputDeviceStruct = TDeviceEntry;
using TOutputDeviceStruct = TDeviceEntry;

inline const QString kDefaultRecordingDeviceName = QStringLiteral("Default Recording Device");
inline const QString kDefaultPlaybackDeviceName = QStringLiteral("Default Playback Device");
inline const QString kUnknownDeviceName = QStringLiteral("Unknown Device");

// Message number of a libSutrel.so result code.
int SutrelResultToMessage(int32_t code);

class DeviceServices : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Recording devices in the server's order, then the default entry; likewise for playback.
    const std::vector<TInputDeviceStruct>& InputDevices() const { return inputDevices_; }
    const std::vector<TOutputDeviceStruct>& OutputDevices() const { return outputDevices_; }

    // Builds both lists and selects the chosen devices in the device library; shows message 26
    // or 25 when a kind has no device and the library's message on a refused selection.
    bool BuildDeviceLists();
    void ReleaseDeviceLists();
    // Reads the stored devices: they become the chosen and the applied ones. 0, or the result
    // code of a failed index read (the playback one when both fail).
    int ReadDeviceSettings();
    // Stores the chosen devices with the given names; stops at the first failure.
    int WriteDeviceSettings(const QString& inputName, const QString& outputName);
    // Re-reads the stored devices, rebuilds the lists and applies the stored choice.
    bool ReloadDeviceSettings();
    // Devices came or went: rebuilds the lists when the server's devices differ from them, keeping
    // the chosen device numbers. Quiet: nothing is selected in the device library.
    void RefreshDeviceLists();
    // The lists at start-up with the stored choice.
    bool FillDevicesAtStart();
    // Makes the entries at these list positions the chosen devices: selects them in the device
    // library, re-initialises the mixer when a device changed, optionally rebuilds the lists,
    // and stores the choice. A position outside its list keeps that kind's choice.
    void ApplyDeviceSelection(int inputPosition, int outputPosition, bool rebuild);

    int32_t SelectedInputIndex() const { return selectedInput_; }
    int32_t SelectedOutputIndex() const { return selectedOutput_; }
    // List position of the chosen device (first entry with its index), else of the default entry.
    int SelectedInputPosition() const;
    int SelectedOutputPosition() const;

    // The chosen device, the server's preferred one for the default entry (-1 when it cannot be
    // asked; the library's message is shown).
    int32_t PreferredInputDeviceIndex() const;
    int32_t PreferredOutputDeviceIndex() const;
    // The device number of the recording list's entry at `position`; -1 outside the list.
    int32_t DeviceIndexOfEntry(int position) const;
    // The capture device the engine opens for a recording device number (-1: the default entry).
    int32_t WaveInDeviceId(int32_t deviceIndex) const;
    // The name of recording device `deviceIndex` in the list; empty when it is not listed.
    QString InputDeviceName(int32_t deviceIndex) const;
    QString OutputDeviceName(int32_t deviceIndex) const;

    // Re-initialises the mixer for new devices; its result is the mixer's ready state.
    std::function<bool(int32_t inputDevice, int32_t outputDevice)> reinitializeMixer;

  signals:
    // The lists were rebuilt (the dialog refills its drop-down lists).
    void listsChanged();
    // The chosen devices changed and were applied.
    void devicesApplied(int32_t inputDevice, int32_t outputDevice);

  private:
    int32_t selectedInput_ = -1;
    int32_t selectedOutput_ = -1;
    int32_t appliedInput_ = -1;
    int32_t appliedOutput_ = -1;
    QString storedInputName_;
    QString storedOutputName_;
    std::vector<TInputDeviceStruct> inputDevices_;
    std::vector<TOutputDeviceStruct> outputDevices_;
};

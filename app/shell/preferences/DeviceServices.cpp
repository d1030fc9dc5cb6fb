/*
 * Keeps the lists of audio input and output devices, the user's choice in each and its copy in the
 * settings. An entry's number is the library's device index, with -1 for the default entry. The
 * selected pair is what was chosen, the applied pair what was last taken as in effect;
 * ApplyDeviceSelection() calls the library where they differ. At start FillDevicesAtStart() reads
 * the settings, builds the lists and runs the stored choice through the same method, which also
 * writes it back.
 */
#include "DeviceServices.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "SettingsStore.h"

#include <Sutrel.h>

#include <algorithm>
#include <array>
#include <new>

namespace {

void ShowErrorWithCode(int message) {
    ShowResourceMessage(message, {}, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

// Device indices run from 0 to count - 1 and the default entry comes last: two devices give the
// indices 0, 1, -1, so a real device's position equals its index. One that cannot be described
// stays listed under the unknown-device name, which keeps positions and indices in step.
template <typename Describe>
bool BuildList(std::vector<TDeviceEntry>& list, int32_t count, Describe describe,
               const QString& defaultName) {
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::array<char, sutrel::kDescriptionBytes> name{};
        list.push_back(
            {i, describe(i, name.data()) == 0 ? QString::fromUtf8(name.data()) : kUnknownDeviceName});
    }
    list.push_back({-1, defaultName});
    return true;
}

// Falls back to the default entry for an index no longer listed: with indices 0, 1, -1, asking for
// 5 gives position 2. Only a list without a default entry, such as an empty one, gives -1.
int PositionOf(const std::vector<TDeviceEntry>& list, int32_t index) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].index == index)
            return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].index == -1)
            return static_cast<int>(i);
    return -1;
}

QString NameOf(const std::vector<TDeviceEntry>& list, int32_t index) {
    for (const TDeviceEntry& entry : list)
        if (entry.index == index)
            return entry.name;
    return {};
}

} // namespace

int SutrelResultToMessage(int32_t code) {
    switch (code) {
    case 100:
        return 7002;
    case 101:
        return 7003;
    case 102:
        return 7004;
    case 103:
    case 115:
    case 116:
        return 7005;
    case 113:
        return 7013;
    case 114:
        return 7014;
    case 117:
        return 7015;
    case 150:
        return 7016;
    case 151:
        return 7019;
    case 152:
        return 7020;
    case 153:
        return 7017;
    case 154:
        return 7021;
    case 155:
        return 7018;
    default:
        // Codes 104 to 110 map in step to 7006 to 7012, so 107 gives 7009; the rest, 111 and 112
        // among them, give 7001.
        return code >= 104 && code <= 110 ? 7006 + (code - 104) : 7001;
    }
}

// Stops at the first failure, after showing a message. The input side goes first, so its failure
// leaves the output list as it was; the applied pair and listsChanged() wait until both sides
// succeed.
bool DeviceServices::BuildDeviceLists() {
    try {
        const int32_t inputs = sutrel::GetNumberOfInputDevices();
        if (inputs < 1) {
            inputDevices_.clear();
            ShowErrorWithCode(26);
            return false;
        }
        BuildList(inputDevices_, inputs, sutrel::GetInputDeviceDescription, kDefaultRecordingDeviceName);
        if (const int32_t result = sutrel::SelectInputDevice(selectedInput_); result != 0) {
            ShowErrorWithCode(SutrelResultToMessage(result));
            return false;
        }
        const int32_t outputs = sutrel::GetNumberOfOutputDevices();
        if (outputs < 1) {
            outputDevices_.clear();
            ShowErrorWithCode(25);
            return false;
        }
        BuildList(outputDevices_, outputs, sutrel::GetOutputDeviceDescription, kDefaultPlaybackDeviceName);
        if (const int32_t result = sutrel::SelectOutputDevice(selectedOutput_); result != 0) {
            ShowErrorWithCode(SutrelResultToMessage(result));
            return false;
        }
    } catch (const std::bad_alloc&) {
        ShowErrorWithCode(12);
        return false;
    }
    appliedInput_ = selectedInput_;
    appliedOutput_ = selectedOutput_;
    emit listsChanged();
    return true;
}

void DeviceServices::RefreshDeviceLists() {
    // Built aside and moved in only when something differs, so listeners hear nothing of an
    // unchanged refresh, and running out of memory leaves the old lists whole. No device is
    // selected here.
    std::vector<TDeviceEntry> inputs;
    std::vector<TDeviceEntry> outputs;
    try {
        BuildList(inputs, std::max(0, sutrel::GetNumberOfInputDevices()), sutrel::GetInputDeviceDescription,
                  kDefaultRecordingDeviceName);
        BuildList(outputs, std::max(0, sutrel::GetNumberOfOutputDevices()),
                  sutrel::GetOutputDeviceDescription, kDefaultPlaybackDeviceName);
    } catch (const std::bad_alloc&) {
        return;
    }
    const auto same = [](const std::vector<TDeviceEntry>& a, const std::vector<TDeviceEntry>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const TDeviceEntry& x, const TDeviceEntry& y) {
                              return x.index == y.index && x.name == y.name;
                          });
    };
    if (same(inputs, inputDevices_) && same(outputs, outputDevices_))
        return;
    inputDevices_ = std::move(inputs);
    outputDevices_ = std::move(outputs);
    emit listsChanged();
}

void DeviceServices::ReleaseDeviceLists() {
    inputDevices_.clear();
    outputDevices_.clear();
}

int DeviceServices::ReadDeviceSettings() {
    using namespace settings;
    int32_t input = -1;
    int32_t output = -1;
    const int inputResult = ReadSettingInteger(kMixerSection, kLastInputDevice, input);
    const int outputResult = ReadSettingInteger(kMixerSection, kLastOutputDevice, output);
    // An index counts only together with its name: if either cannot be read, the index becomes -1.
    if (inputResult != SettingOk)
        input = -1;
    if (outputResult != SettingOk)
        output = -1;
    storedInputName_ = kDefaultRecordingDeviceName;
    storedOutputName_ = kDefaultPlaybackDeviceName;
    if (ReadSettingString(kMixerSection, kLastInputDeviceName, storedInputName_) != SettingOk) {
        storedInputName_ = kDefaultRecordingDeviceName;
        input = -1;
    }
    if (ReadSettingString(kMixerSection, kLastOutputDeviceName, storedOutputName_) != SettingOk) {
        storedOutputName_ = kDefaultPlaybackDeviceName;
        output = -1;
    }
    selectedInput_ = appliedInput_ = input;
    selectedOutput_ = appliedOutput_ = output;
    // A failed name read resets the selection but does not show in the result, and a failure on
    // the output side is reported before one on the input side.
    if (outputResult != SettingOk)
        return outputResult;
    return inputResult;
}

int DeviceServices::WriteDeviceSettings(const QString& inputName, const QString& outputName) {
    using namespace settings;
    // The braces run all four writes, in order, before the loop looks at a result, so one failure
    // does not stop the later writes; the first failure is returned.
    for (const int result : {WriteSettingInteger(kMixerSection, kLastInputDevice, selectedInput_),
                             WriteSettingInteger(kMixerSection, kLastOutputDevice, selectedOutput_),
                             WriteSettingString(kMixerSection, kLastInputDeviceName, inputName),
                             WriteSettingString(kMixerSection, kLastOutputDeviceName, outputName)})
        if (result != SettingOk)
            return result;
    return SettingOk;
}

bool DeviceServices::FillDevicesAtStart() {
    ReadDeviceSettings();
    const int32_t input = selectedInput_;
    const int32_t output = selectedOutput_;
    // A stored device that is gone is not selected in the library: the lists are built with the
    // default entries and the stored choice is applied (or falls back) below.
    selectedInput_ = selectedOutput_ = -1;
    if (!BuildDeviceLists())
        return false;
    // The stored devices count as applied: only a choice that differs from them (a device that
    // is gone falls back to the default entry) is applied again and re-initialises the mixer.
    selectedInput_ = appliedInput_ = input;
    selectedOutput_ = appliedOutput_ = output;
    // A device that is gone shows the effect: stored 3 with two devices listed finds the default
    // entry, -1 differs from the applied 3, and the default is selected and saved.
    ApplyDeviceSelection(SelectedInputPosition(), SelectedOutputPosition(), false);
    return true;
}

bool DeviceServices::ReloadDeviceSettings() {
    return FillDevicesAtStart();
}

int DeviceServices::SelectedInputPosition() const {
    return PositionOf(inputDevices_, selectedInput_);
}

int DeviceServices::SelectedOutputPosition() const {
    return PositionOf(outputDevices_, selectedOutput_);
}

void DeviceServices::ApplyDeviceSelection(int inputPosition, int outputPosition, bool rebuild) {
    const bool inputListed = inputPosition >= 0 && inputPosition < int(inputDevices_.size());
    const bool outputListed = outputPosition >= 0 && outputPosition < int(outputDevices_.size());
    // The names are copied now because a rebuild clears the lists before the settings are written
    // at the end.
    const QString inputName = inputListed ? inputDevices_[inputPosition].name : kDefaultRecordingDeviceName;
    const QString outputName =
        outputListed ? outputDevices_[outputPosition].name : kDefaultPlaybackDeviceName;
    selectedInput_ = inputListed ? inputDevices_[inputPosition].index : -1;
    selectedOutput_ = outputListed ? outputDevices_[outputPosition].index : -1;

    bool changed = false;
    if (selectedInput_ != appliedInput_) {
        // On failure the applied value is left alone, so the device still counts as not applied.
        if (const int32_t result = sutrel::SelectInputDevice(selectedInput_); result != 0)
            ShowErrorWithCode(SutrelResultToMessage(result));
        else {
            appliedInput_ = selectedInput_;
            changed = true;
        }
    }
    if (selectedOutput_ != appliedOutput_) {
        if (const int32_t result = sutrel::SelectOutputDevice(selectedOutput_); result != 0)
            ShowErrorWithCode(SutrelResultToMessage(result));
        else {
            appliedOutput_ = selectedOutput_;
            changed = true;
        }
    }
    // Runs once even when both devices changed, and the mixer is set up before devicesApplied()
    // goes out. The callback may be unset.
    if (changed) {
        if (reinitializeMixer)
            reinitializeMixer(selectedInput_, selectedOutput_);
        emit devicesApplied(selectedInput_, selectedOutput_);
    }
    if (rebuild) {
        ReleaseDeviceLists();
        BuildDeviceLists();
    }
    WriteDeviceSettings(inputName, outputName);
}

// An explicit choice wins; only the default entry asks the library. The result can still be -1,
// after a message, when the library call fails.
int32_t DeviceServices::PreferredInputDeviceIndex() const {
    if (selectedInput_ != -1)
        return selectedInput_;
    int32_t device = -1;
    if (const int32_t result = sutrel::GetPreferredInputDeviceIndex(&device); result != 0) {
        ShowErrorWithCode(SutrelResultToMessage(result));
        return -1;
    }
    return device;
}

int32_t DeviceServices::PreferredOutputDeviceIndex() const {
    if (selectedOutput_ != -1)
        return selectedOutput_;
    int32_t device = -1;
    if (const int32_t result = sutrel::GetPreferredOutputDeviceIndex(&device); result != 0) {
        ShowErrorWithCode(SutrelResultToMessage(result));
        return -1;
    }
    return device;
}

// The position is one in the input list. With two devices, position 1 gives index 1, while
// position 2 is the default entry and goes on to PreferredInputDeviceIndex(), which returns the
// selected device if one is chosen.
int32_t DeviceServices::DeviceIndexOfEntry(int position) const {
    if (position < 0 || position >= int(inputDevices_.size()))
        return -1;
    const int32_t index = inputDevices_[position].index;
    return index == -1 ? PreferredInputDeviceIndex() : index;
}

int32_t DeviceServices::WaveInDeviceId(int32_t deviceIndex) const {
    return deviceIndex == -1 ? PreferredInputDeviceIndex() : deviceIndex;
}

// -1 finds the default entry's name; an index not in the list gives an empty string.
QString DeviceServices::InputDeviceName(int32_t deviceIndex) const {
    return NameOf(inputDevices_, deviceIndex);
}

QString DeviceServices::OutputDeviceName(int32_t deviceIndex) const {
    return NameOf(outputDevices_, deviceIndex);
}

/*
 * Connects the quenmix mixer library with the program's volume sliders and its list of recording
 * sources. Initialising selects working devices, lists the input's sources and selects one; later
 * changes arrive on the library's watcher thread, are queued for the main thread and refresh the
 * sliders there. Volumes are converted to slider units, and slider positions run the other way: a
 * position is the slider maximum minus the units. The last selected source index tells the
 * program's own selections from changes made outside.
 */
#include "MixerControl.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"

#include <QDebug>

#include <array>
#include <cmath>
#include <new>

namespace {

constexpr uint32_t kDefaultMaximum = quenmix::kVolumeMaximum;

// A message number of 0 shows nothing, which is what QuenmixResultToMessage gives for success.
void ShowErrorWithCode(int message) {
    if (message != 0)
        ShowResourceMessage(message, {}, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

// The maximum becomes a divisor in VolumeToUnits, so a failed read or a zero maximum is replaced
// by the default.
uint32_t UsableMaximum(int32_t result, uint32_t maximum) {
    return result != 0 || maximum == 0 ? kDefaultMaximum : maximum;
}

// The louder channel of a two-channel read, else the one-channel value; 0 when both fail.
template <typename Read> uint32_t LouderChannel(Read read) {
    std::array<uint32_t, 2> values{};
    if (read(2, values.data()) == 0)
        return std::max(values[0], values[1]);
    // The buffer is reused, but only its first value counts after a one-channel read.
    if (read(1, values.data()) == 0)
        return values[0];
    return 0;
}

const QStringList& PrimaryMixNames() {
    static const QStringList names = {
        QStringLiteral("Stereo Mixer"),    QStringLiteral("Stereo Mix"),   QStringLiteral("What U Hear"),
        QStringLiteral("\"What U Hear\""), QStringLiteral("Mixed Output"), QStringLiteral("Mixed Out"),
        QStringLiteral("Stereo Output"),   QStringLiteral("Stereo Out"),   QStringLiteral("Digital Mixer"),
        QStringLiteral("Digital Mix"),     QStringLiteral("Post-Mix"),     QStringLiteral("Post Mix"),
        QStringLiteral("Loop back"),       QStringLiteral("Wave out Mix"), QStringLiteral("Sum"),
        QStringLiteral("Record Master"),   QStringLiteral("Stereo Sound"), QStringLiteral("Out Mix"),
        QStringLiteral("Mix-Record")};
    return names;
}

const QStringList& FallBackMixNames() {
    static const QStringList names = {QStringLiteral("All"), QStringLiteral("Wave"), QStringLiteral("Output"),
                                      QStringLiteral("Mixer")};
    return names;
}

// Walks the sources, not the wanted names, so the first match in device order wins and the order
// of the wanted list has no effect. Whole names are compared: "Wave 2" does not match "Wave".
int FirstNamed(const QStringList& sources, const QStringList& wanted) {
    for (int i = 0; i < sources.size(); ++i)
        if (wanted.contains(sources[i], Qt::CaseInsensitive))
            return i;
    return -1;
}

} // namespace

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double value) {
    // nearbyint rounds in the current rounding mode, which is to nearest with ties to even.
    return static_cast<int64_t>(std::nearbyint(value));
}

int VolumeToUnits(uint32_t value, uint32_t maximum) {
    const uint32_t usable = maximum == 0 ? kDefaultMaximum : maximum;
    // Multiplying as double avoids the overflow a 32-bit product could have; a value equal to the
    // maximum gives exactly kVolumeSliderMaximum.
    return static_cast<int>(RoundHalfEven(double(value) * kVolumeSliderMaximum / usable));
}

// Scales to the default maximum, not to one reported by the device. Units must not be negative, as
// the unsigned cast would turn them into a huge volume.
uint32_t UnitsToVolume(int units) {
    return static_cast<uint32_t>(RoundHalfEven(double(units) / kVolumeSliderMaximum * kDefaultMaximum));
}

int QuenmixResultToMessage(int32_t code) {
    if (code == 0 || code == quenmix::kQuenmixWatcherNotStarted)
        return 0;
    // 101 gives 255 and 116 gives 270. 271 is the message for unknown codes, so 117 and 118 have
    // to skip over it.
    if (code >= 101 && code <= 116)
        return 255 + (code - 101);
    if (code == 117)
        return 272;
    if (code == 118)
        return 273;
    return 271;
}

// A primary name beats a fallback name that comes earlier: "Wave", "Microphone", "Stereo Mix"
// gives 2. Without a match the first source is taken, so -1 means an empty list only.
int FindMixSourceIndexIn(const QStringList& names) {
    if (names.isEmpty())
        return -1;
    if (const int primary = FirstNamed(names, PrimaryMixNames()); primary >= 0)
        return primary;
    if (const int fallBack = FirstNamed(names, FallBackMixNames()); fallBack >= 0)
        return fallBack;
    return 0;
}

MixerControl::MixerControl(QObject* parent) : QObject(parent) {}

namespace {
// The object the mixer library posts to; one per process, the latest to initialise the mixer.
MixerControl* gNotified = nullptr;
} // namespace

MixerControl::~MixerControl() {
    // After this the watcher never calls this object again.
    if (gNotified == this) {
        // Only the object registered last clears the callback; an older one destroyed later must
        // not cut off its successor.
        quenmix::SetVMMixCallbackWindow(nullptr);
        gNotified = nullptr;
    }
}

// Passing this object as the context also drops a queued call if the object is destroyed before it
// runs.
void MixerControl::postMixerNotification(int32_t message, int32_t argument) {
    // Watcher thread: only queue the notification for the main thread.
    QMetaObject::invokeMethod(
        this, [this, message, argument] { HandleMixerNotification(message, argument); },
        Qt::QueuedConnection);
}

// Only the output side decides the result: without a usable input the mixer can still become
// ready, with an empty source list.
bool MixerControl::InitializeMixer(int32_t inputDevice, int32_t outputDevice) {
    inputDeviceIndex_ = inputDevice;
    outputDeviceIndex_ = outputDevice;
    recordSourceNames_.clear();
    mixerReady_ = false;
    // The target is set before the thread is created, so the watcher has somewhere to post from
    // its start.
    quenmix::SetVMMixCallbackWindow(this);
    gNotified = this;
    quenmix::CreateVMMixCallbackThread();

    const int32_t inputs = quenmix::GetNumberOfInputDevices();
    if (inputs == 0)
        ShowErrorWithCode(26);
    else if (SelectFirstWorkingInputDevice(inputDevice) && FillRecordSourceList())
        SelectFirstSelectedSource();

    if (quenmix::GetNumberOfOutputDevices() == 0) {
        ShowErrorWithCode(25);
        return false;
    }
    int32_t lastError = 0;
    if (!SelectFirstWorkingOutputDevice(outputDevice, lastError)) {
        ShowErrorWithCode(QuenmixResultToMessage(lastError));
        return false;
    }
    emit outputSliderPositionChanged(std::abs(kVolumeSliderMaximum - OutputVolumeUnits()));
    mixerReady_ = true;
    return true;
}

// Tries the preferred device first, then all devices from index 0, so success may mean another
// device than the one asked for.
bool MixerControl::SelectFirstWorkingInputDevice(int32_t preferred) {
    if (SelectInputDeviceIndex(preferred) == 0)
        return true;
    const int32_t count = quenmix::GetNumberOfInputDevices();
    for (int32_t device = 0; device < count; ++device)
        if (SelectInputDeviceIndex(device) == 0)
            return true;
    return false;
}

// lastError keeps the result of the latest attempt: if the preferred device fails with 105 and the
// only other attempt, device 0, with 101, the caller reports 101. With no devices to try, the
// preferred device's error stays.
bool MixerControl::SelectFirstWorkingOutputDevice(int32_t preferred, int32_t& lastError) {
    lastError = quenmix::SelectOutputDevice(preferred);
    if (lastError == 0)
        return true;
    const int32_t count = quenmix::GetNumberOfOutputDevices();
    for (int32_t device = 0; device < count; ++device) {
        lastError = quenmix::SelectOutputDevice(device);
        if (lastError == 0)
            return true;
    }
    return false;
}

// Adopts the first source the library reports as selected, or source 0 if there is none. If
// selecting it fails, source 0 is tried once and that result is not checked.
void MixerControl::SelectFirstSelectedSource() {
    currentSourceIndex_ = 0;
    for (int i = 0; i < recordSourceNames_.size(); ++i) {
        if (quenmix::IsCurrentInputSourceSelected(i)) {
            currentSourceIndex_ = i;
            break;
        }
    }
    if (SelectRecordSource(currentSourceIndex_) != 0) {
        currentSourceIndex_ = 0;
        SelectRecordSource(0);
    }
}

bool MixerControl::FillRecordSourceList() {
    try {
        recordSourceNames_.clear();
        int32_t count = 0;
        quenmix::GetNumberOfInputSources(&count);
        if (count <= 0) {
            ShowErrorWithCode(63);
            // Listeners are told on this failure too, so that they do not keep showing the former
            // device's sources.
            emit recordSourcesChanged(recordSourceNames_);
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            // A fresh zeroed buffer for each source keeps an earlier, longer name from showing
            // through.
            std::array<char, quenmix::kSourceNameBytes> name{};
            if (const int32_t result = quenmix::GetInputSourceDescription(i, name.data()); result != 0) {
                ShowErrorWithCode(QuenmixResultToMessage(result));
                emit recordSourcesChanged(recordSourceNames_);
                return false;
            }
            recordSourceNames_ << QString::fromUtf8(name.data());
        }
    } catch (const std::bad_alloc&) {
        ShowErrorWithCode(125);
        return false;
    }
    emit recordSourcesChanged(recordSourceNames_);
    return true;
}

// The last selected source wins here, while SelectFirstSelectedSource takes the first: with 1 and
// 3 selected, this gives 3. Without a selected source it gives 0.
int MixerControl::GetSelectedSourceIndex() const {
    int32_t count = 0;
    quenmix::GetNumberOfInputSources(&count);
    int selected = 0;
    for (int32_t i = 0; i < count; ++i)
        if (quenmix::IsCurrentInputSourceSelected(i))
            selected = i;
    return selected;
}

int32_t MixerControl::SelectInputDeviceIndex(int32_t device) {
    const int32_t result = quenmix::SelectInputDevice(device);
    if (result == 0)
        lastSelectedDeviceIndex_ = device;
    return result;
}

// A null string means the name could not be read, which SelectRecordSource tells apart from an
// empty name.
QString MixerControl::SourceName(int index) const {
    std::array<char, quenmix::kServerSourceNameBytes> name{};
    if (quenmix::GetInputSourceDescription(index, name.data()) != 0)
        return {};
    return QString::fromUtf8(name.data());
}

int32_t MixerControl::SelectRecordSource(int index) {
    const int32_t result = quenmix::SelectInputSource(index);
    QString name;
    if (result == 0) {
        // Recorded so that a later notification carrying this same index is taken as the program's
        // own change and ignored.
        lastSelectedSourceIndex_ = index;
        name = SourceName(index);
        if (!name.isNull())
            currentSourceIndex_ = index;
    }
    // Also sent after a failed selection, with the requested index and a null name.
    emit recordSourceShown(index, name);
    RefreshInputVolumeSlider();
    return result;
}

bool MixerControl::ChangeInputDevice(int32_t device) {
    inputDeviceIndex_ = device;
    if (!SelectFirstWorkingInputDevice(device)) {
        emit recordSourceShown(-1, QString());
        return false;
    }
    FillRecordSourceList();
    int32_t microphone = 0;
    quenmix::GetMicrophoneSourceIndex(&microphone);
    // The index stays 0 if the library writes nothing, and a negative answer also becomes source
    // 0.
    currentSourceIndex_ = std::max(0, microphone);
    if (quenmix::SelectInputSource(currentSourceIndex_) != 0) {
        currentSourceIndex_ = 0;
        quenmix::SelectInputSource(0);
    }
    lastSelectedSourceIndex_ = currentSourceIndex_;
    // value() gives an empty name when the list is shorter than the index, as after a failed fill.
    emit recordSourceShown(currentSourceIndex_, recordSourceNames_.value(currentSourceIndex_));
    RefreshInputVolumeSlider();
    return true;
}

// The requested index is kept even if the selection falls back to another device or fails.
bool MixerControl::ChangeOutputDevice(int32_t device) {
    outputDeviceIndex_ = device;
    int32_t lastError = 0;
    const bool selected = SelectFirstWorkingOutputDevice(device, lastError);
    if (selected)
        RefreshOutputVolumeSlider();
    return selected;
}

// Uses the device's own maximum and the louder channel, whereas InputSliderPosition reads one
// channel against the default maximum.
int MixerControl::InputVolumeUnits() const {
    uint32_t maximum = 0;
    const int32_t bounds = quenmix::GetInputVolumeBounds(nullptr, &maximum);
    const uint32_t value = LouderChannel(quenmix::GetCurrentInputVolSetting);
    return VolumeToUnits(value, UsableMaximum(bounds, maximum));
}

int MixerControl::OutputVolumeUnits() const {
    uint32_t maximum = 0;
    const int32_t bounds = quenmix::GetOutputVolumeBounds(nullptr, &maximum);
    // The zeros stand for silence if the read writes nothing.
    std::array<uint32_t, 2> values{};
    quenmix::GetCurrentOutputVolSetting(2, values.data());
    return VolumeToUnits(std::max(values[0], values[1]), UsableMaximum(bounds, maximum));
}

void MixerControl::SetInputVolumeUnits(int units) {
    const uint32_t value = UnitsToVolume(units);
    quenmix::SetCurrentInputVolSetting(1, &value);
}

void MixerControl::SetOutputVolumeUnits(int units) {
    const uint32_t value = UnitsToVolume(units);
    quenmix::SetCurrentOutputVolSetting(1, &value);
}

// Without a value the read failed; a volume of 0 is a real answer and gives kVolumeSliderMaximum.
// The default maximum matches UnitsToVolume, so a position converts back on the same scale.
std::optional<int> MixerControl::InputSliderPosition() const {
    uint32_t value = 0;
    if (quenmix::GetCurrentInputVolSetting(1, &value) != 0)
        return std::nullopt;
    return kVolumeSliderMaximum - VolumeToUnits(value, kDefaultMaximum);
}

std::optional<int> MixerControl::OutputSliderPosition() const {
    uint32_t value = 0;
    if (quenmix::GetCurrentOutputVolSetting(1, &value) != 0)
        return std::nullopt;
    return kVolumeSliderMaximum - VolumeToUnits(value, kDefaultMaximum);
}

void MixerControl::RefreshInputVolumeSlider() {
    // A volume that cannot be read (the device is gone) leaves slider and volume as they are:
    // writing back what a failed read gave would silence the input.
    const std::optional<int> position = InputSliderPosition();
    if (!position)
        return;
    emit inputSliderPositionChanged(*position);
    // Turns the position back into units, so the volume written is the one just read, rounded to a
    // whole slider unit.
    SetInputVolumeUnits(kVolumeSliderMaximum - *position);
}

void MixerControl::RefreshOutputVolumeSlider() {
    if (const std::optional<int> position = OutputSliderPosition())
        emit outputSliderPositionChanged(*position);
}

// Lowers the input by 5% of the slider when either channel reaches the clipping level; true means
// the volume was changed. 100 units become 95, but only if the current volume is above 95. At 8
// units, 7.6 rounds back to 8, so a volume already at 8 stays.
bool MixerControl::AutoGainStep(int leftLevel, int rightLevel, int sliderUnits) {
    constexpr int kClippingLevel = 96;
    if (leftLevel < kClippingLevel && rightLevel < kClippingLevel)
        return false;
    const int lowered = static_cast<int>(RoundHalfEven(sliderUnits * 0.95));
    if (InputVolumeUnits() <= lowered)
        return false;
    SetInputVolumeUnits(lowered);
    return true;
}

void MixerControl::HandleMixerNotification(int32_t message, int32_t argument) {
    // Passed on before any handling, so listeners also get messages the switch ignores.
    emit notified(message, argument);
    switch (message) {
    case quenmix::kOutputVolumeChanged:
        RefreshOutputVolumeSlider();
        break;
    case quenmix::kInputVolumeChanged:
        RefreshInputVolumeSlider();
        break;
    case quenmix::kRecordSourceChanged:
        if (argument == lastSelectedSourceIndex_)
            break;
        // Without a callback no recording is assumed. The last selected index stays unchanged when
        // the change is undone, so a notification about the restored source ends at the check
        // above.
        if (anyRecording && anyRecording()) {
            // A recording keeps the source it started with: the outside change is undone.
            quenmix::SelectInputSource(lastSelectedSourceIndex_);
            if (tellRecordingSourceLocked)
                tellRecordingSourceLocked(214);
            break;
        }
        // The program now records what the user chose elsewhere; a later outside change during a
        // recording goes back to this source, not to an older one.
        lastSelectedSourceIndex_ = argument;
        emit recordSourceShown(argument, SourceName(argument));
        RefreshInputVolumeSlider();
        break;
    default:
        break;
    }
}

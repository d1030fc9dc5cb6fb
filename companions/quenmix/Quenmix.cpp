// The exported entry points: check the arguments, forward to the mixer, and let nothing escape.
#include "Quenmix.h"

#include "Mixer.h"

#include <new>
#include <span>

namespace {

using quenmix::Mixer;

// An exception must not cross the C boundary, and noexcept would turn an escaping one into
// termination, hence the catch-all. The entry points call Mixer::Instance() inside the lambda so
// that a failure while the mixer is being constructed becomes a code as well.
template <class Call> int32_t Guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return quenmix::kQuenmixOutOfMemory;
    } catch (...) {
        return quenmix::kQuenmixInternalError;
    }
}

// Counts and yes/no answers have no room for a code: a failure reads as 0.
template <class Call> int32_t GuardedCount(Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return 0;
    }
}

// Has to pass before a span is built from the pair: it rules out a null address and a negative
// count, which the cast to size_t would turn into a huge length.
bool ValidChannels(int32_t channels, const void* values) {
    return values && (channels == 1 || channels == 2);
}

// The maximum itself is allowed: 65535 passes, 65536 does not.
bool WithinRange(std::span<const uint32_t> values) {
    for (uint32_t v : values)
        if (v > quenmix::kVolumeMaximum)
            return false;
    return true;
}

} // namespace

extern "C" {

// The lambda returns 0 only because Guarded needs a value. The result is dropped, so a failure
// here stays invisible to the caller.
void QuenmixSetVMMixCallbackWindow(quenmix::MixerCallbackTarget* target) {
    Guarded([&] {
        Mixer::Instance().setTarget(target);
        return 0;
    });
}

int32_t QuenmixCreateVMMixCallbackThread(void) {
    return Guarded([] { return Mixer::Instance().startWatcher(); });
}

// As with setting the target, a failure is swallowed because the signature has no room for a code.
void QuenmixStopVMMixCallbackThread(void) {
    Guarded([] {
        Mixer::Instance().stopWatcher();
        return 0;
    });
}

int32_t QuenmixGetNumberOfInputDevices(void) {
    return GuardedCount([] { return Mixer::Instance().inputDeviceCount(); });
}

int32_t QuenmixGetNumberOfOutputDevices(void) {
    return GuardedCount([] { return Mixer::Instance().outputDeviceCount(); });
}

int32_t QuenmixSelectInputDevice(int32_t device) {
    return Guarded([&] { return Mixer::Instance().selectInputDevice(device); });
}

int32_t QuenmixSelectOutputDevice(int32_t device) {
    return Guarded([&] { return Mixer::Instance().selectOutputDevice(device); });
}

// The pointer is forwarded unchecked; this layer itself tests only the volume arrays.
int32_t QuenmixGetNumberOfInputSources(int32_t* count) {
    return Guarded([&] { return Mixer::Instance().recordSourceCount(count); });
}

int32_t QuenmixGetInputSourceDescription(int32_t index, char* name) {
    return Guarded([&] { return Mixer::Instance().recordSourceName(index, name); });
}

int32_t QuenmixGetDeviceSourceDescription(int32_t device, int32_t index, char* name) {
    return Guarded([&] { return Mixer::Instance().deviceRecordSourceName(device, index, name); });
}

// 0 can mean that another source is selected or that the question could not be answered; the
// caller cannot tell the two apart.
int32_t QuenmixIsCurrentInputSourceSelected(int32_t index) {
    return GuardedCount([&] { return Mixer::Instance().isRecordSourceSelected(index) ? 1 : 0; });
}

int32_t QuenmixSelectInputSource(int32_t index) {
    return Guarded([&] { return Mixer::Instance().selectRecordSource(index); });
}

int32_t QuenmixGetMicrophoneSourceIndex(int32_t* index) {
    return Guarded([&] { return Mixer::Instance().microphoneIndex(index); });
}

// The span refers to the caller's own array, so the mixer writes its results straight into it, and
// its length tells the mixer whether one or two values are wanted.
int32_t QuenmixGetCurrentInputVolSetting(int32_t channels, uint32_t* values) {
    if (!ValidChannels(channels, values))
        return quenmix::kQuenmixBadArgument;
    return Guarded([&] { return Mixer::Instance().inputVolume({values, static_cast<size_t>(channels)}); });
}

int32_t QuenmixGetCurrentOutputVolSetting(int32_t channels, uint32_t* values) {
    if (!ValidChannels(channels, values))
        return quenmix::kQuenmixBadArgument;
    return Guarded([&] { return Mixer::Instance().outputVolume({values, static_cast<size_t>(channels)}); });
}

// The order of the tests matters: WithinRange reads the array, so the address and the count must
// have passed first. With 2 channels and the values 65535 and 65536 the call returns 109 before
// the mixer is reached, so neither channel changes.
int32_t QuenmixSetCurrentInputVolSetting(int32_t channels, const uint32_t* values) {
    if (!ValidChannels(channels, values) || !WithinRange({values, static_cast<size_t>(channels)}))
        return quenmix::kQuenmixBadArgument;
    return Guarded([&] { return Mixer::Instance().setInputVolume({values, static_cast<size_t>(channels)}); });
}

// Takes the same checks in the same order as the input setter, so a bad pair is rejected as a
// whole.
int32_t QuenmixSetCurrentOutputVolSetting(int32_t channels, const uint32_t* values) {
    if (!ValidChannels(channels, values) || !WithinRange({values, static_cast<size_t>(channels)}))
        return quenmix::kQuenmixBadArgument;
    return Guarded([&] {
        return Mixer::Instance().setOutputVolume({values, static_cast<size_t>(channels)});
    });
}

int32_t QuenmixGetInputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return Guarded([&] { return Mixer::Instance().inputBounds(minimum, maximum); });
}

int32_t QuenmixGetOutputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return Guarded([&] { return Mixer::Instance().outputBounds(minimum, maximum); });
}

// The array bound in the parameter is not enforced by the language, which passes a plain pointer;
// the caller must really provide 260 bytes.
int32_t QuenmixCaptureSourceName(int32_t inputDevice, char name[260]) {
    return Guarded([&] { return Mixer::Instance().captureSourceName(inputDevice, name); });
}

} // extern "C"

// The exported device-list calls: one look at the server per call, nothing kept between calls.
#include "Sutrel.h"

#include "PulseDevices.h"
#include "TextOut.h"

#include <new>
#include <optional>
#include <string>

namespace {

using kr::pulse::DeviceSnapshot;

// Inputs and outputs are answered alike; only the list and the codes differ.
struct DeviceKind {
    // Tells the shared functions which list to read. The three codes after it have the same type,
    // so initializers given in the wrong order would still compile.
    bool input;
    int32_t noPreferred;
    int32_t descriptionFailed;
    int32_t badDevice;
};
constexpr DeviceKind kInputs{true, sutrel::kSutrelNoPreferredInput, sutrel::kSutrelInputDescriptionFailed,
                             sutrel::kSutrelBadInputDevice};
constexpr DeviceKind kOutputs{false, sutrel::kSutrelNoPreferredOutput, sutrel::kSutrelOutputDescriptionFailed,
                              sutrel::kSutrelBadOutputDevice};

// Turns exceptions into result codes, because none may leave through the C entry points. The
// call's own result code passes through unchanged.
template <class Call> int32_t Guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return sutrel::kSutrelOutOfMemory;
    } catch (...) {
        return sutrel::kSutrelInternalError;
    }
}

// The result is a bare count with no room for an error code, so a failed query and an exception
// both give 0. That is why it catches for itself instead of going through Guarded, whose 103 or
// 111 would read as a number of devices.
int32_t Count(const DeviceKind& kind) {
    try {
        auto devices = kr::pulse::QueryDevices();
        if (!devices)
            return 0;
        return static_cast<int32_t>(kind.input ? devices->inputs.size() : devices->outputs.size());
    } catch (...) {
        return 0;
    }
}

// The description of device `device` (-1: the default one), or nullptr when there is no such device.
const std::string* DescriptionOf(const DeviceSnapshot& devices, const DeviceKind& kind, int32_t device) {
    if (kind.input) {
        const kr::pulse::SourceInfo* in = devices.input(device);
        return in ? &in->description : nullptr;
    }
    const kr::pulse::SinkInfo* out = devices.output(device);
    return out ? &out->description : nullptr;
}

int32_t Describe(const DeviceKind& kind, int32_t device, char* name) {
    if (!name)
        return kind.descriptionFailed;
    // Emptied before the query, so that every later failure, a thrown one included, leaves an
    // empty string. The null check has to come first.
    name[0] = '\0';
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return kind.descriptionFailed;
    const std::string* description = DescriptionOf(*devices, kind, device);
    if (!description)
        return kind.badDevice;
    // Copied while the snapshot is still in scope, since the description is only pointed to, not
    // owned here.
    kr::companions::CopyText(*description, name, sutrel::kDescriptionBytes);
    return sutrel::kSutrelOk;
}

// A failed query and an unknown index share one code, 155 for inputs and 152 for outputs. The
// choice is not stored, so a later call checks its index against a fresh snapshot.
int32_t Select(const DeviceKind& kind, int32_t device) {
    auto devices = kr::pulse::QueryDevices();
    if (!devices || !DescriptionOf(*devices, kind, device))
        return kind.badDevice;
    return sutrel::kSutrelOk;
}

// The caller's variable is written only on success; on any failure it keeps its old value.
int32_t Preferred(const DeviceKind& kind, int32_t* device) {
    if (!device)
        return kind.noPreferred;
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return kind.noPreferred;
    const int index = kind.input ? devices->defaultInputIndex() : devices->defaultOutputIndex();
    // A negative index becomes a code instead of being handed out, because -1 passed back as a
    // device number would ask for the default again.
    if (index < 0)
        return kind.noPreferred;
    *device = index;
    return sutrel::kSutrelOk;
}

} // namespace

extern "C" {

int32_t SutrelGetNumberOfInputDevices(void) {
    return Count(kInputs);
}
int32_t SutrelGetNumberOfOutputDevices(void) {
    return Count(kOutputs);
}

int32_t SutrelGetInputDeviceDescription(int32_t device, char* name) {
    return Guarded([&] { return Describe(kInputs, device, name); });
}

int32_t SutrelGetOutputDeviceDescription(int32_t device, char* name) {
    return Guarded([&] { return Describe(kOutputs, device, name); });
}

int32_t SutrelSelectInputDevice(int32_t device) {
    return Guarded([&] { return Select(kInputs, device); });
}

int32_t SutrelSelectOutputDevice(int32_t device) {
    return Guarded([&] { return Select(kOutputs, device); });
}

int32_t SutrelGetPreferredInputDeviceIndex(int32_t* device) {
    return Guarded([&] { return Preferred(kInputs, device); });
}

int32_t SutrelGetPreferredOutputDeviceIndex(int32_t* device) {
    return Guarded([&] { return Preferred(kOutputs, device); });
}

} // extern "C"

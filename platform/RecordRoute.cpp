#include "RecordRoute.h"

#include <dlfcn.h>

#include <cstdint>

namespace kr::pulse {

std::string CaptureSourceName(const DeviceSnapshot& devices, int device) {
    const SourceInfo* in = devices.input(device);
    if (!in)
        return {};
    using RouteFn = int32_t (*)(int32_t, char*);
    // Resolved at each call: the mixer library may be loaded after the engine.
    if (auto route = reinterpret_cast<RouteFn>(dlsym(RTLD_DEFAULT, "QuenmixCaptureSourceName"))) {
        char name[260] = {};
        int32_t asked = device == -1 ? devices.defaultInputIndex() : device;
        if (route(asked, name) == 0 && name[0] != '\0')
            return name;
    }
    return in->name;
}

}  // namespace kr::pulse

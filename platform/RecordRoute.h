// Which server source a capture on an input device records.
//
// On a sound card the mixer's record source decides what the wave-in device hears. Here the mixer
// library (libQuenmix.so), when it is loaded in the same process, answers that choice through its
// exported C function
//     int32_t QuenmixCaptureSourceName(int32_t inputDevice, char name[260]);
// (0 and a source name when a record source is selected for that device). The capture layer asks
// it at every open, so the engine needs no link to the mixer and works alone too.
#pragma once

#include "PulseDevices.h"

#include <string>

namespace kr::pulse {

// The name of the server source to record for input device `device` (-1: the default input);
// empty when the device does not exist.
std::string CaptureSourceName(const DeviceSnapshot& devices, int device);

}  // namespace kr::pulse

// The record sources of an input device, as the mixer offers them.
//
// A sound card's mixer lets the user choose what its input records. Here those choices are the
// ports of the device's source (Microphone, Line In, ...; one entry named after the source when it
// has none), then "Stereo Mix": the monitor of the output paired with the device, i.e. whatever that
// output is playing. The list is derived from the server's state every time, so it follows
// devices and ports as they come and go.
#pragma once

#include "PulseDevices.h"

#include <string>
#include <vector>

namespace quenmix {

inline constexpr const char* kStereoMixName = "Stereo Mix";

struct RecordSources {
    std::vector<std::string> names; // in mixer order
    int mixIndex = -1;              // position of "Stereo Mix"; -1 when no output can be paired
    std::string mixSource;          // the server source that "Stereo Mix" records
};

// The input device whose source has this name, or the output device of this sink; nullptr when gone.
const kr::pulse::SourceInfo* FindInput(const kr::pulse::DeviceSnapshot& devices, const std::string& source);
const kr::pulse::SinkInfo* FindOutput(const kr::pulse::DeviceSnapshot& devices, const std::string& sink);

RecordSources RecordSourcesOf(const kr::pulse::DeviceSnapshot& devices, const kr::pulse::SourceInfo& input);

// What captures of an input device record, given whether "Stereo Mix" was chosen on it.
struct Route {
    int selected = 0;          // the record source in use
    std::string captureSource; // the server source captures record
};
Route RouteOf(const RecordSources& sources, const kr::pulse::SourceInfo& input, bool stereoMix);

// Position of the first port that is a microphone; 0 for a source without ports (the device is
// the microphone itself); -1 when none of its ports is one.
int MicrophoneIndex(const kr::pulse::SourceInfo& input);

} // namespace quenmix

/*
 * Turns a device snapshot into the list of choices shown for one input and the server source that
 * captures of it must open. A caller finds the input by name, builds its list, then passes that
 * list to the route choice, which reads the mix position and mix source from it. No state is kept,
 * and the lookups return pointers into the caller's snapshot, which must outlive them.
 */
#include "RecordSources.h"

#include <algorithm>
#include <cctype>

namespace quenmix {
namespace {

bool containsNoCase(const std::string& text, const std::string& word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        // The casts keep UTF-8 bytes above 127 from reaching tolower as negative values, which
        // would be undefined.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

} // namespace

const kr::pulse::SourceInfo* FindInput(const kr::pulse::DeviceSnapshot& devices, const std::string& source) {
    for (const kr::pulse::SourceInfo& in : devices.inputs)
        if (in.name == source)
            return &in;
    return nullptr;
}

const kr::pulse::SinkInfo* FindOutput(const kr::pulse::DeviceSnapshot& devices, const std::string& sink) {
    for (const kr::pulse::SinkInfo& out : devices.outputs)
        if (out.name == sink)
            return &out;
    return nullptr;
}

RecordSources RecordSourcesOf(const kr::pulse::DeviceSnapshot& devices, const kr::pulse::SourceInfo& input) {
    RecordSources sources;
    if (input.ports.empty())
        sources.names.push_back(input.description.empty() ? input.name : input.description);
    for (const kr::pulse::PortInfo& port : input.ports)
        sources.names.push_back(port.description.empty() ? port.name : port.description);
    if (const kr::pulse::SinkInfo* paired = devices.pairedOutput(input);
        paired && !paired->monitorSource.empty()) {
        // Read before the append, so the size is the new entry's position: two ports give 2, an
        // input without ports gives 1.
        sources.mixIndex = static_cast<int>(sources.names.size());
        sources.names.emplace_back(kStereoMixName);
        sources.mixSource = paired->monitorSource;
    }
    return sources;
}

Route RouteOf(const RecordSources& sources, const kr::pulse::SourceInfo& input, bool stereoMix) {
    // With no pairable output the index is -1, and a chosen mix falls through to the input itself.
    if (stereoMix && sources.mixIndex >= 0)
        return {sources.mixIndex, sources.mixSource};
    // Entry 0 stands when no port matches the active one, and also for the single entry of an
    // input without ports.
    int active = 0;
    for (size_t i = 0; i < input.ports.size(); ++i)
        if (input.ports[i].name == input.activePort)
            active = static_cast<int>(i);
    return {active, input.name};
}

int MicrophoneIndex(const kr::pulse::SourceInfo& input) {
    if (input.ports.empty())
        return 0;
    for (size_t i = 0; i < input.ports.size(); ++i)
        if (containsNoCase(input.ports[i].name, "mic") || containsNoCase(input.ports[i].description, "mic"))
            return static_cast<int>(i);
    return -1;
}

} // namespace quenmix

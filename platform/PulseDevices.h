// The sound server's devices as the recorder numbers them.
//
// Input devices are the server's sources without the monitors of outputs, output devices are the
// server's sinks, both in the server's index order; index -1 means the server's default device.
// Every layer that speaks of "input device N" (capture, mixer, device lists) goes through here so
// that they all agree on N.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kr::pulse {

inline constexpr uint32_t kNoIndex = UINT32_MAX;

struct PortInfo {
    std::string name;        // server name of the port, e.g. "analog-input-mic"
    std::string description; // what a user reads, e.g. "Microphone"
    bool available = true;   // false when the jack is known to be unplugged
};

struct SourceInfo {
    uint32_t index = kNoIndex; // the server's source index
    std::string name;
    std::string description;
    uint32_t card = kNoIndex; // kNoIndex for virtual sources
    std::vector<PortInfo> ports;
    std::string activePort; // empty when the source has no ports
};

struct SinkInfo {
    uint32_t index = kNoIndex;
    std::string name;
    std::string description;
    uint32_t card = kNoIndex;
    std::string monitorSource; // name of the source that carries what this sink plays
};

struct DeviceSnapshot {
    std::vector<SourceInfo> inputs; // input device N is inputs[N]
    std::vector<SinkInfo> outputs;  // output device N is outputs[N]
    std::string defaultSourceName;
    std::string defaultSinkName;

    // Position of the server's default source/sink in the lists, or -1 when it is not one of them.
    int defaultInputIndex() const;
    int defaultOutputIndex() const;
    // Input/output device N, where -1 names the server's default; nullptr when out of range.
    const SourceInfo* input(int device) const;
    const SinkInfo* output(int device) const;
    // The output whose monitor is "what is playing" for an input: the output of the same card,
    // otherwise the default output; nullptr when there is no output at all.
    const SinkInfo* pairedOutput(const SourceInfo& in) const;
};

// Reads the devices of the server named by the environment (PULSE_SERVER or the user's default).
// Answers nullopt when no server answers within timeoutMs; never blocks longer. Each call
// connects anew, unless a DeviceQueryScope is open on the calling thread.
std::optional<DeviceSnapshot> QueryDevices(int timeoutMs = 2000);

// While one lives, the QueryDevices calls of its thread share one server connection, made by the
// first of them: a recording's start looks the devices up several times, and connecting costs
// more than asking. Once a lookup in the scope failed (no server, or one that does not answer in
// time) the later ones fail at once instead of each waiting out its own time limit. Scopes do not
// nest: an inner one leaves the outer one's connection in use.
class DeviceQueryScope {
  public:
    DeviceQueryScope();
    ~DeviceQueryScope();
    DeviceQueryScope(const DeviceQueryScope&) = delete;
    DeviceQueryScope& operator=(const DeviceQueryScope&) = delete;

    struct Connection; // opaque

  private:
    std::unique_ptr<Connection> owned_; // null for an inner scope
};

} // namespace kr::pulse

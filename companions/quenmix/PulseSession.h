// One connection to the sound server, driven by the thread that uses it.
//
// The mixer's calls come from the program's main thread and must never hang, whatever the server
// does, so every wait here has a deadline and every connection refuses to start a server
// (PA_CONTEXT_NOAUTOSPAWN). The watcher thread owns a session of its own and sleeps in `iterate`.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenmix {

using Clock = std::chrono::steady_clock;

// How long one exchange with the server may take before the caller gets its error code.
inline constexpr std::chrono::milliseconds kServerTimeout{2000};

// A device volume as the server keeps it: one value per channel, with the channels' positions.
struct ServerVolume {
    pa_cvolume volume{};
    pa_channel_map map{};
};

// The answer to asking a device's volume.
struct VolumeReading {
    std::optional<ServerVolume> volume;
    bool missing = false; // the server answered that it has no device of that name
};

// A capture stream (source output) and the server source it records.
struct CaptureStream {
    uint32_t index = PA_INVALID_INDEX;
    std::string sourceName;
};

class PulseSession {
  public:
    // Connects to the server the environment names; nullptr when none is ready within `timeout`.
    static std::unique_ptr<PulseSession> Connect(const char* clientName, std::chrono::milliseconds timeout);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool alive();

    VolumeReading sinkVolume(const std::string& sink);
    VolumeReading sourceVolume(const std::string& source);
    bool setSinkVolume(const std::string& sink, const pa_cvolume& volume);
    bool setSourceVolume(const std::string& source, const pa_cvolume& volume);
    bool setSourcePort(uint32_t sourceIndex, const std::string& port);
    // The capture streams this process has open, whichever library opened them.
    std::optional<std::vector<CaptureStream>> ownCaptureStreams();
    bool moveCapture(uint32_t stream, const std::string& sourceName);

    // Server events the watcher asks for; `onEvent` runs inside `iterate`.
    bool subscribe(pa_subscription_mask_t mask, std::function<void(pa_subscription_event_type_t)> onEvent);
    // Sleeps until an event, `wakeup` or `timeoutMs` (-1: no limit); false once the connection is lost.
    bool iterate(int timeoutMs);
    // May be called from any thread.
    void wakeup();

  private:
    PulseSession(pa_mainloop* loop, pa_context* context);
    bool waitUntil(const std::function<bool()>& done, Clock::time_point deadline);
    // Waits for `op` to complete; cancels it (so its callback never runs late) when it does not.
    bool finish(pa_operation* op);

    pa_mainloop* loop_;
    pa_context* context_;
    std::function<void(pa_subscription_event_type_t)> onEvent_;
};

} // namespace quenmix

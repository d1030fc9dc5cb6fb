// The watcher thread: follows the server's events and lets the mixer post what changed.
#pragma once

#include "PulseSession.h"
#include "RecordSources.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quenmix {

class Mixer;

class MixerWatcher {
  public:
    explicit MixerWatcher(Mixer& mixer);
    ~MixerWatcher();
    MixerWatcher(const MixerWatcher&) = delete;
    MixerWatcher& operator=(const MixerWatcher&) = delete;

    // Starts the thread unless it runs; a thread that ended with the server is replaced.
    int32_t start();
    // Ends the thread and waits for it.
    void stop();

  private:
    void run();
    // One look at the selected devices; false when it must be repeated a little later.
    bool refresh();
    // The moves (from, to) of this process's captures between the last look and `now`.
    std::vector<std::pair<std::string, std::string>>
    movesUntil(const std::map<uint32_t, std::string>& now) const;

    Mixer& mixer_;
    std::unique_ptr<PulseSession> session_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    bool changed_ = false;
    // This process's captures and the sources they recorded at the last look that counted.
    std::map<uint32_t, std::string> captureSources_;
};

} // namespace quenmix

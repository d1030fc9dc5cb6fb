// Auto-reset events: set() wakes one waiter and clears itself; several sets before a wait count
// as one. The engine's ready and data-available signals rely on exactly this merging.
#pragma once

#include "MmSystem.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kr {

class AutoResetEvent {
  public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set();
    void reset();
    // True when the event was set within timeoutMs (INFINITE: no limit); the wait clears it.
    bool wait(uint32_t timeoutMs = INFINITE);

  private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool set_;
};

}  // namespace kr

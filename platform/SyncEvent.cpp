/*
 * One mutex-guarded flag carries the signal, so a set made before anyone waits is kept.
 */
#include "SyncEvent.h"

#include <chrono>

namespace kr {

void AutoResetEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cond_.notify_one();
}

void AutoResetEvent::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool AutoResetEvent::wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (timeoutMs == INFINITE)
        cond_.wait(lock, [this] { return set_; });
    else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; }))
        return false;
    // Cleared under the lock that saw it set, so no second waiter passes.
    set_ = false;
    return true;
}

}  // namespace kr

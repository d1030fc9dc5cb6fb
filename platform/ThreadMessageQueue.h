// Thread message queues: a thread owns a queue, any thread posts to it by its id.
//
// The engine's capture thread runs a message loop on its queue and hands the queue's id to the
// wave-in layer, which posts its notifications there (the classic "thread callback"). Posting goes
// through the id, never through a pointer, so a post to a thread that has already ended (an
// abandoned capture thread, a closed device racing a stop) fails cleanly instead of touching freed
// memory.
#pragma once

#include "MmSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kr {

// 0 is never a live queue.
using ThreadQueueId = uint32_t;

// WM_USER: the first message number free for a program's own messages.
inline constexpr uint32_t WM_USER = 0x0400;

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    uintptr_t lParam = 0;
};

// Owned by one thread (usually a local of its thread function); registered under a fresh id for
// its whole life. get/peek are for the owning thread; post() from anywhere.
class ThreadMessageQueue {
  public:
    ThreadMessageQueue();
    ~ThreadMessageQueue();
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    ThreadQueueId id() const { return id_; }

    // Takes the oldest message, waiting at most timeoutMs (INFINITE: no limit); false on timeout.
    bool get(ThreadMessage& out, uint32_t timeoutMs = INFINITE);
    // Takes the oldest message if there is one, without waiting.
    bool peek(ThreadMessage& out);
    // Messages waiting now.
    size_t pending() const;

    struct Shared;  // the part that posters may reach through the id

  private:
    std::shared_ptr<Shared> shared_;
    ThreadQueueId id_ = 0;
};

// Appends a message to the queue registered under id; false when no such queue lives (any more).
bool PostThreadMessage(ThreadQueueId id, uint32_t message, uintptr_t wParam, uintptr_t lParam);

}  // namespace kr

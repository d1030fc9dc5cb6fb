#include "ThreadMessageQueue.h"

namespace kr {

struct ThreadMessageQueue::Shared {};

ThreadMessageQueue::ThreadMessageQueue() = default;
ThreadMessageQueue::~ThreadMessageQueue() = default;
bool ThreadMessageQueue::get(ThreadMessage&, uint32_t) { return false; }
bool ThreadMessageQueue::peek(ThreadMessage&) { return false; }
size_t ThreadMessageQueue::pending() const { return 0; }
bool PostThreadMessage(ThreadQueueId, uint32_t, uintptr_t, uintptr_t) { return false; }

}  // namespace kr

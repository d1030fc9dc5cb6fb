/*
 * Keeps each queue's messages in a shared block, and a process-wide registry that maps ids to
 * these blocks. A post looks up the id, takes a reference and pushes; the owner waits on the
 * block's condition variable and pops the oldest message. The registry's lock is released before a
 * queue's lock is taken, so the two are never held together.
 */
#include "ThreadMessageQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace kr {

struct ThreadMessageQueue::Shared {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<ThreadMessage> messages;

    void push(const ThreadMessage& m) {
        {
            std::lock_guard lock(mutex);
            messages.push_back(m);
        }
        cond.notify_one();
    }
};

namespace {

// Live queues by id. Posters hold a shared_ptr only for the length of one push, so a queue's owner
// may end at any time; after that its id no longer resolves.
class Registry {
  public:
    static Registry& instance() {
        static Registry r;
        return r;
    }

    ThreadQueueId add(const std::shared_ptr<ThreadMessageQueue::Shared>& q) {
        std::lock_guard lock(mutex_);
        // After the counter wraps, this skips 0 and ids still in use.
        do {
            ++next_;
        } while (next_ == 0 || queues_.count(next_));
        queues_.emplace(next_, q);
        return next_;
    }

    void remove(ThreadQueueId id) {
        std::lock_guard lock(mutex_);
        queues_.erase(id);
    }

    std::shared_ptr<ThreadMessageQueue::Shared> find(ThreadQueueId id) {
        std::lock_guard lock(mutex_);
        auto it = queues_.find(id);
        return it == queues_.end() ? nullptr : it->second;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<ThreadQueueId, std::shared_ptr<ThreadMessageQueue::Shared>> queues_;
    ThreadQueueId next_ = 0;
};

}  // namespace

// shared_ is declared before id_, so the block exists when it is registered.
ThreadMessageQueue::ThreadMessageQueue()
    : shared_(std::make_shared<Shared>()), id_(Registry::instance().add(shared_)) {}

ThreadMessageQueue::~ThreadMessageQueue() { Registry::instance().remove(id_); }

bool ThreadMessageQueue::get(ThreadMessage& out, uint32_t timeoutMs) {
    std::unique_lock lock(shared_->mutex);
    auto ready = [this] { return !shared_->messages.empty(); };
    if (timeoutMs == INFINITE)
        shared_->cond.wait(lock, ready);
    else if (!shared_->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    out = shared_->messages.front();
    shared_->messages.pop_front();
    return true;
}

// With a zero timeout the wait checks the queue and returns at once.
bool ThreadMessageQueue::peek(ThreadMessage& out) { return get(out, 0); }

size_t ThreadMessageQueue::pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->messages.size();
}

bool PostThreadMessage(ThreadQueueId id, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    auto q = Registry::instance().find(id);
    if (!q)
        return false;
    // The reference keeps the block alive even if the owner ends right now; the message is then
    // dropped unread although the result is true.
    q->push({message, wParam, lParam});
    return true;
}

}  // namespace kr

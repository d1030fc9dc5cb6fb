// The engine's queues: the recorded-data list (captured buffers waiting for the save thread) and
// the planned-file list.
//
// One thread appends at the back while another consumes from the front. Every change of the links
// happens under the list's own mutex; an element's address stays valid while it is linked, so the
// consumer may work on the front element without holding the mutex and unlink it afterwards.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <new>
#include <utility>

namespace kr::engine {

template <class T>
class LinkList {
  public:
    // False when memory for the node could not be had; the list is then unchanged.
    bool pushBack(T value) {
        std::lock_guard lock(mutex_);
        try {
            nodes_.push_back(std::move(value));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The first element, or nullptr for an empty list.
    T* front() {
        std::lock_guard lock(mutex_);
        return nodes_.empty() ? nullptr : &nodes_.front();
    }

    void popFront() {
        std::lock_guard lock(mutex_);
        if (!nodes_.empty())
            nodes_.pop_front();
    }

    // Unlinks the given element wherever it is; false when it is not in the list.
    bool unlink(const T* element) {
        std::lock_guard lock(mutex_);
        for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
            if (&*it == element) {
                nodes_.erase(it);
                return true;
            }
        }
        return false;
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return nodes_.size();
    }

    // Takes every element out, in order, leaving the list empty.
    std::list<T> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(nodes_, {});
    }

    void clear() { takeAll(); }

  private:
    mutable std::mutex mutex_;
    std::list<T> nodes_;
};

}  // namespace kr::engine

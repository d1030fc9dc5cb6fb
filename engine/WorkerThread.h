// A session thread whose end can be awaited with a bound: the engine never lets a caller hang on a
// thread that stopped reacting. Such a thread is abandoned (detached); whatever it still uses must
// be kept alive by the thread itself (the session threads hold a reference to their session).
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kr::engine {

class WorkerThread {
  public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() {
        // Only reached for a thread that was neither joined nor abandoned explicitly, possibly on
        // that very thread (it may hold the last reference to its owner).
        if (thread_.joinable())
            thread_.detach();
    }

    // False when no thread could be created.
    template <class Body>
    bool start(const char* name, Body body) {
        auto ended = std::make_shared<Ended>();
        try {
            thread_ = std::thread([ended, body = std::move(body)]() mutable {
                body();
                std::lock_guard lock(ended->mutex);
                ended->done = true;
                ended->cond.notify_all();
            });
        } catch (const std::system_error&) {
            return false;
        }
        pthread_setname_np(thread_.native_handle(), name);
        ended_ = std::move(ended);
        return true;
    }

    bool exists() const { return thread_.joinable(); }

    // True when the thread has ended within timeoutMs (it is then joined).
    bool waitForEnd(uint32_t timeoutMs) {
        if (!thread_.joinable())
            return true;
        {
            std::unique_lock lock(ended_->mutex);
            if (!ended_->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended_->done; }))
                return false;
        }
        thread_.join();
        return true;
    }

    void abandon() {
        if (thread_.joinable())
            thread_.detach();
    }

  private:
    struct Ended {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
    };
    std::thread thread_;
    std::shared_ptr<Ended> ended_;
};

}  // namespace kr::engine

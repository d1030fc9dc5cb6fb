/*
 * Checks two means by which threads signal each other: an event whose signal is used up by one
 * wait, and a message queue addressed by id. Messages are posted through a free function that
 * takes the id and are received through the queue object, so a poster needs no pointer to a queue
 * that may be gone. Waits are timed against lower bounds only, since a busy machine can make them
 * longer.
 */
#include "MmClock.h"
#include "SyncEvent.h"
#include "ThreadMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(AutoResetEvent, ASetReleasesExactlyOneWaitAndClearsItself) {
    kr::AutoResetEvent ev;
    EXPECT_FALSE(ev.wait(0));
    ev.set();
    ev.set();  // several sets before a wait count as one
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0));

    kr::AutoResetEvent initially(true);
    EXPECT_TRUE(initially.wait(0));
    initially.set();
    initially.reset();
    EXPECT_FALSE(initially.wait(0));
}

TEST(AutoResetEvent, TimedWaitLastsItsTimeout) {
    kr::AutoResetEvent ev;
    const uint32_t start = kr::timeGetTime();
    EXPECT_FALSE(ev.wait(80));
    EXPECT_GE(kr::timeGetTime() - start, 80u);
}

TEST(AutoResetEvent, SetFromAnotherThreadWakesOneOfTwoWaiters) {
    kr::AutoResetEvent ev;
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (ev.wait(kr::INFINITE))
            ++woken;
    };
    std::thread a(waiter), b(waiter);
    // Gives both threads time to block. The pause after the set then gives a wrongly woken second
    // waiter time to show itself.
    std::this_thread::sleep_for(50ms);
    ev.set();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(woken.load(), 1);
    // Needed for the joins: the second thread waits without a timeout.
    ev.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(ThreadMessageQueue, DeliversInPostOrderWithTheParameters) {
    kr::ThreadMessageQueue q;
    ASSERT_NE(q.id(), 0u);
    // The lParam values start from all bits set, so a queue that cut them to fewer bits would be
    // noticed.
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(kr::PostThreadMessage(q.id(), kr::WM_USER + i, i * 10, ~uintptr_t{0} - i));
    EXPECT_EQ(q.pending(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        kr::ThreadMessage m;
        ASSERT_TRUE(q.peek(m));
        EXPECT_EQ(m.message, kr::WM_USER + i);
        EXPECT_EQ(m.wParam, i * 10);
        EXPECT_EQ(m.lParam, ~uintptr_t{0} - i);
    }
    kr::ThreadMessage m;
    EXPECT_FALSE(q.peek(m));
    const uint32_t start = kr::timeGetTime();
    EXPECT_FALSE(q.get(m, 60));
    EXPECT_GE(kr::timeGetTime() - start, 60u);
}

TEST(ThreadMessageQueue, PostsFromManyThreadsAllArriveInEachThreadsOrder) {
    kr::ThreadMessageQueue q;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                kr::PostThreadMessage(q.id(), kr::WM_USER, static_cast<uintptr_t>(t), static_cast<uintptr_t>(i));
        });
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        kr::ThreadMessage m;
        ASSERT_TRUE(q.get(m, 5000));
        // wParam names the sender and lParam is its running number. Senders may interleave freely,
        // but a lost, repeated or reordered message of one sender breaks its count.
        ASSERT_EQ(m.lParam, static_cast<uintptr_t>(next[m.wParam]++));
    }
    for (auto& p : posters)
        p.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kEach);
}

TEST(ThreadMessageQueue, BlockingGetWakesOnAPost) {
    kr::ThreadMessageQueue q;
    std::thread poster([id = q.id()] {
        std::this_thread::sleep_for(50ms);
        kr::PostThreadMessage(id, 6024, 0, 0);
    });
    kr::ThreadMessage m;
    ASSERT_TRUE(q.get(m));
    EXPECT_EQ(m.message, 6024u);
    poster.join();
}

TEST(ThreadMessageQueue, PostingToAnEndedQueueFailsAndIdsAreNotReused) {
    std::set<kr::ThreadQueueId> ids;
    kr::ThreadQueueId gone = 0;
    for (int i = 0; i < 100; ++i) {
        auto q = std::make_unique<kr::ThreadMessageQueue>();
        // Each queue is destroyed before the next is made, so the same memory may serve again; the
        // id must differ all the same.
        EXPECT_TRUE(ids.insert(q->id()).second);
        gone = q->id();
    }
    EXPECT_FALSE(kr::PostThreadMessage(gone, kr::WM_USER, 0, 0));
    EXPECT_FALSE(kr::PostThreadMessage(0, kr::WM_USER, 0, 0));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ms_clock.h"

namespace quorvan {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Event, StaysSignalledUntilReset) {
    Event e;
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    // Manual reset: any number of waits see it.
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(10));
    EXPECT_TRUE(e.Wait(kInfinite));
    EXPECT_TRUE(e.IsSet());
    e.Set();  // setting twice is harmless
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));
    EXPECT_TRUE(Event(true).IsSet());
}

TEST(Event, TimedWaitGivesUpAfterItsTime) {
    Event e;
    const auto start = Clock::now();
    EXPECT_FALSE(e.Wait(40));
    EXPECT_GE(MsSince(start), 40);
}

TEST(Event, SetReleasesEveryWaiter) {
    Event e;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (e.Wait(kInfinite)) ++released;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), 0);
    e.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
}

// Every combination of four signalled events: the lowest signalled index wins.
TEST(WaitAny, ReturnsLowestSignalledIndex) {
    for (int mask = 0; mask < 16; ++mask) {
        Event events[4];
        Event* list[4] = {&events[0], &events[1], &events[2], &events[3]};
        int expected = kWaitTimeout;
        for (int i = 3; i >= 0; --i)
            if (mask & (1 << i)) {
                events[i].Set();
                expected = i;
            }
        EXPECT_EQ(WaitAny(list, 4, 0), expected) << "mask " << mask;
        EXPECT_EQ(WaitAny(list, 4, 5), expected) << "mask " << mask;
        // Only the first `count` events take part.
        const int lowestOfTwo = (mask & 1) ? 0 : (mask & 2) ? 1 : kWaitTimeout;
        EXPECT_EQ(WaitAny(list, 2, 0), lowestOfTwo) << "mask " << mask;
    }
}

TEST(WaitAny, WakesWhenAnotherThreadSignals) {
    Event stop, video, audio, tick;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        audio.Set();
    });
    EXPECT_EQ(WaitAny({&stop, &video, &audio, &tick}, kInfinite), 2);
    setter.join();
    // Still signalled: a manual-reset event is not consumed by a wait.
    EXPECT_EQ(WaitAny({&stop, &video, &audio, &tick}, 0), 2);
    audio.Reset();
    EXPECT_EQ(WaitAny({&stop, &video, &audio, &tick}, 0), kWaitTimeout);
}

TEST(WaitAny, TimesOutWithoutSpinning) {
    Event a, b;
    timespec cpuBefore{}, cpuAfter{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
    const auto start = Clock::now();
    EXPECT_EQ(WaitAny({&a, &b}, 300), kWaitTimeout);
    EXPECT_GE(MsSince(start), 300);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
    const double cpuMs =
        (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
    // A sleeping wait costs next to nothing; a polling one would burn the whole 300 ms.
    EXPECT_LT(cpuMs, 100.0);
}

TEST(WaitAny, RefusesBadArguments) {
    Event a;
    a.Set();
    Event* list[5] = {&a, &a, &a, &a, &a};
    EXPECT_EQ(WaitAny(list, 0, 0), kWaitFailed);
    EXPECT_EQ(WaitAny(list, 5, 0), kWaitFailed);
    EXPECT_EQ(WaitAny(nullptr, 1, 0), kWaitFailed);
    Event* withNull[2] = {&a, nullptr};
    EXPECT_EQ(WaitAny(withNull, 2, 0), kWaitFailed);
    EXPECT_EQ(WaitAny({&a, &a, &a, &a, &a}, 0), kWaitFailed);
    // The same event twice is allowed.
    EXPECT_EQ(WaitAny({&a, &a}, 0), 0);
}

// Two threads hand a token back and forth through events; a lost wake-up shows up as a
// timeout.
TEST(WaitAny, PingPongLosesNoWakeUp) {
    Event ping, pong, stop;
    constexpr int kRounds = 20000;
    std::atomic<int> timeouts{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int got = WaitAny({&stop, &ping}, 10000);
            if (got != 1) {
                ++timeouts;
                return;
            }
            ping.Reset();
            pong.Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Set();
        if (WaitAny({&stop, &pong}, 10000) != 1) {
            ++timeouts;
            break;
        }
        pong.Reset();
    }
    stop.Set();
    other.join();
    EXPECT_EQ(timeouts.load(), 0);
}

TEST(EventHook, IsCalledOnEachSetThatSignalsWhileItExists) {
    Event event;
    std::atomic<int> calls{0};
    auto count = [](void* context) { ++*static_cast<std::atomic<int>*>(context); };
    {
        EventHook hook(event, count, &calls);
        EventHook second(event, count, &calls);  // every hook of the event is called
        event.Set();
        EXPECT_EQ(calls.load(), 2);
        event.Set();  // already signalled: nothing new to tell
        EXPECT_EQ(calls.load(), 2);
        event.Reset();
        std::thread([&] { event.Set(); }).join();  // on the setting thread
        EXPECT_EQ(calls.load(), 4);
        // A WaitAny on the same event is woken as before.
        event.Reset();
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.Set();
        });
        Event* events[] = {&event};
        EXPECT_EQ(WaitAny(events, 1, 5000), 0);
        later.join();
        EXPECT_EQ(calls.load(), 6);
    }
    event.Reset();
    event.Set();
    EXPECT_EQ(calls.load(), 6);  // gone with the hooks
}

TEST(MsClock, AdvancesWithRealTime) {
    const uint32_t before = msClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t elapsed = MsBetween(before, msClock());
    EXPECT_GE(elapsed, 50u);
    EXPECT_LT(elapsed, 60000u);  // a reading of some other clock would be far off
}

TEST(MsClock, DifferencesSurviveTheWrap) {
    EXPECT_EQ(MsBetween(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(MsBetween(100u, 100u), 0u);
    // Threads read the same counter.
    uint32_t other = 0;
    const uint32_t mine = msClock();
    std::thread([&] { other = msClock(); }).join();
    EXPECT_LT(MsBetween(mine, other), 1000u);
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/worker_thread.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::WaitUntil;

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int ThreadsInProcess();

// Thread count before a test starts its own. One thread is made and joined first, because
// some runtimes (ThreadSanitizer) add a helper thread of their own at the first start.
int BaselineThreads() {
    std::thread([] {}).join();
    return ThreadsInProcess();
}

int ThreadsInProcess() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// The usual loop: sleeps on the stop event and leaves on it or on the running flag.
class LoopWorker final : public CWorkerThread {
  public:
    ~LoopWorker() override { StopAndWait(); }
    std::atomic<int> runs{0};
    std::atomic<int> passes{0};
    std::atomic<bool> inside{false};

  protected:
    void Run() override {
        ++runs;
        inside = true;
        while (!ShouldStop()) {
            ++passes;
            StopEvent().Wait(1000);
        }
        inside = false;
    }
};

// Looks only at the running flag, as the file loop's pacing sleeps do.
class FlagOnlyWorker final : public CWorkerThread {
  public:
    ~FlagOnlyWorker() override { StopAndWait(); }

  protected:
    void Run() override {
        while (IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Ignores both stop signals until the test releases it.
class StuckWorker final : public CWorkerThread {
  public:
    ~StuckWorker() override {
        release.Set();
        StopAndWait();
    }
    Event release;
    std::atomic<bool> finished{false};

  protected:
    void Run() override {
        release.Wait(kInfinite);
        finished = true;
    }
};

class OneShotWorker final : public CWorkerThread {
  public:
    ~OneShotWorker() override { StopAndWait(); }
    std::atomic<int> runs{0};

  protected:
    void Run() override { ++runs; }
};

// A joined thread may linger a moment in /proc before the kernel reaps it; a leaked one
// stays for good. The baseline itself may still count the thread it joined, so the count
// only has to come down to it.
bool ThreadCountReturnsTo(int expected) {
    return WaitUntil([&] { return ThreadsInProcess() <= expected; }, 2000);
}

TEST(WorkerThread, StartsOnceAndStopsAndWaits) {
    const int threadsBefore = BaselineThreads();
    LoopWorker worker;
    EXPECT_FALSE(worker.HasThread());
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_EQ(worker.Start(), 1);
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(worker.HasThread());
    ASSERT_TRUE(WaitUntil([&] { return worker.inside.load(); }));
    // A second start while the thread runs does nothing.
    EXPECT_EQ(worker.Start(), 0);
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore + 1));

    worker.StopAndWait();
    EXPECT_FALSE(worker.inside.load());  // Run has returned, not merely been told to
    EXPECT_FALSE(worker.HasThread());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
    worker.StopAndWait();  // again, without a thread: harmless
}

TEST(WorkerThread, StartsAgainAfterAStop) {
    LoopWorker worker;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(worker.Start(), 1) << "round " << round;
        ASSERT_TRUE(WaitUntil([&] { return worker.inside.load(); }));
        // Start resets the stop event, so the new run does not end at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(worker.inside.load());
        worker.StopAndWait();
        EXPECT_EQ(worker.runs.load(), round);
    }
}

TEST(WorkerThread, ABodyThatEndsByItselfLeavesNoThread) {
    OneShotWorker worker;
    ASSERT_EQ(worker.Start(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !worker.HasThread(); }));
    EXPECT_FALSE(worker.IsRunning());  // the body clears the flag on its way out
    ASSERT_EQ(worker.Start(), 1);      // no stop needed before the next start
    worker.StopAndWait();
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST(WorkerThread, RequestEndStopsLoopsOnEitherSignal) {
    // A loop that sleeps on the stop event without a limit must wake too, so RequestEnd
    // signals the event as well as clearing the flag.
    class EventOnlyWorker final : public CWorkerThread {
      public:
        ~EventOnlyWorker() override { StopAndWait(); }

      protected:
        void Run() override { StopEvent().Wait(kInfinite); }
    };
    EventOnlyWorker onEvent;
    FlagOnlyWorker onFlag;
    ASSERT_EQ(onEvent.Start(), 1);
    ASSERT_EQ(onFlag.Start(), 1);
    EXPECT_EQ(onEvent.RequestEnd(), 1);
    EXPECT_EQ(onFlag.RequestEnd(), 1);
    EXPECT_FALSE(onEvent.HasThread());
    EXPECT_FALSE(onFlag.HasThread());
    EXPECT_EQ(onFlag.RequestEnd(), 1);  // nothing left to end
}

TEST(WorkerThread, RequestEndGivesUpOnAStuckBodyAfterItsLimit) {
    const int threadsBefore = BaselineThreads();
    {
        StuckWorker worker;
        ASSERT_EQ(worker.Start(), 1);
        const auto start = Clock::now();
        EXPECT_EQ(worker.RequestEnd(), 0);
        EXPECT_GE(MsSince(start), static_cast<long long>(kRequestEndTimeoutMs));
        // Given up on, not abandoned: the thread is still there and still owned.
        EXPECT_TRUE(worker.HasThread());
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(worker.Start(), 0);

        worker.release.Set();
        worker.StopAndWait();
        EXPECT_TRUE(worker.finished.load());
        EXPECT_FALSE(worker.HasThread());
    }
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
}

TEST(WorkerThread, ShorterLimitAndDestructionOfAStuckWorker) {
    const int threadsBefore = BaselineThreads();
    auto worker = std::make_unique<StuckWorker>();
    ASSERT_EQ(worker->Start(), 1);
    const auto start = Clock::now();
    EXPECT_EQ(worker->RequestEnd(50), 0);
    EXPECT_GE(MsSince(start), 50);
    // The owner's destructor releases it; the base then waits instead of leaving a joinable
    // thread behind (which would end the process).
    worker.reset();
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
}

std::atomic<bool> g_baseOnlyInside{false};
std::atomic<bool> g_baseOnlyLeft{false};

// Uses nothing of its own, so that the base destructor alone may stop it.
class BaseOnlyWorker final : public CWorkerThread {
  protected:
    void Run() override {
        g_baseOnlyInside = true;
        while (!ShouldStop()) StopEvent().Wait(kInfinite);
        g_baseOnlyLeft = true;
    }
};

TEST(WorkerThread, DestructionStopsAndJoinsARunningThread) {
    const int threadsBefore = BaselineThreads();
    {
        BaseOnlyWorker worker;
        ASSERT_EQ(worker.Start(), 1);
        ASSERT_TRUE(WaitUntil([] { return g_baseOnlyInside.load(); }));
        EXPECT_FALSE(g_baseOnlyLeft.load());
    }
    EXPECT_TRUE(g_baseOnlyLeft.load());
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
}

TEST(WorkerThread, CallsFromItsOwnThreadDoNotDeadlock) {
    class SelfStopper final : public CWorkerThread {
      public:
        ~SelfStopper() override { StopAndWait(); }
        std::atomic<int> startResult{-1};
        std::atomic<int> endResult{-1};

      protected:
        void Run() override {
            startResult = Start();
            StopAndWait();  // cannot wait for itself; only signals
            endResult = RequestEnd(10);
        }
    };
    SelfStopper worker;
    ASSERT_EQ(worker.Start(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !worker.HasThread(); }));
    EXPECT_EQ(worker.startResult.load(), 0);
    EXPECT_EQ(worker.endResult.load(), 0);
    EXPECT_TRUE(worker.StopEvent().IsSet());
}

// Every priority starts a working thread; lower ones are visible as a higher nice value.
TEST(WorkerThread, PrioritiesAreAppliedOrQuietlyDropped) {
    class NiceProbe final : public CWorkerThread {
      public:
        ~NiceProbe() override { StopAndWait(); }
        std::atomic<int> nice{-100};

      protected:
        void Run() override { nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }
    };
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const ThreadPriority all[] = {ThreadPriority::Idle,        ThreadPriority::Lowest,
                                  ThreadPriority::BelowNormal, ThreadPriority::Normal,
                                  ThreadPriority::AboveNormal, ThreadPriority::Highest,
                                  ThreadPriority::TimeCritical};
    for (ThreadPriority priority : all) {
        NiceProbe probe;
        ASSERT_EQ(probe.Start(priority), 1);
        probe.StopAndWait();
        const int nice = probe.nice.load();
        const int p = static_cast<int>(priority);
        if (priority == ThreadPriority::Normal) {
            EXPECT_EQ(nice, ownNice);
        }
        if (p < static_cast<int>(ThreadPriority::Normal) && ownNice < 19) {
            EXPECT_GT(nice, ownNice) << "priority " << p;
        }
        if (p > static_cast<int>(ThreadPriority::Normal)) {
            EXPECT_LE(nice, ownNice) << "priority " << p;
        }
    }
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Interrupts one thread's system calls: SIGUSR1, caught by a handler that does nothing and
// installed without SA_RESTART, is sent to it every few milliseconds while the object lives.
// The thread must outlive the object. The handler stays installed afterwards, so that a
// signal still on its way cannot end the test program.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace quorvan::fixtures {

class SignalStorm {
  public:
    explicit SignalStorm(pthread_t target, int intervalMs = 10);
    ~SignalStorm();
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    int Sent() const { return m_sent; }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

}  // namespace quorvan::fixtures

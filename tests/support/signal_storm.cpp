// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/signal_storm.h"

#include <chrono>

namespace quorvan::fixtures {

namespace {

// A background thread sends SIGUSR1 to the target thread at each interval and counts the sends
// that succeed, until the destructor stops it.
void Ignore(int) {}

}  // namespace

SignalStorm::SignalStorm(pthread_t target, int intervalMs) {
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls return EINTR
    sigaction(SIGUSR1, &action, nullptr);
    m_thread = std::thread([this, target, intervalMs] {
        while (!m_stop) {
            if (pthread_kill(target, SIGUSR1) == 0) ++m_sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

SignalStorm::~SignalStorm() {
    m_stop = true;
    // Waits out the sleep under way, so it takes up to about one interval; nothing is sent
    // afterwards.
    m_thread.join();
}

}  // namespace quorvan::fixtures

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/background_job.h"

#include <algorithm>

namespace quorvan {

// Runs Work once on its own thread and publishes its result through atomics; Start, SetProgress
// and CancelAndWait meet only there.
BackgroundJob::~BackgroundJob() {
    CancelAndWait();
}

void BackgroundJob::Start() {
    // After a join the thread is no longer joinable, so Finished is what prevents a second run.
    if (!m_thread.joinable() && !Finished())
        m_thread = std::thread([this] {
            m_ok = Work();
            m_finished.store(true, std::memory_order_release);
        });
}

void BackgroundJob::CancelAndWait() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
}

double BackgroundJob::Fraction() const {
    const uint64_t total = m_total.load();
    // Zero total gives 0; 50 of 200 gives 0.25.
    return total ? std::min(1.0, double(m_done.load()) / double(total)) : 0.0;
}

void BackgroundJob::SetProgress(uint64_t done, uint64_t total) {
    m_done.store(done);
    m_total.store(total);
}

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that writes a file on a thread of its own, so that the window stays responsive: the
// work reports how far it is into atomics that the GUI polls, and stops at its next step
// once asked to. Nothing else is shared with the thread while it runs.

#include <atomic>
#include <cstdint>
#include <thread>

namespace quorvan {

class BackgroundJob {
  public:
    BackgroundJob() = default;
    // A job that may still run must have been joined: each derived class calls
    // CancelAndWait in its own destructor, while the members its work uses still live.
    virtual ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts the thread, once.
    void Start();
    // Asks the work to stop; it leaves no file then. Returns at once.
    void Cancel() { m_cancel.store(true); }
    bool CancelRequested() const { return m_cancel.load(); }
    // Cancels and waits for the thread; nothing runs afterwards.
    void CancelAndWait();

    // Any thread, at any time.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // How far through its bytes the work is, 0 to 1.
    double Fraction() const;
    // Once Finished: true for a whole file at the output path.
    bool Succeeded() const { return m_ok; }

  protected:
    // On the thread; true for success.
    virtual bool Work() = 0;
    // From the work: done of total bytes.
    void SetProgress(uint64_t done, uint64_t total);
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }

  private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<uint64_t> m_done{0}, m_total{0};
    // Written by the thread before it sets m_finished, read after.
    bool m_ok = false;
};

}  // namespace quorvan

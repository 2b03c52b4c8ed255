#pragma once
// One offline export on a thread of its own, so that the window stays responsive: the
// export reports its progress into atomics that the GUI polls, and stops at its next unit
// once asked to. Nothing else is shared with the thread while it runs.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "export/offline_export.h"

namespace quorvan {

class ExportJob final : private ExportObserver {
  public:
    explicit ExportJob(ExportRequest request);
    // Cancels a running export and waits for its thread.
    ~ExportJob() override;
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    const ExportRequest& Request() const { return m_request; }
    // Starts the thread, once.
    void Start();
    // Asks the export to stop; it leaves no file then. Returns at once.
    void Cancel() { m_cancel.store(true); }
    bool CancelRequested() const { return m_cancel.load(); }
    // Cancels and waits for the thread; nothing runs afterwards.
    void CancelAndWait();

    // Any thread, at any time.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // How far through its bytes the export is, 0 to 1.
    double Fraction() const;
    uint64_t Pictures() const { return m_pictures.load(); }

    // Once Finished: true for a whole file at the output path; else the reason.
    bool Succeeded() const { return m_ok; }
    const std::string& Reason() const { return m_reason; }
    const ExportResult& Result() const { return m_result; }

  private:
    void Progress(uint64_t position, uint64_t size, uint64_t pictures) override;
    bool Stop() override { return m_cancel.load(); }
    void Run();

    const ExportRequest m_request;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<uint64_t> m_position{0}, m_size{0}, m_pictures{0};
    // Written by the thread before it sets m_finished, read after.
    bool m_ok = false;
    std::string m_reason;
    ExportResult m_result;
};

}  // namespace quorvan

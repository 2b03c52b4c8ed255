// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One offline export as a background job: the export reports its progress through its
// observer, and its Stop is the job's cancel flag.

#include <atomic>
#include <cstdint>
#include <string>

#include "app/session/background_job.h"
#include "export/offline_export.h"

namespace quorvan {

class ExportJob final : public BackgroundJob, private ExportObserver {
  public:
    explicit ExportJob(ExportRequest request);
    // Cancels a running export and waits for its thread.
    ~ExportJob() override;

    const ExportRequest& Request() const { return m_request; }
    uint64_t Pictures() const { return m_pictures.load(); }
    // Once Finished: the reason of a failure, and what was written.
    const std::string& Reason() const { return m_reason; }
    const ExportResult& Result() const { return m_result; }

  private:
    bool Work() override;
    void Progress(uint64_t position, uint64_t size, uint64_t pictures) override;
    bool Stop() override { return CancelRequested(); }

    const ExportRequest m_request;
    std::atomic<uint64_t> m_pictures{0};
    // Written by the thread before it finishes, read after.
    std::string m_reason;
    ExportResult m_result;
};

}  // namespace quorvan

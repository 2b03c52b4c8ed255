// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Экспорт доказательств..." as a background job: the evidence package reports its progress
// through its observer, and its Stop is the job's cancel flag. Cancelled or failed, it
// leaves no folder.

#include <string>

#include "app/session/background_job.h"
#include "evidence/evidence_package.h"

namespace quorvan {

class EvidenceJob final : public BackgroundJob, private EvidenceObserver {
  public:
    explicit EvidenceJob(EvidenceRequest request);
    ~EvidenceJob() override;

    const EvidenceRequest& Request() const { return m_request; }
    // Once Finished.
    const std::string& Reason() const { return m_reason; }
    const EvidenceResult& Result() const { return m_result; }

  private:
    bool Work() override;
    void Progress(uint64_t done, uint64_t total) override { SetProgress(done, total); }
    bool Stop() override { return CancelRequested(); }

    const EvidenceRequest m_request;
    // Written by the thread before it finishes, read after.
    std::string m_reason;
    EvidenceResult m_result;
};

}  // namespace quorvan

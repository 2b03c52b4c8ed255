// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/evidence_job.h"

#include <utility>

namespace quorvan {

// Runs one evidence package as a background job.
EvidenceJob::EvidenceJob(EvidenceRequest request) : m_request(std::move(request)) {}

EvidenceJob::~EvidenceJob() {
    // The thread writes m_result and m_reason, so it must end before they go.
    CancelAndWait();
}

bool EvidenceJob::Work() {
    return MakeEvidencePackage(m_request, this, &m_result, &m_reason);
}

}  // namespace quorvan

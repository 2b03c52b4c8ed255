// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/export_job.h"

#include <utility>

namespace quorvan {

// Runs one offline export as a background job and passes on its progress.
ExportJob::ExportJob(ExportRequest request) : m_request(std::move(request)) {}

ExportJob::~ExportJob() {
    // The thread uses m_pictures and the results, so it ends first.
    CancelAndWait();
}

void ExportJob::Progress(uint64_t position, uint64_t size, uint64_t pictures) {
    SetProgress(position, size);
    m_pictures.store(pictures);
}

bool ExportJob::Work() {
    return ExportRecording(m_request, this, &m_result, &m_reason);
}

}  // namespace quorvan

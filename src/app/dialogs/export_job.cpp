/*
 * Runs ExportRecording on a worker thread with the job itself as the observer: progress comes out
 * and the stop request goes in through atomics, and the finished flag, set last, publishes the
 * result.
 */
#include "app/dialogs/export_job.h"

#include <algorithm>
#include <utility>

namespace quorvan {

ExportJob::ExportJob(ExportRequest request) : m_request(std::move(request)) {}

ExportJob::~ExportJob() {
    CancelAndWait();
}

void ExportJob::Start() {
    if (!m_thread.joinable() && !Finished()) m_thread = std::thread([this] { Run(); });
}

void ExportJob::CancelAndWait() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
}

double ExportJob::Fraction() const {
    const uint64_t size = m_size.load();
    // Size is 0 until the first report. Position and size are loaded separately and may come from
    // different reports, hence the cap at 1.
    return size ? std::min(1.0, double(m_position.load()) / double(size)) : 0.0;
}

void ExportJob::Progress(uint64_t position, uint64_t size, uint64_t pictures) {
    m_position.store(position);
    m_size.store(size);
    m_pictures.store(pictures);
}

void ExportJob::Run() {
    m_ok = ExportRecording(m_request, this, &m_result, &m_reason);
    m_finished.store(true, std::memory_order_release);
}

}  // namespace quorvan

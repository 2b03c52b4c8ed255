// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/clip_job.h"

#include <cerrno>
#include <utility>

#include "app/session/cancellable_source.h"

namespace quorvan {

ClipJob::ClipJob(ClipRequest request, Opener opener)
    : m_request(std::move(request)), m_opener(std::move(opener)) {}

ClipJob::~ClipJob() {
    CancelAndWait();
}

bool ClipJob::Work() {
    const ClipRequest& r = m_request;
    auto source = m_opener(r.path, r.isDrive, &m_reason);
    if (!source) {
        m_outcome = ClipOutcome::OpenFailed;
        return false;
    }
    // The save dialog's "replace?" does not cover the recording itself: a clip over it would
    // leave only the clip.
    if (const auto* file = dynamic_cast<const ReadOnlyFile*>(source.get());
        file && IsSameFile(file->Descriptor(), r.target)) {
        m_outcome = ClipOutcome::OntoSource;
        return false;
    }
    CRecordReader reader;
    reader.OpenSource(std::make_unique<CancellableSource>(std::move(source), CancelFlag()),
                      r.isDrive ? 1 : 0, r.path);
    // From the full pictures the cameras' pictures after the mark build on.
    const uint64_t start = reader.CleanClipStart(r.from, r.to);
    errno = 0;
    if (reader.SaveClip(start, r.to, r.target, this)) {
        m_outcome = ClipOutcome::Saved;
        return true;
    }
    m_error = errno;
    m_outcome = CancelRequested() ? ClipOutcome::Cancelled : ClipOutcome::WriteFailed;
    return false;
}

}  // namespace quorvan

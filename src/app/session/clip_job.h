// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Сохранить фрагмент..." as a background job: the blocks of a byte range copied into a new
// recording, in plain byte order, over a source of the job's own, so that a piece of a disk
// plays as a file. Cancelled, it leaves no file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/session/background_job.h"
#include "media/record_reader.h"

namespace quorvan {

struct ClipRequest {
    std::string path;  // the recording
    bool isDrive = false;
    // As CRecordReader::SaveClip takes them; from moves back to the full pictures that the
    // cameras' pictures after it build on (CleanClipStart).
    uint64_t from = 0, to = 0;
    std::string target;
};

enum class ClipOutcome {
    Saved,
    OpenFailed,   // the recording could not be opened: Reason says why
    OntoSource,   // the target is the recording itself (a link to it included)
    WriteFailed,  // Error holds the system's reason, when it gave one
    Cancelled,
};

class ClipJob final : public BackgroundJob, private ClipObserver {
  public:
    using Opener = std::function<std::unique_ptr<RandomAccessSource>(
        const std::string& path, bool isDrive, std::string* reason)>;

    ClipJob(ClipRequest request, Opener opener);
    ~ClipJob() override;

    const ClipRequest& Request() const { return m_request; }
    // Once Finished.
    ClipOutcome Outcome() const { return m_outcome; }
    const std::string& Reason() const { return m_reason; }
    int Error() const { return m_error; }

  private:
    bool Work() override;
    void Progress(uint64_t copied, uint64_t total) override { SetProgress(copied, total); }
    bool Stop() override { return CancelRequested(); }

    const ClipRequest m_request;
    const Opener m_opener;
    // Written by the thread before it finishes, read after.
    ClipOutcome m_outcome = ClipOutcome::Cancelled;
    std::string m_reason;
    int m_error = 0;
};

}  // namespace quorvan

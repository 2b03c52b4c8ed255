// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recording the window has open, held once: its path, whether it is a drive (or a disk
// image), and the video format its blocks are read in. The window's questions about it run
// here, each on a thread of its own over a source of its own, so that the GUI thread never
// waits for a disk: the answer comes back to the GUI thread as a queued call. A query
// cancelled, or one of a recording closed or replaced meanwhile, gives no answer, and its
// reads fail from then on so that its thread ends soon.

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "app/clip_marks.h"
#include "app/session/recording_queries.h"
#include "media/block_probe.h"
#include "media/time_seek.h"
#include "platform/file.h"

namespace quorvan {

class ClipJob;

// Opens the recording's bytes for one query or job. The default reads a file, or with
// isDrive a drive or disk image as large as its geometry says, without read-ahead; tests
// give slow or synthetic sources. Null on failure, with the reason.
using SourceOpener = std::function<std::unique_ptr<RandomAccessSource>(
    const std::string& path, bool isDrive, std::string* reason)>;
std::unique_ptr<RandomAccessSource> OpenRecordingForProbes(const std::string& path, bool isDrive,
                                                           std::string* reason);

// The jump to a time: where the time's block is, or why the recording could not be read.
struct TimeSeekAnswer {
    bool opened = false;
    std::string reason;  // not opened: why
    TimeSeekResult result;
};

class OpenRecording {
  public:
    using QueryId = uint64_t;

    OpenRecording();
    // Cancels every query and waits for their threads.
    ~OpenRecording();
    OpenRecording(const OpenRecording&) = delete;
    OpenRecording& operator=(const OpenRecording&) = delete;

    // The recording now open; the queries of the one before are cancelled.
    void Open(const std::string& path, bool isDrive, int videoFormat);
    // Nothing open; the queries are cancelled.
    void Close();
    bool IsOpen() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    bool IsDrive() const { return m_isDrive; }
    int VideoFormat() const { return m_videoFormat; }
    BlockLayout Layout() const { return BlockLayout{m_videoFormat, m_isDrive}; }
    void SetSourceOpener(SourceOpener opener);

    // The queries. Each `done` is called once on the GUI thread, unless the query is
    // cancelled first; a recording that cannot be read gives the answer of no blocks.
    // The bytes Left and Right jump (MeasureJumpBytes over a recording of `size` bytes).
    QueryId MeasureJump(uint64_t size, std::function<void(uint64_t)> done);
    // The oldest and newest recorded blocks, for the jump to a time's dialog.
    QueryId FindTimes(std::function<void(RecordedSpan)> done);
    // The first block at or after a local time.
    QueryId SeekTime(const FrameTime& localTime, std::function<void(TimeSeekAnswer)> done);
    // The facts of the span between the clip marks (ProbeSpan).
    QueryId FindSpanFacts(const ByteSpan& span, std::function<void(SpanFacts)> done);

    // No answer comes for the query after this; its thread ends at its next read. Returns
    // at once: the thread is joined later.
    void Cancel(QueryId id);
    void CancelAll();
    // Still running and neither answered nor cancelled.
    bool Pending(QueryId id) const;

    // The blocks of [from, to) copied into target as a job of its own, not yet started
    // (ClipJob); null with nothing open.
    std::unique_ptr<ClipJob> SaveClip(uint64_t from, uint64_t to, const std::string& target) const;

  private:
    struct QueryState {
        std::atomic<bool> cancel{false};
        std::atomic<bool> over{false};  // the thread has nothing left to do
        bool answered = false;          // GUI thread only
    };
    struct Query {
        QueryId id = 0;
        std::shared_ptr<QueryState> state;
        std::thread thread;
    };
    // Work on the thread: given the source (null when it could not be opened, with the
    // reason), returns what the GUI thread is to call with the answer.
    using Work =
        std::function<std::function<void()>(std::unique_ptr<RandomAccessSource>, std::string)>;
    QueryId Start(Work work);
    // Joins the threads that are over.
    void Reap();

    std::string m_path;
    bool m_isDrive = false;
    int m_videoFormat = kConfiguredVideoFormat;
    SourceOpener m_opener;
    QueryId m_nextId = 1;
    std::list<Query> m_queries;
};

}  // namespace quorvan

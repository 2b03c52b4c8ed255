// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/open_recording.h"

#include <QCoreApplication>
#include <utility>

#include "app/session/cancellable_source.h"
#include "app/session/clip_job.h"
#include "media/record_reader.h"

namespace quorvan {

// Runs probes of the open recording, such as seeking a time or measuring a jump, on threads of
// their own. Start opens a fresh source, hands it to the work function and posts the answer that
// returns to the application object's thread, where it is dropped if the query's cancel flag is
// set by then. Open and Close cancel what is running, and Reap joins finished threads at the next
// start or cancel. The query list has no lock, so these methods belong on the thread where the
// answers run.
std::unique_ptr<RandomAccessSource> OpenRecordingForProbes(const std::string& path, bool isDrive,
                                                           std::string* reason) {
    auto file = OpenRecordingFile(path, isDrive, reason);
    if (file) file->SetRandomAccess();
    return file;
}

OpenRecording::OpenRecording() : m_opener(OpenRecordingForProbes) {}

OpenRecording::~OpenRecording() {
    CancelAll();
    // CancelAll has joined only the finished threads; destroying a joinable std::thread would end
    // the program.
    for (Query& query : m_queries)
        if (query.thread.joinable()) query.thread.join();
}

void OpenRecording::Open(const std::string& path, bool isDrive, int videoFormat) {
    CancelAll();
    m_path = path;
    m_isDrive = isDrive;
    m_videoFormat = videoFormat;
}

void OpenRecording::Close() {
    CancelAll();
    m_path.clear();
    m_isDrive = false;
}

void OpenRecording::SetSourceOpener(SourceOpener opener) {
    m_opener = opener ? std::move(opener) : SourceOpener(OpenRecordingForProbes);
}

OpenRecording::QueryId OpenRecording::Start(Work work) {
    Reap();
    Query& query = m_queries.emplace_back();
    query.id = m_nextId++;
    // Shared by the query, its thread and the posted answer, so the flags outlive a reaped query.
    // CancellableSource holds only a reference to cancel and relies on this.
    query.state = std::make_shared<QueryState>();
    // The thread gets copies of the path, kind and opener, so a later Open or Close cannot change
    // them under it.
    query.thread = std::thread([state = query.state, opener = m_opener, path = m_path,
                                isDrive = m_isDrive, work = std::move(work)] {
        std::string reason;
        std::unique_ptr<RandomAccessSource> source;
        if (!state->cancel.load()) {
            source = opener(path, isDrive, &reason);
            if (source)
                source = std::make_unique<CancellableSource>(std::move(source), state->cancel);
        }
        std::function<void()> answer = work(std::move(source), std::move(reason));
        if (!state->cancel.load() && QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, answer = std::move(answer)] {
                    // Checked again because a cancel may come after the answer was posted but
                    // before it runs.
                    if (state->cancel.load() || state->answered) return;
                    state->answered = true;
                    answer();
                },
                Qt::QueuedConnection);
        }
        // Set last, so that when Reap sees it the join has almost nothing left to wait for.
        state->over.store(true);
    });
    return query.id;
}

void OpenRecording::Reap() {
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        if (it->state->over.load()) {
            it->thread.join();
            it = m_queries.erase(it);
        } else {
            ++it;
        }
    }
}

void OpenRecording::Cancel(QueryId id) {
    for (Query& query : m_queries)
        if (query.id == id) query.state->cancel.store(true);
    Reap();
}

void OpenRecording::CancelAll() {
    for (Query& query : m_queries) query.state->cancel.store(true);
    Reap();
}

bool OpenRecording::Pending(QueryId id) const {
    for (const Query& query : m_queries)
        if (query.id == id) return !query.state->cancel.load() && !query.state->answered;
    return false;
}

OpenRecording::QueryId OpenRecording::MeasureJump(uint64_t size,
                                                  std::function<void(uint64_t)> done) {
    // Layout is taken here, before the thread starts, so the worker does not read this object's
    // members.
    return Start([layout = Layout(), size, done = std::move(done)](
                     std::unique_ptr<RandomAccessSource> source, std::string) {
        const uint64_t bytes = MeasureJumpBytes(source.get(), layout, size);
        return std::function<void()>([done, bytes] { done(bytes); });
    });
}

OpenRecording::QueryId OpenRecording::FindTimes(std::function<void(RecordedSpan)> done) {
    return Start([layout = Layout(), done = std::move(done)](
                     std::unique_ptr<RandomAccessSource> source, std::string) {
        RecordedSpan span;
        // When the recording does not open, done still gets its call, with a default span.
        if (source) span = FindRecordedSpan(*source, layout);
        return std::function<void()>([done, span] { done(span); });
    });
}

OpenRecording::QueryId OpenRecording::SeekTime(const FrameTime& localTime,
                                               std::function<void(TimeSeekAnswer)> done) {
    return Start([layout = Layout(), localTime, done = std::move(done)](
                     std::unique_ptr<RandomAccessSource> source, std::string reason) {
        TimeSeekAnswer answer;
        answer.opened = source != nullptr;
        answer.reason = std::move(reason);
        if (source) answer.result = SeekToTime(*source, layout, localTime);
        return std::function<void()>([done, answer] { done(answer); });
    });
}

OpenRecording::QueryId OpenRecording::FindSpanFacts(const ByteSpan& span,
                                                    std::function<void(SpanFacts)> done) {
    return Start([layout = Layout(), span, done = std::move(done)](
                     std::unique_ptr<RandomAccessSource> source, std::string) {
        const SpanFacts facts = ProbeSpan(std::move(source), layout, span);
        return std::function<void()>([done, facts] { done(facts); });
    });
}

std::unique_ptr<ClipJob> OpenRecording::SaveClip(uint64_t from, uint64_t to,
                                                 const std::string& target) const {
    if (!IsOpen()) return nullptr;
    // The job holds its own copies of the request and opener and is not among m_queries, so
    // CancelAll does not stop it; the caller owns it and ends it by destroying it.
    return std::make_unique<ClipJob>(ClipRequest{m_path, m_isDrive, from, to, target}, m_opener);
}

}  // namespace quorvan

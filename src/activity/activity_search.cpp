// SPDX-License-Identifier: GPL-3.0-or-later
#include "activity/activity_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "frame/frame_time.h"
#include "media/drive_range.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"

namespace quorvan {

namespace {

constexpr uint64_t kOpen = std::numeric_limits<uint64_t>::max();

// Bytes read in one go, from `begin` (a block boundary) on. A unit is named by where it
// ends (the reader's position after it); units ending at `limit` or beyond are not read.
struct Segment {
    uint64_t begin = 0, end = 0;
    uint64_t limit = kOpen;
};

// How an input is read: its segments in recorded order.
struct Plan {
    ActivityRequest request;
    bool ok = true;
    std::string reason;
    bool ring = false;
    std::vector<Segment> segments;
    uint64_t total = 1;  // bytes, for progress
};

bool OpenReader(const ActivityRequest& request, CRecordReader& reader, std::string* reason) {
    RecordingMessageSink messages;
    reader.SetMessageSink(&messages);
    reader.SetFormat(request.videoFormat);
    const bool ok = reader.Open(request.input, request.isDrive);
    reader.SetMessageSink(nullptr);
    if (!ok) {
        *reason = "Open Error";
        if (!messages.messages.empty() && !messages.messages[0].detail.empty())
            *reason += " (" + messages.messages[0].detail + ")";
    }
    return ok;
}

Plan MakePlan(const ActivityRequest& request) {
    Plan plan;
    plan.request = request;
    CRecordReader reader;
    if (!OpenReader(request, reader, &plan.reason)) {
        plan.ok = false;
        return plan;
    }
    const uint64_t size = reader.Size();
    if (!request.isDrive) {
        if (size > 0) plan.segments.push_back({0, size, kOpen});
        plan.total = std::max<uint64_t>(size, 1);
        return plan;
    }
    // A drive's time range in ring order. Coded maps need no earlier picture, so reading
    // starts right at the range; round a wrapped disk's end it goes on from block 0 up to
    // the units that end past where it started.
    std::string why;
    auto file = OpenRecordingFile(request.input, true, &why);
    if (!file) {
        plan.ok = false;
        plan.reason = "Open Error (" + why + ")";
        return plan;
    }
    file->SetRandomAccess();
    const DriveRange range =
        FindDriveRange(*file, request.videoFormat, request.fromSeconds, request.toSeconds);
    if (!range.any) {
        if (!range.why.empty()) {
            plan.ok = false;
            plan.reason = range.why;
        }
        return plan;  // nothing recorded in the range: no events
    }
    plan.ring = true;
    if (range.fromByte < size) plan.segments.push_back({range.fromByte, size, kOpen});
    if (range.wraps && range.fromByte > 0)
        plan.segments.push_back({0, range.fromByte, range.fromByte + 1});
    plan.total = std::max<uint64_t>(range.wraps ? size : size - std::min(range.fromByte, size), 1);
    return plan;
}

enum class Outcome { Done, Stopped, Interrupted, Failed };

// The reading of one stretch: from begin, the units ending in [lower, upper), where upper
// is asked for (once) only when a unit ends beyond `end`.
struct Stretch {
    uint64_t begin = 0, end = 0;
    uint64_t lower = 0;
    std::function<uint64_t()> upper;  // null: the segment's limit
    uint64_t limit = kOpen;
};

// Reads a stretch into the scanner as the one-thread search reads the input. tick(position,
// units) is called every 256 units; false from it interrupts.
template <class Tick>
Outcome ReadStretch(const Plan& plan, const Stretch& stretch, CRecordReader& reader, uint8_t* unit,
                    ActivityScanner& scanner, Tick&& tick) {
    const ActivityRequest& request = plan.request;
    const bool timeRange = request.fromSeconds >= 0 || request.toSeconds >= 0;
    uint64_t upper = stretch.upper ? kOpen : stretch.limit;
    bool upperKnown = !stretch.upper;
    // Whether a unit ending at e belongs to a later stretch (or past the segment).
    const auto beyond = [&](uint64_t e) {
        if (!upperKnown) {
            if (e <= stretch.end) return false;  // before any later stretch's first unit
            upper = stretch.upper();
            upperKnown = true;
        }
        return e >= upper;
    };
    if (!reader.SetPosition(stretch.begin)) return Outcome::Done;
    uint64_t units = 0;
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t length = reader.ReadNext(unit);
        if (!length) {
            if (reader.Position() <= before) return Outcome::Done;  // the end
            if (beyond(reader.Position() + 1)) return Outcome::Done;
            continue;  // a failing block, crossed
        }
        const uint64_t position = reader.Position();
        if (beyond(position)) return Outcome::Done;
        if (position < stretch.lower) continue;  // an earlier stretch's
        if ((++units & 255) == 0 && !tick(position, units)) return Outcome::Interrupted;
        if (reader.Audio()) continue;
        FrameTime time{};
        const bool timed = reader.CurrentTime(&time) != 0;
        const int64_t second = timed ? FrameSeconds(time) : -1;
        if (timeRange) {
            if (!timed) continue;
            if (request.toSeconds >= 0 && second >= request.toSeconds) {
                if (plan.ring) return Outcome::Stopped;
                continue;
            }
            if (second < request.fromSeconds) {
                // Round the ring past the newest block, the older recording comes back.
                if (plan.ring && request.fromSeconds >= 0) return Outcome::Stopped;
                continue;
            }
        }
        scanner.TakeVideoUnit(unit, length, second, position);
    }
}

// Where the first unit read from a stretch's start ends; nothing when the reading passes
// the stretch's end (or the input's) first: the stretch then starts no unit of its own.
std::optional<uint64_t> FirstUnitEnd(const ActivityRequest& request, uint64_t begin, uint64_t end,
                                     uint8_t* unit) {
    CRecordReader reader;
    std::string reason;
    if (!OpenReader(request, reader, &reason) || !reader.SetPosition(begin)) return std::nullopt;
    for (;;) {
        const uint64_t before = reader.Position();
        if (reader.ReadNext(unit)) return reader.Position();
        if (reader.Position() <= before || reader.Position() >= end) return std::nullopt;
    }
}

bool SearchOneThread(const Plan& plan, ActivityObserver* observer, ActivityResult* result,
                     std::string* reason) {
    const ActivityRequest& request = plan.request;
    CRecordReader reader;
    if (!OpenReader(request, reader, reason)) return false;
    ActivityScanner scanner(request.settings);
    scanner.Reset(request.videoFormat);
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    uint64_t before = 0;  // bytes of the segments read
    bool stopped = false;
    for (const Segment& segment : plan.segments) {
        Stretch stretch{segment.begin, segment.end, 0, nullptr, segment.limit};
        const Outcome outcome = ReadStretch(
            plan, stretch, reader, unit.get(), scanner, [&](uint64_t position, uint64_t) {
                if (!observer) return true;
                const uint64_t done = before + position - segment.begin;
                observer->Progress(std::min(done, plan.total), plan.total, scanner.Pictures());
                return !observer->Stop();
            });
        if (outcome == Outcome::Interrupted) {
            *reason = "interrupted";
            return false;
        }
        if (outcome == Outcome::Stopped) {
            stopped = true;
            break;
        }
        before += segment.end - segment.begin;
    }
    (void)stopped;
    if (observer) observer->Progress(plan.total, plan.total, scanner.Pictures());
    result->pictures = scanner.Pictures();
    result->failed = scanner.Failed();
    result->events = scanner.Finish();
    result->map = scanner.Map();
    return true;
}

// One stretch of the work shared by the workers.
struct Job {
    size_t input = 0;
    size_t segment = 0;
    uint64_t begin = 0, end = 0;
    bool first = false, last = false;  // of its segment
    // Where the first unit read from begin ends (FirstUnitEnd), found once by whoever needs it.
    std::once_flag probed;
    std::optional<uint64_t> firstEnd;
    // The outcome, once done.
    bool done = false;
    Outcome outcome = Outcome::Done;
    std::string reason;
    ActivityPiece piece;
};

class SharedSearch {
  public:
    SharedSearch(const std::vector<ActivityRequest>& requests, int threads,
                 ActivityObserver* observer, const ActivityDone& done)
        : m_threads(threads), m_observer(observer), m_done(done) {
        for (const ActivityRequest& r : requests) m_plans.push_back(MakePlan(r));
    }

    bool Run() {
        MakeJobs();
        m_cancelled = std::make_unique<std::atomic<bool>[]>(m_plans.size());
        for (size_t i = 0; i < m_plans.size(); ++i) m_cancelled[i] = false;
        std::vector<std::thread> workers;
        const int count =
            int(std::min<size_t>(size_t(m_threads), std::max<size_t>(m_jobs.size(), 1)));
        for (int k = 0; k < count; ++k) workers.emplace_back([this] { Work(); });
        const bool ok = Merge();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : workers) t.join();
        return ok;
    }

  private:
    void MakeJobs() {
        uint64_t all = 0;
        for (const Plan& plan : m_plans)
            for (const Segment& s : plan.segments) all += s.end - s.begin;
        for (size_t i = 0; i < m_plans.size(); ++i) {
            const Plan& plan = m_plans[i];
            m_firstJob.push_back(m_jobs.size());
            uint64_t size = plan.request.stretchBytes;
            if (size == 0)
                size = std::clamp<uint64_t>(all / (uint64_t(m_threads) * 8), 256 << 10, 64 << 20);
            size =
                std::max<uint64_t>((size + kBlockSize - 1) / kBlockSize * kBlockSize, kBlockSize);
            for (size_t s = 0; plan.ok && s < plan.segments.size(); ++s) {
                const Segment& segment = plan.segments[s];
                for (uint64_t at = segment.begin; at < segment.end; at += size) {
                    auto job = std::make_unique<Job>();
                    job->input = i;
                    job->segment = s;
                    job->begin = at;
                    job->end = std::min(segment.end, at + size);
                    job->first = at == segment.begin;
                    job->last = job->end == segment.end;
                    m_jobs.push_back(std::move(job));
                }
            }
        }
        m_firstJob.push_back(m_jobs.size());
    }

    // The first byte position at which units belong to job j's reading: where its first
    // unit ends, or, when it starts none, the next job's; the segment's limit at most.
    uint64_t Bound(size_t j, uint8_t* unit) {
        const Segment& segment = m_plans[m_jobs[j]->input].segments[m_jobs[j]->segment];
        for (;; ++j) {
            Job& job = *m_jobs[j];
            std::call_once(job.probed, [&] {
                job.firstEnd = FirstUnitEnd(m_plans[job.input].request, job.begin, job.end, unit);
            });
            if (job.firstEnd) return std::min(*job.firstEnd, segment.limit);
            if (job.last) return segment.limit;
        }
    }

    // unit: for the units read; probe: for reading ahead from a later stretch's start.
    void RunJob(size_t j, CRecordReader& reader, uint8_t* unit, uint8_t* probe) {
        Job& job = *m_jobs[j];
        const Plan& plan = m_plans[job.input];
        const Segment& segment = plan.segments[job.segment];
        if (!reader.IsOpen() || reader.Path() != plan.request.input) {
            reader.Close();
            if (!OpenReader(plan.request, reader, &job.reason)) {
                job.outcome = Outcome::Failed;
                return;
            }
        }
        ActivityScanner scanner(plan.request.settings);
        scanner.Reset(plan.request.videoFormat);
        scanner.SetRecord(true);
        Stretch stretch;
        stretch.begin = job.begin;
        stretch.end = job.end;
        stretch.limit = segment.limit;
        stretch.lower = job.first ? 0 : Bound(j, probe);
        if (!job.last) stretch.upper = [&] { return Bound(j + 1, probe); };
        job.outcome = ReadStretch(plan, stretch, reader, unit, scanner, [&](uint64_t, uint64_t) {
            return !m_cancelled[job.input].load(std::memory_order_relaxed);
        });
        job.piece = scanner.TakePiece();
    }

    void Work() {
        CRecordReader reader;
        auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
        auto probe = std::make_unique<uint8_t[]>(kMaxVideoUnit);
        for (;;) {
            size_t j;
            {
                std::unique_lock lock(m_mutex);
                // Never far ahead of the joining, so that waiting pieces stay few.
                const size_t window = size_t(m_threads) * 4 + 2;
                m_wake.wait(lock, [&] {
                    return m_stop || m_next >= m_jobs.size() || m_next < m_merged + window;
                });
                if (m_stop || m_next >= m_jobs.size()) return;
                j = m_next++;
            }
            Job& job = *m_jobs[j];
            if (m_cancelled[job.input])
                job.outcome = Outcome::Interrupted;
            else
                RunJob(j, reader, unit.get(), probe.get());
            m_bytesDone += job.end - job.begin;
            {
                std::lock_guard lock(m_mutex);
                job.done = true;
            }
            m_finished.notify_all();
        }
    }

    void CancelAll() {
        for (size_t i = 0; i < m_plans.size(); ++i) m_cancelled[i] = true;
    }

    // Joins each input's pieces in order on this thread and hands the input over.
    bool Merge() {
        uint64_t total = 0;
        for (const Plan& plan : m_plans) total += plan.total;
        uint64_t pictures = 0;
        for (size_t i = 0; i < m_plans.size(); ++i) {
            const Plan& plan = m_plans[i];
            if (!plan.ok) {
                m_done(i, false, {}, plan.reason);
                continue;
            }
            ActivityScanner scanner(plan.request.settings);
            scanner.Reset(plan.request.videoFormat);
            bool ok = true, stopped = false;
            std::string reason;
            for (size_t j = m_firstJob[i]; j < m_firstJob[i + 1]; ++j) {
                Job& job = *m_jobs[j];
                {
                    std::unique_lock lock(m_mutex);
                    while (!job.done) {
                        m_finished.wait_for(lock, std::chrono::milliseconds(100));
                        if (!m_observer) continue;
                        lock.unlock();
                        m_observer->Progress(std::min(m_bytesDone.load(), total), total,
                                             pictures + scanner.Pictures());
                        const bool stop = m_observer->Stop();
                        lock.lock();
                        if (stop) {
                            CancelAll();
                            return false;
                        }
                    }
                }
                if (ok && !stopped) {
                    if (job.outcome == Outcome::Failed) {
                        ok = false;
                        reason = job.reason;
                        m_cancelled[i] = true;
                    } else if (job.outcome == Outcome::Interrupted) {
                        CancelAll();
                        return false;
                    } else {
                        scanner.Join(std::move(job.piece));
                        if (job.outcome == Outcome::Stopped) {
                            stopped = true;
                            m_cancelled[i] = true;  // the rest lies beyond the range
                        }
                    }
                }
                job.piece = ActivityPiece{};
                {
                    std::lock_guard lock(m_mutex);
                    m_merged = j + 1;
                }
                m_wake.notify_all();
                if (m_observer && m_observer->Stop()) {
                    CancelAll();
                    return false;
                }
            }
            pictures += scanner.Pictures();
            ActivityResult result;
            if (ok) {
                result.pictures = scanner.Pictures();
                result.failed = scanner.Failed();
                result.events = scanner.Finish();
                result.map = scanner.Map();
            }
            m_done(i, ok, std::move(result), reason);
        }
        if (m_observer) m_observer->Progress(total, total, pictures);
        return true;
    }

    const int m_threads;
    ActivityObserver* const m_observer;
    const ActivityDone& m_done;
    std::vector<Plan> m_plans;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<size_t> m_firstJob;  // per input, and the end
    std::unique_ptr<std::atomic<bool>[]> m_cancelled;
    std::atomic<uint64_t> m_bytesDone{0};
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    size_t m_next = 0, m_merged = 0;
    bool m_stop = false;
};

}  // namespace

int ActivityThreads(int threads) {
    if (threads > 0) return threads;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

bool SearchActivities(const std::vector<ActivityRequest>& requests, int threads,
                      ActivityObserver* observer, const ActivityDone& done) {
    threads = ActivityThreads(threads);
    if (threads == 1) {
        for (size_t i = 0; i < requests.size(); ++i) {
            const Plan plan = MakePlan(requests[i]);
            ActivityResult result;
            std::string reason = plan.reason;
            bool ok = plan.ok;
            if (ok && !SearchOneThread(plan, observer, &result, &reason)) {
                if (reason == "interrupted") return false;
                ok = false;
            }
            done(i, ok, std::move(result), reason);
        }
        return true;
    }
    SharedSearch search(requests, threads, observer, done);
    return search.Run();
}

bool SearchActivity(const ActivityRequest& request, ActivityObserver* observer,
                    ActivityResult* result, std::string* reason) {
    ActivityResult ignored;
    if (!result) result = &ignored;
    *result = {};
    bool ok = false;
    std::string why;
    const bool finished =
        SearchActivities({request}, request.threads, observer,
                         [&](size_t, bool good, ActivityResult&& found, const std::string& text) {
                             ok = good;
                             *result = std::move(found);
                             why = text;
                         });
    if (!finished) why = "interrupted", ok = false;
    if (!ok && reason) *reason = why;
    return ok;
}

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The open recording's queries without a window: the end blocks' loop, the jump size, the
// answers on the GUI thread as the plain functions give them, a cancel that leaves no answer
// and stops the reads, and the clip job's copy, its cancel and its refusals.

#include "app/session/open_recording.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/session/cancellable_source.h"
#include "app/session/clip_job.h"
#include "media/block_format.h"
#include "platform/file.h"
#include "support/slow_source.h"
#include "support/synthetic_disk.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::DiskShape;
using fixtures::SlowSource;
using fixtures::SyntheticDisk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Provides one QCoreApplication for the whole run. Its thread is what the tests compare against as
// the GUI thread, and WaitFor needs it to process events.
class CoreApp : public ::testing::Environment {
  public:
    // An application that already exists is left alone: m_app then stays null, and the delete in
    // TearDown does nothing to it.
    void SetUp() override {
        if (!QCoreApplication::instance()) m_app = new QCoreApplication(m_argc, m_argv);
    }
    void TearDown() override { delete m_app; }

  private:
    // QCoreApplication keeps references to argc and argv rather than copies, so they are members
    // that live as long as it does.
    int m_argc = 1;
    char m_name[16] = "session_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication* m_app = nullptr;
};
// googletest takes ownership of the environment, so nothing here deletes it. The variable exists
// for its initializer, which registers the environment before the tests are run.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApp);

// Runs the event loop until the condition holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds returns true whatever
    // the timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // An answer delivered through this thread's event queue arrives only while events are
        // processed, so a plain sleep would never see it. The short sleep after it keeps the loop
        // from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A disk recorded over its whole length; failing holds the numbers of the blocks that do not pass
// their check.
DiskShape Shape(uint64_t blocks, std::set<uint64_t> failing = {}) {
    DiskShape shape;
    shape.blocks = blocks;
    shape.recorded = blocks;
    shape.failing = std::move(failing);
    return shape;
}

// Every query's source is a disk of this shape, optionally slow.
SourceOpener DiskOpener(DiskShape shape, std::shared_ptr<SlowSource::Log> slow = nullptr,
                        size_t slowBytes = 0) {
    // The shape and the log are captured by value, so the opener can be called after this function
    // has returned, and each call makes its own disk. The path is ignored: "disk" and "other" open
    // the same content.
    return [shape, slow, slowBytes](const std::string&, bool, std::string*) {
        std::unique_ptr<RandomAccessSource> disk = std::make_unique<SyntheticDisk>(shape);
        if (slow) disk = std::make_unique<SlowSource>(std::move(disk), 200ms, slow, slowBytes);
        return disk;
    };
}

TEST(EndBlocks, TheFirstAndLastThatPassTheirCheckWithinTheProbes) {
    std::set<uint64_t> lowEnd, highEnd, allOfTheStart;
    for (uint64_t b = 0; b < 3; ++b) lowEnd.insert(b);
    for (uint64_t b = 997; b < 1000; ++b) highEnd.insert(b);
    for (uint64_t b = 0; b < kEndProbes; ++b) allOfTheStart.insert(b);
    // The end is exclusive: in "a range inside", 100 to 998, the last candidate is 997, which
    // fails, so 996 is the answer. With the first kEndProbes blocks failing, the start stays
    // unknown although good blocks follow. Where a flag is false, the block number beside it is
    // not compared.
    const struct {
        const char* name;
        std::set<uint64_t> failing;
        uint64_t first, end;
        bool firstKnown, lastKnown;
        uint64_t firstBlock, lastBlock;
    } cases[] = {
        {"all good", {}, 0, 1000, true, true, 0, 999},
        {"failing at the start", lowEnd, 0, 1000, true, true, 3, 999},
        {"failing at the end", highEnd, 0, 1000, true, true, 0, 996},
        {"a range inside", highEnd, 100, 998, true, true, 100, 996},
        {"more failing than probed", allOfTheStart, 0, 1000, false, true, 0, 999},
        {"the failing start alone", allOfTheStart, 0, kEndProbes, false, false, 0, 0},
        {"an empty range", {}, 500, 500, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticDisk disk(Shape(1000, c.failing));
        BlockProbe probe(disk, BlockLayout{disk.Shape().videoFormat, false});
        const EndBlocks ends = FindEndBlocks(probe, c.first, c.end);
        EXPECT_EQ(ends.firstKnown, c.firstKnown);
        EXPECT_EQ(ends.lastKnown, c.lastKnown);
        if (c.firstKnown) EXPECT_EQ(ends.first.block, c.firstBlock);
        if (c.lastKnown) EXPECT_EQ(ends.last.block, c.lastBlock);
        // Each end may spend at most kEndProbes reads, even when it finds nothing.
        EXPECT_LE(probe.Reads(), 2 * kEndProbes);
    }
}

// A search through the cancellable source skips a sparse image's holes as it would on the
// file itself, and a cancel does not turn the holes into data.
TEST(CancellableSource, PassesASparseImagesHolesThrough) {
    fixtures::TempFolder folder;
    const std::string path = folder / "sparse.img";
    // One MiB of data at 64 MiB in a file of 256 MiB, so there is a hole both before and after it.
    constexpr uint64_t kDataAt = uint64_t{64} << 20, kSize = uint64_t{256} << 20;
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking past the end before the first write leaves the skipped part unwritten, which a
        // file system with sparse files keeps as a hole.
        out.seekp(static_cast<std::streamoff>(kDataAt));
        out << std::string(1 << 20, 'x');
    }
    fs::resize_file(path, kSize);
    auto file = std::make_unique<ReadOnlyFile>();
    std::string reason;
    ASSERT_TRUE(file->Open(path, &reason)) << reason;
    // The file's own answers are taken first, as the values to compare with, because the file is
    // moved into the wrapper below.
    const uint64_t data = file->NextData(0), hole = file->NextHole(data);
    // Data reported at offset 0 means the leading hole was not kept, so there is nothing to
    // compare.
    if (data == 0) {
        GTEST_SKIP() << "this file system does not keep holes";
    }
    std::atomic<bool> cancel{false};
    CancellableSource source(std::move(file), cancel);
    EXPECT_EQ(source.NextData(0), data);
    EXPECT_EQ(source.NextHole(data), hole);
    // A hole found before the end of the file is the real one after the data, not just the end of
    // the file.
    EXPECT_LT(hole, kSize);
    // The source sees this later change of the flag, so the flag has to outlive it. After the
    // cancel the hole queries answer as before, while a read returns a negative result.
    cancel = true;
    EXPECT_EQ(source.NextData(0), data);
    uint8_t byte = 0;
    EXPECT_LT(source.ReadAt(data, &byte, 1), 0);
}

TEST(JumpBytes, TenSecondsAtTheMeanRateElseAHundredthInWholeBlocks) {
    SyntheticDisk disk(Shape(25 * 400));  // 25 blocks a second for 400 s
    const BlockLayout layout{disk.Shape().videoFormat, false};
    const uint64_t bytes = MeasureJumpBytes(&disk, layout, disk.Size());
    EXPECT_EQ(bytes % kBlockSize, 0u);
    // 25 blocks a second over kJumpSeconds, with two blocks of leeway because the rate is measured
    // from block times.
    EXPECT_NEAR(double(bytes / kBlockSize), 25.0 * kJumpSeconds, 2.0);
    // Without block times.
    EXPECT_EQ(MeasureJumpBytes(nullptr, layout, 1000 * kBlockSize + 7), 10 * kBlockSize);
    // A hundredth of 100 bytes is less than a block; the jump is still one whole block, never
    // zero.
    EXPECT_EQ(MeasureJumpBytes(nullptr, layout, 100), kBlockSize);
    // With all 1000 blocks failing there is no time to measure a rate from, so the result is the
    // same as without a source: 1000 / 100 = 10 blocks.
    SyntheticDisk unused(Shape(1000, [] {
        std::set<uint64_t> all;
        for (uint64_t b = 0; b < 1000; ++b) all.insert(b);
        return all;
    }()));
    EXPECT_EQ(MeasureJumpBytes(&unused, layout, unused.Size()), 10 * kBlockSize);
}

// The recording's queries read disks of the same shape as the fixture's own disk, so a test can
// work out the expected answers directly from that one. Of its 15000 blocks, the first two and the
// last fail their check.
class Queries : public ::testing::Test {
  protected:
    Queries() : disk(Shape(25 * 600, {0, 1, 14999})) {
        recording.SetSourceOpener(DiskOpener(disk.Shape()));
        recording.Open("disk", false, disk.Shape().videoFormat);
    }
    BlockLayout Layout() const { return BlockLayout{disk.Shape().videoFormat, false}; }
    // Waits for the answer; true when it came on the GUI thread.
    template <class Answer>
    bool Answered(const std::optional<Answer>& answer, const bool& onGuiThread) {
        // Both arguments are references: the flag is read after the wait, once the callback has
        // had its chance to clear it.
        return WaitFor([&] { return answer.has_value(); }) && onGuiThread;
    }

    SyntheticDisk disk;
    OpenRecording recording;
};

TEST_F(Queries, EachAnswersOnTheGuiThreadWhatItsFunctionFinds) {
    bool gui = true;
    // Once false it stays false, so a single callback on another thread fails the checks that
    // follow.
    auto onGui = [&] { gui = gui && QThread::currentThread() == qApp->thread(); };

    std::optional<uint64_t> jump;
    recording.MeasureJump(disk.Size(), [&](uint64_t bytes) {
        onGui();
        jump = bytes;
    });
    ASSERT_TRUE(Answered(jump, gui));
    EXPECT_EQ(*jump, MeasureJumpBytes(&disk, Layout(), disk.Size()));

    std::optional<RecordedSpan> times;
    recording.FindTimes([&](RecordedSpan span) {
        onGui();
        times = span;
    });
    ASSERT_TRUE(Answered(times, gui));
    ASSERT_TRUE(times->found);
    // Blocks 0, 1 and 14999 fail, so the times come from the nearest good blocks inside them.
    EXPECT_EQ(times->oldest.block, 2u);
    EXPECT_EQ(times->newest.block, 14998u);

    const int64_t seconds = disk.Shape().startSeconds + 321;
    std::optional<TimeSeekAnswer> seek;
    recording.SeekTime(disk.TimeOfSeconds(seconds), [&](TimeSeekAnswer answer) {
        onGui();
        seek = answer;
    });
    ASSERT_TRUE(Answered(seek, gui));
    ASSERT_TRUE(seek->opened);
    ASSERT_EQ(seek->result.outcome, TimeSeekOutcome::Found);
    EXPECT_EQ(seek->result.block.block, disk.Expected(seconds).block);

    std::optional<SpanFacts> facts;
    // The start lies 10 bytes into block 100 and counts as that block; the end is exactly where
    // block 900 begins, so the last block inside is 899.
    const ByteSpan span{100 * kBlockSize + 10, 900 * kBlockSize};
    recording.FindSpanFacts(span, [&](SpanFacts found) {
        onGui();
        facts = found;
    });
    ASSERT_TRUE(Answered(facts, gui));
    ASSERT_TRUE(facts->fromKnown && facts->toKnown);
    EXPECT_EQ(facts->from, disk.TimeOfSeconds(disk.SecondsOf(100)));
    EXPECT_EQ(facts->to, disk.TimeOfSeconds(disk.SecondsOf(899)));
}

TEST_F(Queries, ARecordingThatCannotBeOpenedAnswersWithItsReason) {
    // The fixture has already called Open with a working opener. Replacing it afterwards still
    // makes the queries fail, since they open their source through the current opener.
    recording.SetSourceOpener([](const std::string&, bool, std::string* reason) {
        *reason = "No such file or directory";
        return std::unique_ptr<RandomAccessSource>();
    });
    std::optional<TimeSeekAnswer> seek;
    recording.SeekTime(disk.TimeOfSeconds(disk.Shape().startSeconds),
                       [&](TimeSeekAnswer answer) { seek = answer; });
    std::optional<uint64_t> jump;
    // The jump has no way to report a failure; it answers with a hundredth of the size instead, 10
    // of 1000 blocks.
    recording.MeasureJump(1000 * kBlockSize, [&](uint64_t bytes) { jump = bytes; });
    std::optional<SpanFacts> facts;
    recording.FindSpanFacts({0, kBlockSize}, [&](SpanFacts found) { facts = found; });
    // The three queries are under way together, and no order among their answers is assumed.
    ASSERT_TRUE(WaitFor([&] { return seek && jump && facts; }));
    EXPECT_FALSE(seek->opened);
    EXPECT_EQ(seek->reason, "No such file or directory");
    EXPECT_EQ(*jump, 10 * kBlockSize);
    EXPECT_FALSE(facts->fromKnown || facts->toKnown || facts->channelMask);
}

// A cancelled query never answers, and its thread reads nothing more than the read under
// way; closing or replacing the recording and leaving cancel the same way.
TEST_F(Queries, ACancelledQueryGivesNoAnswerAndReadsNoMore) {
    const struct {
        const char* name;
        std::function<void(OpenRecording&, OpenRecording::QueryId)> cancel;
    } cases[] = {
        {"cancelled", [](OpenRecording& r, OpenRecording::QueryId id) { r.Cancel(id); }},
        {"closed", [](OpenRecording& r, OpenRecording::QueryId) { r.Close(); }},
        {"replaced", [](OpenRecording& r, OpenRecording::QueryId) { r.Open("other", true, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<SlowSource::Log>();
        // Opened again for each case, because the case before may have closed or replaced the
        // recording.
        recording.Open("disk", false, disk.Shape().videoFormat);
        recording.SetSourceOpener(DiskOpener(disk.Shape(), log));
        bool answered = false;
        const auto id = recording.FindTimes([&](RecordedSpan) { answered = true; });
        EXPECT_TRUE(recording.Pending(id));
        // Cancelling only after a read has started makes the cancel land inside that 200 ms read,
        // which is the case under test.
        ASSERT_TRUE(WaitFor([&] { return log->started.load() >= 1; }));
        c.cancel(recording, id);
        // Returned while the read under way still runs: nothing waited for it.
        EXPECT_EQ(log->reads.load(), 0);
        EXPECT_FALSE(recording.Pending(id));
        // The condition never holds, so this just runs the event loop for 700 ms: long enough for
        // the slow read to end and for a late answer or a second read to show.
        WaitFor([] { return false; }, 700);
        EXPECT_FALSE(answered);
        EXPECT_EQ(log->started.load(), 1);
    }
    // Leaving with a query under way waits for its one read only.
    auto log = std::make_shared<SlowSource::Log>();
    // Declared outside the inner block, so the callback's reference would still be valid after the
    // recording is destroyed.
    bool answered = false;
    {
        OpenRecording leaving;
        leaving.SetSourceOpener(DiskOpener(disk.Shape(), log));
        leaving.Open("disk", false, disk.Shape().videoFormat);
        leaving.SeekTime(disk.TimeOfSeconds(disk.Shape().startSeconds + 5),
                         [&](TimeSeekAnswer) { answered = true; });
        ASSERT_TRUE(WaitFor([&] { return log->started.load() >= 1; }));
    }
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(answered);
    EXPECT_EQ(log->started.load(), 1);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Clip : public ::testing::Test {
  protected:
    // True means the job finished in time, not that it succeeded; the tests check the outcome
    // separately.
    bool RunToEnd(ClipJob& job) {
        job.Start();
        return WaitFor([&] { return job.Finished(); });
    }
    SyntheticDisk disk{Shape(2000)};
    fixtures::TempFolder folder;
    // Initialized from folder, so it must stay declared after it.
    std::string target = folder / "clip.zrf";
};

TEST_F(Clip, TheWholeBlocksOfTheRangeAreCopied) {
    // The start rounds down to block 3 and the end, one byte into block 700, rounds up to 701, so
    // 698 blocks are expected.
    ClipJob job(ClipRequest{"disk", false, 3 * kBlockSize + 10, 700 * kBlockSize + 1, target},
                DiskOpener(disk.Shape()));
    ASSERT_TRUE(RunToEnd(job));
    EXPECT_EQ(job.Outcome(), ClipOutcome::Saved);
    EXPECT_TRUE(job.Succeeded());
    EXPECT_EQ(job.Fraction(), 1.0);
    std::vector<char> expected((701 - 3) * kBlockSize);
    ASSERT_EQ(disk.ReadAt(3 * kBlockSize, expected.data(), expected.size()),
              int64_t(expected.size()));
    EXPECT_EQ(FileBytes(target), expected);
}

// Cancelled while it looks for the clip's start (every read slow) or while it copies (the
// copy's chunks slow): it stops at its next read and leaves no file.
TEST_F(Clip, CancelledMidwayLeavesNoFile) {
    // With 0 even the first reads, which look for the start, are slow. With two blocks the search
    // runs at full speed and the copy's larger reads are the slow ones.
    const struct {
        const char* name;
        size_t slowBytes;
    } cases[] = {{"looking for the start", 0}, {"copying", 2 * kBlockSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<SlowSource::Log>();
        ClipJob job(ClipRequest{"disk", false, 0, 1900 * kBlockSize, target},
                    DiskOpener(disk.Shape(), log, c.slowBytes));
        job.Start();
        ASSERT_TRUE(WaitFor([&] { return log->started.load() > 0; }));
        // A started read alone does not show that copying has begun; progress above zero does, so
        // the cancel comes with part of the clip already copied.
        if (c.slowBytes) EXPECT_TRUE(WaitFor([&] { return job.Fraction() > 0; }));
        job.Cancel();
        ASSERT_TRUE(WaitFor([&] { return job.Finished(); }));
        EXPECT_EQ(job.Outcome(), ClipOutcome::Cancelled);
        EXPECT_FALSE(job.Succeeded());
        EXPECT_LT(log->reads.load(), 6);  // of eight chunks, or of 1900 blocks
        // The whole folder is checked, not just the target, so a partial file under another name
        // would also fail here.
        EXPECT_TRUE(folder.Names().empty());
    }
}

TEST_F(Clip, NeverOverTheRecordingAndAMissingOneIsSaid) {
    const std::string recording = folder / "rec.zrf";
    SyntheticDisk small(Shape(50));
    const std::vector<uint8_t> bytes = small.Bytes();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a job opens it.
    std::ofstream(recording, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The relative target is resolved from the link's own folder, so the link leads to the
    // recording under a different path. Comparing the path texts alone would not catch it.
    fs::create_symlink("rec.zrf", folder / "link.zrf");
    for (const std::string& onto : {recording, folder / "link.zrf"}) {
        ClipJob job(ClipRequest{recording, false, 0, 10 * kBlockSize, onto},
                    OpenRecordingForProbes);
        ASSERT_TRUE(RunToEnd(job));
        EXPECT_EQ(job.Outcome(), ClipOutcome::OntoSource) << onto;
    }
    // The refusal must come before the target is opened for writing, or the recording would
    // already have been truncated.
    EXPECT_EQ(FileBytes(recording), std::vector<char>(bytes.begin(), bytes.end()));

    ClipJob missing(ClipRequest{folder / "gone.zrf", false, 0, 10 * kBlockSize, target},
                    OpenRecordingForProbes);
    ASSERT_TRUE(RunToEnd(missing));
    EXPECT_EQ(missing.Outcome(), ClipOutcome::OpenFailed);
    EXPECT_FALSE(missing.Reason().empty());
    // A source that fails to open must not leave an empty clip behind.
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace quorvan

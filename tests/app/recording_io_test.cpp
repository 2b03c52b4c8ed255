// SPDX-License-Identifier: GPL-3.0-or-later
// No recording I/O on the GUI thread: with every read of the window's recording queries
// taking 200 ms, Go to Time, a jump, the span facts of the export and Save Clip keep the
// event loop answering, read only on other threads, and can each be cancelled.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/dialogs/export_progress_dlg.h"
#include "app/dialogs/export_video_dlg.h"
#include "app/dialogs/go_to_time_dlg.h"
#include "app/session/bookmark_store.h"
#include "app/session/open_recording.h"
#include "app/widgets/commands.h"
#include "app/widgets/frame_time_qt.h"
#include "app_test_support.h"
#include "media/block_format.h"
#include "media/time_seek.h"
#include "support/slow_source.h"

namespace quorvan {
namespace {

using namespace apptest;
using namespace std::chrono_literals;
using fixtures::SlowSource;
namespace fs = std::filesystem;

class SlowWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;
    QString clipPathAnswer;

  protected:
    bool ChooseClipPath(const QString&, const QString&, QString* path) override {
        *path = clipPathAnswer;
        return !clipPathAnswer.isEmpty();
    }
};

// Pings the event loop every few milliseconds, counting the pings answered and keeping the
// largest gap between two of them (reported, not judged: a loaded machine may stall any
// process now and then).
class Pinger {
  public:
    Pinger() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_pings;
            m_largest = std::max(m_largest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start(5);
    }
    int Pings() const { return m_pings; }
    qint64 LargestGapMs() const { return m_largest; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_pings = 0;
    qint64 m_largest = 0;
};

std::vector<char> Bytes(const std::string& path, uint64_t from = 0, uint64_t to = UINT64_MAX) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    to = std::min<uint64_t>(to, all.size());
    return {all.begin() + std::streamoff(from), all.begin() + std::streamoff(to)};
}

QDateTime ToDateTime(const FrameTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

class RecordingIo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        window.show();
        SlowDown();
        Open();
    }
    // Every query's source reads the demo at 200 ms a read (of slowBytes or more), noted in
    // a fresh log.
    void SlowDown(size_t slowBytes = 0) {
        log = std::make_shared<SlowSource::Log>();
        window.Recording().SetSourceOpener(
            [log = log, slowBytes](const std::string& path, bool isDrive, std::string* reason) {
                std::unique_ptr<RandomAccessSource> file =
                    OpenRecordingForProbes(path, isDrive, reason);
                if (file)
                    file = std::make_unique<SlowSource>(std::move(file), 200ms, log, slowBytes);
                return file;
            });
    }
    // The demo from its start: opened again in this window it would go to where it was
    // left, so that place is forgotten first.
    void Open() {
        if (const auto opened = window.OpenedRecording()) {
            const RecordingIdentity demo = *opened;
            window.CloseRecording();
            window.Bookmarks().ClearResume(demo);
        }
        window.OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
        window.OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 6; }));
    }
    void WaitForTheJumpSize() {
        ASSERT_TRUE(WaitFor([&] { return window.JumpBytes() != 0; }));
    }
    void MarkAt(uint64_t block, int command) {
        window.Engine().Seek(block * kBlockSize);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().Position() / kBlockSize >= block; }));
        window.OnCommand(command);
    }
    // The demo's block that a jump to the time of its block 900 finds.
    TimeSeekResult MiddleSeek() {
        std::string reason;
        auto file = OpenRecordingFile(DemoPath(), false, &reason);
        EXPECT_TRUE(file) << reason;
        if (!file) return {};
        BlockProbe probe(*file, BlockLayout{});
        ProbedBlock middle;
        EXPECT_TRUE(probe.Read(900, &middle));
        return SeekToTime(*file, BlockLayout{}, middle.time);
    }
    bool ReadOnTheGuiThread() { return log->ReadOn(std::this_thread::get_id()); }
    // Presses Esc once the query has started reading, from inside the wait.
    void EscapeDuringTheWait() {
        auto* escape = new QTimer(&window);
        QObject::connect(escape, &QTimer::timeout, [this, escape] {
            if (log->started.load() == 0) return;
            escape->deleteLater();
            escape->stop();
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        escape->start(5);
    }

    fixtures::TempFolder folder;
    SlowWindow window{NoArguments(), folder / "viewer.INI"};
    std::shared_ptr<SlowSource::Log> log;
};

TEST_F(RecordingIo, EachQueryKeepsTheEventLoopAnsweringAndReadsOffTheGuiThread) {
    WaitForTheJumpSize();
    const TimeSeekResult expected = MiddleSeek();
    ASSERT_EQ(expected.outcome, TimeSeekOutcome::Found);
    const std::string clip = folder / "clip.zrf";
    CPlayerEngine& e = window.Engine();
    uint64_t before = 0;
    const struct {
        const char* name;
        std::function<void()> run;
        std::function<bool()> done;
    } cases[] = {
        {"go to time",
         [&] {
             window.dialogAnswer = [&](QDialog& dialog) {
                 auto* goTo = qobject_cast<CGoToTimeDlg*>(&dialog);
                 if (goTo) goTo->Field()->setText(FullTimeText(ToDateTime(expected.block.time)));
                 return goTo != nullptr;
             };
             window.OnCommand(control::kGoToTime);
         },
         [&] {
             return e.Position() >= expected.block.block * kBlockSize &&
                    e.Position() < (expected.block.block + 64) * kBlockSize;
         }},
        {"jump",
         [&] {
             SlowDown();
             Open();
             before = e.Position();
             window.OnPlayerKey(PlayerKey::JumpForward);
             EXPECT_EQ(window.JumpBytes(), 0u) << "measured before the read came";
         },
         [&] { return window.JumpBytes() != 0 && e.Position() >= before + window.JumpBytes(); }},
        {"span facts",
         [&] {
             window.dialogAnswer = [](QDialog& dialog) {
                 auto* options = qobject_cast<CExportVideoDlg*>(&dialog);
                 EXPECT_TRUE(options && options->Span()->text().contains("МБ"));
                 return false;
             };
             window.OnCommand(control::kExportVideo);
         },
         [&] { return window.dialogTitles.contains("Экспорт видео"); }},
        {"save clip",
         [&] {
             MarkAt(300, control::kMarkIn);
             MarkAt(700, control::kMarkOut);
             window.dialogAnswer = [](QDialog&) { return false; };
             // The copy's chunks slow: the clip's start is looked for block by block, through
             // every block of this span for the demo's four cameras.
             SlowDown(2 * kBlockSize);
             window.clipPathAnswer = QString::fromStdString(clip);
             window.OnCommand(control::kSaveClip);
         },
         [&] {
             // From the full pictures before the in mark, a few blocks earlier.
             const uint64_t from = *window.Marks().In(), to = *window.Marks().Out() + kBlockSize;
             if (!fs::exists(clip) || fs::file_size(clip) < to - from) return false;
             const uint64_t earlier = fs::file_size(clip) - (to - from);
             return earlier <= from && Bytes(clip) == Bytes(DemoPath(), from - earlier, to);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowDown();
        window.dialogTitles.clear();
        {
            Pinger pinger;
            c.run();
            EXPECT_TRUE(WaitFor(c.done, 60000));
            // A read takes 200 ms, time for dozens of pings: a loop that answered fewer
            // pings than there were reads stood still while the recording was read.
            EXPECT_GE(pinger.Pings(), log->reads.load());
            std::printf("%s: %d pings, largest gap %lld ms\n", c.name, pinger.Pings(),
                        static_cast<long long>(pinger.LargestGapMs()));
        }
        EXPECT_GT(log->reads.load(), 0) << "the slow source was not read";
        EXPECT_FALSE(ReadOnTheGuiThread());
        EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Esc while a query reads, or Cancel in the clip's progress dialog: nothing follows, the
// reads stop, and the window stays.
TEST_F(RecordingIo, EachCanBeCancelled) {
    WaitForTheJumpSize();
    CPlayerEngine& e = window.Engine();
    const std::string clip = folder / "clip.zrf";
    MarkAt(300, control::kMarkIn);
    MarkAt(700, control::kMarkOut);
    int dialogs = 0;
    window.dialogAnswer = [&](QDialog& dialog) {
        if (auto* progress = qobject_cast<CExportProgressDlg*>(&dialog)) {
            EXPECT_TRUE(WaitFor([&] { return log->reads.load() > 0; }));
            progress->CancelButton()->click();
            return false;
        }
        ++dialogs;
        return false;
    };
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"go to time",
         [&] {
             EscapeDuringTheWait();
             window.OnCommand(control::kGoToTime);
         }},
        {"jump",
         [&] {
             SlowDown();
             Open();
             MarkAt(300, control::kMarkIn);
             MarkAt(700, control::kMarkOut);
             const uint64_t paused = e.Position();
             window.OnPlayerKey(PlayerKey::JumpForward);
             EXPECT_EQ(window.JumpBytes(), 0u) << "measured before the read came";
             QTest::keyClick(&window, Qt::Key_Escape);
             WaitForTheJumpSize();
             Pump(300);
             EXPECT_EQ(e.Position(), paused);
         }},
        {"span facts",
         [&] {
             EscapeDuringTheWait();
             window.OnCommand(control::kExportVideo);
         }},
        {"save clip",
         [&] {
             window.clipPathAnswer = QString::fromStdString(clip);
             window.OnCommand(control::kSaveClip);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowDown();
        dialogs = 0;
        c.run();
        const int reads = log->reads.load();
        Pump(700);
        EXPECT_LE(log->reads.load(), reads + 1) << "read on after the cancel";
        EXPECT_EQ(dialogs, 0);
        EXPECT_FALSE(window.IsExiting());
        EXPECT_FALSE(window.IsBusy());
        EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(fs::exists(clip));
    }
}

}  // namespace
}  // namespace quorvan

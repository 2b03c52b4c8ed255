// SPDX-License-Identifier: GPL-3.0-or-later
// The keys players share, in Player mode on the demo recording: each key's effect on the
// engine, that they leave every stated accelerator as it was and go to the DVR's key slot in
// Client mode; and the jump to a time, its dialog answered here.

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/dialogs/go_to_time_dlg.h"
#include "app/widgets/commands.h"
#include "app/widgets/frame_time_qt.h"
#include "app_test_support.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "media/time_seek.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Carries whole seconds only, so every comparison made through it is exact to the second and no
// finer.
QDateTime ToDateTime(const FrameTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// Seconds of the engine's current time after a base time; a large number with no time.
int64_t SecondsAfter(CPlayerEngine& e, const QDateTime& base) {
    FrameTime now;
    // No time yet gives 1 << 30, which fails every check made on the result: it is neither 0 nor
    // within 1 of 10 or 20. A WaitFor around it therefore keeps polling until a frame has a time.
    if (!e.CurrentTime(&now) || !now.IsValid()) return 1 << 30;
    return base.secsTo(ToDateTime(now));
}

// The demo recording's block at an index, read as the jump to a time reads it.
ProbedBlock DemoBlock(uint64_t index) {
    std::string reason;
    auto file = OpenRecordingFile(DemoPath(), false, &reason);
    EXPECT_TRUE(file) << reason;
    ProbedBlock block;
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failed
    // open is recorded by the EXPECT above and leaves here with a default block before the file is
    // dereferenced.
    if (!file) return block;
    BlockProbe probe(*file, BlockLayout{});
    // UINT64_MAX asks for the last block, whose index is known only once the probe has counted
    // them.
    if (index == UINT64_MAX) index = probe.Blocks() - 1;
    EXPECT_TRUE(probe.Read(index, &block)) << index;
    return block;
}

class PlayerKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WriteCaptureSettings(folder / "viewer.INI", capture));
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
        Activate();
    }
    void Activate() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void OpenDemo() {
        window->OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    }
    void Press(QKeyCombination keys) {
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
    }
    CPlayerEngine& E() { return window->Engine(); }

    // Declared first because capture is built from it, and because members are destroyed in
    // reverse: the window goes before the folder that holds its files.
    fixtures::TempFolder folder;
    std::string capture = folder / "shots";
    std::unique_ptr<TestWindow> window;
};

TEST(PlayerKeyTable, NoKeyIsAStatedAccelerator) {
    // Compares every pair of the two tables. Qt treats one sequence bound to two active shortcuts
    // as ambiguous and does not activate either normally.
    for (const PlayerKeyBinding& k : PlayerKeyTable())
        for (const Accelerator& a : AcceleratorTable())
            EXPECT_NE(k.keys, a.keys) << QKeySequence(k.keys).toString().toStdString();
}

// Each key in turn, from where the one before left the engine.
TEST_F(PlayerKeys, EachKeyActsOnTheEngine) {
    OpenDemo();
    const QDateTime first = ToDateTime(DemoBlock(0).time);
    const QDateTime last = ToDateTime(DemoBlock(UINT64_MAX).time);
    uint64_t mark = 0;
    struct Case {
        QKeyCombination keys;
        const char* effect;
        std::function<bool()> done;
        std::function<void()> before;
    };
    const Case cases[] = {
        {Qt::Key_Space, "pauses", [&] { return E().PlayState() == 6; }, nullptr},
        {Qt::Key_Space, "plays on", [&] { return E().PlayState() == 2; }, nullptr},
        {Qt::Key_BracketRight, "faster: 2", [&] { return E().Speed() == 2.0; }, nullptr},
        {Qt::Key_BracketRight, "faster: 4", [&] { return E().Speed() == 4.0; }, nullptr},
        {Qt::Key_BracketLeft, "slower: 2", [&] { return E().Speed() == 2.0; }, nullptr},
        {Qt::Key_BracketLeft, "slower: 1", [&] { return E().Speed() == 1.0; }, nullptr},
        {Qt::Key_BracketLeft, "slower: 0.5", [&] { return E().Speed() == 0.5; }, nullptr},
        {Qt::Key_Home, "to the first block",
         [&] { return E().PlayState() == 6 && SecondsAfter(E(), first) == 0; }, nullptr},
        {Qt::Key_Right, "about 10 s on",
         [&] { return E().PlayState() == 6 && std::abs(SecondsAfter(E(), first) - 10) <= 1; },
         nullptr},
        {Qt::Key_Right, "about 10 s more",
         [&] { return E().PlayState() == 6 && std::abs(SecondsAfter(E(), first) - 20) <= 1; },
         nullptr},
        {Qt::Key_Left, "about 10 s back",
         [&] { return E().PlayState() == 6 && std::abs(SecondsAfter(E(), first) - 10) <= 1; },
         [&] { mark = E().Position(); }},
        {Qt::Key_Period, "a frame on",
         [&] { return E().PlayState() == 6 && E().Position() > mark; },
         [&] { mark = E().Position(); }},
        {Qt::Key_Comma, "a frame back",
         [&] { return E().PlayState() == 6 && E().Position() < mark; },
         [&] { mark = E().Position(); }},
        {Qt::Key_End, "to the last block",
         [&] { return E().PlayState() == 6 && std::abs(SecondsAfter(E(), last)) <= 1; }, nullptr},
        {Qt::Key_Space, "plays at the speed kept", [&] { return E().PlayState() == 2; }, nullptr},
    };
    for (const Case& c : cases) {
        if (c.before) c.before();
        Press(c.keys);
        EXPECT_TRUE(WaitFor(c.done))
            << QKeySequence(c.keys).toString().toStdString() << ": " << c.effect;
    }
    EXPECT_EQ(E().Speed(), 0.5);
}

TEST_F(PlayerKeys, SnapshotAndTheKeyList) {
    OpenDemo();
    Press(QKeyCombination(Qt::Key_S));
    // The folder may not exist until the snapshot is written, and fs::is_empty throws on a missing
    // path, so fs::exists is asked first.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(capture) && !fs::is_empty(capture); }));
    Press(QKeyCombination(Qt::Key_F1));
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages[0].contains("Пробел")) << window->messages[0].toStdString();
    EXPECT_TRUE(window->messages[0].contains("Ctrl+G"));
}

// The stated accelerators do what they did, with the new keys beside them.
TEST_F(PlayerKeys, EveryStatedAcceleratorStillActs) {
    window->fileAnswer = QString::fromStdString(DemoPath());
    struct Case {
        QKeyCombination keys;
        std::function<bool()> done;
    };
    uint64_t mark = 0;
    const Case cases[] = {
        {Qt::CTRL | Qt::Key_O, [&] { return E().PlayState() == 2; }},
        {Qt::CTRL | Qt::Key_P, [&] { return E().PlayState() == 6; }},
        // A step in a grid reads a picture for each cell: it is over once paused again.
        {Qt::CTRL | Qt::Key_N, [&] { return E().PlayState() == 6 && E().Position() > mark; }},
        {Qt::CTRL | Qt::Key_V, [&] { return E().PlayState() == 6 && E().Position() < mark; }},
        {Qt::CTRL | Qt::Key_F, [&] { return window->CommandChecked(control::kStandardSize); }},
        {QKeyCombination(Qt::Key_F10),
         [&] { return window->dialogTitles == QStringList{"О программе Quorvan Viewer"}; }},
        {Qt::CTRL | Qt::Key_C, [&] { return !E().HasThread() && E().PlayState() == 0; }},
    };
    ASSERT_EQ(std::size(cases), AcceleratorTable().size());
    for (const Case& c : cases) {
        mark = E().Position();
        Press(c.keys);
        EXPECT_TRUE(WaitFor(c.done)) << QKeySequence(c.keys).toString().toStdString();
        Activate();  // the about box took the focus away
    }
}

// In Client mode the keys are the DVR's: they fill the last-key slot and move nothing here.
TEST_F(PlayerKeys, InClientModeTheKeysGoToTheKeySlot) {
    window->ToClientMode();
    // Discards whatever key is already there, so the reads below answer for the presses made here.
    TakeLastKey();
    Press(QKeyCombination(Qt::Key_Right));
    // The slot holds Windows virtual-key codes: 0x27 for the right arrow, where Qt's own Key_Right
    // is 0x01000014.
    EXPECT_EQ(TakeLastKey(), 0x27);
    Press(QKeyCombination(Qt::Key_Space));
    EXPECT_EQ(TakeLastKey(), 0x20);
    Press(QKeyCombination(Qt::Key_F1));
    EXPECT_TRUE(window->messages.isEmpty());
}

TEST_F(PlayerKeys, GoToTimeSeeksToTheBlockOfTheTime) {
    OpenDemo();
    Press(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return E().PlayState() == 6; }));
    FrameTime shown;
    ASSERT_TRUE(E().CurrentTime(&shown));
    QString offered, span, problem;
    QString answer;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto& goTo = static_cast<CGoToTimeDlg&>(dialog);
        offered = goTo.Field()->text();
        span = goTo.SpanLine()->text();
        goTo.Field()->setText(answer);
        problem = goTo.Problem()->text();
        return true;
    };
    const ProbedBlock middle = DemoBlock(900);
    const ProbedBlock lastBlock = DemoBlock(UINT64_MAX);
    std::string reason;
    auto file = OpenRecordingFile(DemoPath(), false, &reason);
    ASSERT_TRUE(file);
    const TimeSeekResult expected = SeekToTime(*file, BlockLayout{}, middle.time);
    ASSERT_EQ(expected.outcome, TimeSeekOutcome::Found);

    // Typed in full: the dialog offers the shown time and the recording's span.
    answer = FullTimeText(ToDateTime(middle.time));
    Press(Qt::CTRL | Qt::Key_G);
    EXPECT_EQ(offered, FullTimeText(ToDateTime(shown)));
    EXPECT_EQ(span, "Запись: с " + FullTimeText(ToDateTime(DemoBlock(0).time)) + " по " +
                        FullTimeText(ToDateTime(lastBlock.time)));
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(WaitFor([&] {
        FrameTime now;
        return E().PlayState() == 6 && E().CurrentTime(&now) &&
               ToDateTime(now) == ToDateTime(expected.block.time);
    }));
    EXPECT_GE(E().Position(), expected.block.block * kBlockSize);
    EXPECT_LT(E().Position(), (expected.block.block + 64) * kBlockSize);
    EXPECT_TRUE(window->messages.isEmpty());

    // The clock time alone, on the recording's day: the first block.
    answer = ToDateTime(DemoBlock(0).time).time().toString("HH:mm:ss");
    window->OnCommand(control::kGoToTime);
    EXPECT_TRUE(WaitFor([&] { return SecondsAfter(E(), ToDateTime(DemoBlock(0).time)) == 0; }));

    // Before the first block and after the last: said in the dialog, and nothing moves.
    for (const QDateTime& outside :
         {ToDateTime(DemoBlock(0).time).addSecs(-1), ToDateTime(lastBlock.time).addSecs(1)}) {
        answer = FullTimeText(outside);
        Pump(100);
        const uint64_t before = E().Position();
        window->OnCommand(control::kGoToTime);
        EXPECT_TRUE(problem.startsWith(answer)) << problem.toStdString();
        Pump(100);
        EXPECT_EQ(E().Position(), before);
    }
    // Text that is not a time is refused, not read as another time.
    answer = "2026-01-15 10:00";
    window->OnCommand(control::kGoToTime);
    EXPECT_TRUE(problem.contains("ГГГГ-ММ-ДД ЧЧ:ММ:СС")) << problem.toStdString();
    EXPECT_TRUE(window->messages.isEmpty());

    // Off in Client mode and with nothing open.
    const int dialogs = window->dialogTitles.size();
    window->ToClientMode();
    window->OnCommand(control::kGoToTime);
    window->ToPlayerMode();
    window->CloseRecording();
    window->OnCommand(control::kGoToTime);
    EXPECT_EQ(window->dialogTitles.size(), dialogs);
}

}  // namespace
}  // namespace quorvan

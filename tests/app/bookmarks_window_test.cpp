// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmarks, recent opens and resume in the window, on the demo recording: B and its name,
// the list's jump, rename and delete, all there again in a window started afresh; a damaged
// file said, kept and set aside only when the user agrees; and a table of opens and
// restarts for the recent list and the position a recording starts at.

#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialogs/bookmarks_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "export/avi_test_support.h"
#include "media/block_format.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BookmarksWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WriteCaptureSettings(folder / "viewer.INI", capture));
        Start();
    }
    // A new window, as a new start of the program would make, on the same data folder.
    void Start() {
        if (window) window->close();
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI", data);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void Open(const std::string& path) {
        window->OpenRecording(QString::fromStdString(path), false);
        // Playing, or already paused where a resumed recording was left (a jump pauses).
        ASSERT_TRUE(WaitFor([&] { return E().PlayState() == 2 || E().PlayState() == 6; }));
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    }
    // Paused at a block: the engine's position there, which B and the way out take.
    uint64_t PauseAt(uint64_t position) {
        E().Pause();
        EXPECT_TRUE(WaitFor([&] { return E().PlayState() == 6; }));
        E().Seek(position);
        EXPECT_TRUE(WaitFor([&] {
            return E().CommandTaken() && E().PlayState() == 6 && E().Position() >= position;
        }));
        return E().Position();
    }
    void Press(QKeyCombination keys) {
        // A dialog shown before took the focus with it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
    }
    // B, its name typed and OK pressed.
    void Bookmark(const QString& name) {
        window->dialogAnswer = [name](QDialog& dialog) {
            auto* ask = qobject_cast<QInputDialog*>(&dialog);
            if (!ask) return false;
            ask->setTextValue(name);
            return true;
        };
        Press(QKeyCombination(Qt::Key_B));
    }
    std::vector<quorvan::Bookmark> Stored() {
        window->Bookmarks().Load();
        return window->Bookmarks().Bookmarks(*window->OpenedRecording());
    }
    CPlayerEngine& E() { return window->Engine(); }
    std::string StoreFile() const { return data + "/quorvan/bookmarks.json"; }

    fixtures::TempFolder folder;
    std::string data = folder / "data";
    std::string capture = folder / "capture";
    std::unique_ptr<TestWindow> window;
};

TEST_F(BookmarksWindow, AddedRenamedDeletedAndThereAgainAfterARestart) {
    Open(DemoPath());
    const uint64_t a = PauseAt(40 * kBlockSize);
    Bookmark("Gate");
    const uint64_t b = PauseAt(200 * kBlockSize);
    Bookmark("");  // the name is optional
    E().SetLayout(1, 2);
    const uint64_t c = PauseAt(120 * kBlockSize);
    Bookmark("Van");
    // Cancelled: nothing added.
    window->dialogAnswer = [](QDialog&) { return false; };
    Press(QKeyCombination(Qt::Key_B));
    ASSERT_EQ(window->dialogTitles.size(), 4);
    EXPECT_EQ(window->dialogTitles[0], "Добавить закладку");
    std::vector<quorvan::Bookmark> list = Stored();
    ASSERT_EQ(list.size(), 3u);
    // In the recording's order, each with the time of its picture and its camera.
    EXPECT_EQ(list[0].position, a / kBlockSize * kBlockSize);
    EXPECT_EQ(list[0].name, "Gate");
    EXPECT_EQ(list[0].camera, 0);  // a grid: all cameras
    EXPECT_EQ(list[1].position, c / kBlockSize * kBlockSize);
    EXPECT_EQ(list[1].camera, 3);
    EXPECT_EQ(list[2].position, b / kBlockSize * kBlockSize);
    EXPECT_EQ(list[2].name, "");
    for (const auto& bm : list) EXPECT_EQ(bm.time.size(), 19) << bm.time.toStdString();
    EXPECT_LT(list[0].time, list[2].time);

    window->CloseRecording();
    Start();
    Open(DemoPath());
    ASSERT_EQ(Stored().size(), 3u);
    // The list: rename the second in place, delete the first, jump to what is then first.
    PauseAt(0);
    int rows = -1;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* list = dynamic_cast<CBookmarksDlg*>(&dialog);
        if (!list) return false;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* tree = list->List();
        rows = tree->topLevelItemCount();
        EXPECT_EQ(tree->topLevelItem(1)->text(1), "Камера 3");
        EXPECT_EQ(tree->topLevelItem(0)->text(1), "Все камеры");
        tree->topLevelItem(1)->setText(2, "Courier van");
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_Delete);
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_TRUE(list->Problem()->isHidden());
        const QRect first = tree->visualItemRect(tree->topLevelItem(0));
        // The press the double-click follows, as a real mouse sends it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, first.center());
        EXPECT_TRUE(list->Chosen());
        return dialog.result() == QDialog::Accepted;
    };
    Press(Qt::CTRL | Qt::Key_B);
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(WaitFor([&] { return E().Position() / kBlockSize == c / kBlockSize; }))
        << E().Position() << " " << c;
    list = Stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Courier van");
    EXPECT_EQ(list[1].position, b / kBlockSize * kBlockSize);

    // And again after a restart.
    window->CloseRecording();
    Start();
    Open(DemoPath());
    list = Stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Courier van");
}

TEST_F(BookmarksWindow, ADamagedFileIsSaidKeptAndSetAsideOnlyWhenTheUserAgrees) {
    window->close();
    window.reset();
    fs::create_directories(data + "/quorvan");
    const std::string damaged = R"({"version":1,"recent":[],"recordings":[{"key":)";
    fixtures::WriteFileText(StoreFile(), damaged);
    Start();
    Open(DemoPath());
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages[0].contains("повреждён")) << window->messages[0].toStdString();
    // B asks; No leaves the file as it is and adds nothing.
    window->yesAnswer = false;
    Bookmark("x");
    ASSERT_EQ(window->questions.size(), 1);
    EXPECT_TRUE(window->dialogTitles.isEmpty());
    EXPECT_EQ(ReadAll(StoreFile()), damaged);
    // Leaving does not write over it either.
    PauseAt(100 * kBlockSize);
    window->CloseRecording();
    EXPECT_EQ(ReadAll(StoreFile()), damaged);
    EXPECT_EQ(window->messages.size(), 1);  // said once

    Open(DemoPath());
    window->yesAnswer = true;
    Bookmark("kept");
    EXPECT_EQ(ReadAll(StoreFile() + ".damaged"), damaged);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].name, "kept");
    EXPECT_TRUE(window->messages.back().contains(".damaged"))
        << window->messages.back().toStdString();
}

// Two bookmarks with their spans ended in the list, exported: one file per span and camera,
// each as long as its span, in "Capture Path".
TEST_F(BookmarksWindow, ExportGivesOneFilePerSpanAndCamera) {
    Open(DemoPath());
    const uint64_t size = fs::file_size(DemoPath());
    auto at = [size](double part) {
        return uint64_t(double(size) * part) / kBlockSize * kBlockSize;
    };
    // The list's "Конец здесь" on a row, at the picture the window shows.
    auto endHere = [&](int row) {
        window->dialogAnswer = [row](QDialog& dialog) {
            auto* list = dynamic_cast<CBookmarksDlg*>(&dialog);
            if (!list) return false;
            list->List()->setCurrentItem(list->List()->topLevelItem(row));
            EXPECT_TRUE(list->EndButton()->isEnabled());
            list->EndButton()->click();
            EXPECT_TRUE(list->Problem()->isHidden()) << list->Problem()->text().toStdString();
            return false;
        };
        Press(Qt::CTRL | Qt::Key_B);
    };
    E().SetLayout(1, 1);  // camera 2 alone
    PauseAt(at(0.2));
    Bookmark("one");
    PauseAt(at(0.3));
    endHere(0);
    E().SetLayout(4, 0);  // the grid: every camera
    PauseAt(at(0.5));
    Bookmark("two");
    PauseAt(at(0.55));
    endHere(1);
    const std::vector<quorvan::Bookmark> marked = Stored();
    ASSERT_EQ(marked.size(), 2u);
    ASSERT_GT(marked[0].end, marked[0].position);
    ASSERT_GT(marked[1].end, marked[1].position);

    int exports = 0;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* progress = qobject_cast<CExportProgressDlg*>(&dialog);
        if (!progress) return false;
        ++exports;
        EXPECT_TRUE(WaitFor([&] { return progress->Over(); }, 120000));
        return progress->result() == QDialog::Accepted;
    };
    window->messages.clear();
    window->OnCommand(control::kExportBookmarks);
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages[0].startsWith("Файлов записано: 5"))
        << window->messages[0].toStdString();
    EXPECT_EQ(exports, 5);
    const auto stamp = [](const QString& time) {
        return QDateTime::fromString(time, "yyyy-MM-dd HH:mm:ss")
            .toString("yyyyMMdd-HHmmss")
            .toStdString();
    };
    std::vector<std::string> expected = {stamp(marked[0].time) + "-cam2.mp4"};
    for (int c = 1; c <= 4; ++c)
        expected.push_back(stamp(marked[1].time) + "-cam" + std::to_string(c) + ".mp4");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(capture))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    // Each as long as its span: about 6 s and 3 s of the 60 s demo.
    const double first = test::PlayedSeconds(capture + "/" + expected[0]);
    EXPECT_NEAR(first, 6.0, 1.5) << expected[0];
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_NEAR(test::PlayedSeconds(capture + "/" + expected[i]), 3.0, 1.5) << expected[i];
        EXPECT_EQ(test::ProbeStreams(capture + "/" + expected[i]).at(0).at("codec_type"), "video");
    }

    // Again: the files there stay, the new ones take the next names.
    window->OnCommand(control::kExportBookmarks);
    EXPECT_EQ(std::distance(fs::directory_iterator(capture), fs::directory_iterator()), 10);
}

// The recent list's item texts, newest first.
QStringList RecentItems(TestWindow& window) {
    QMenu* recent =
        window.PopupMenu(kModePlayer)
            ->findChild<QMenu*>(QStringLiteral("menu%1").arg(control::kRecentRecordings));
    EXPECT_TRUE(recent);
    if (!recent) return {};
    emit recent->aboutToShow();
    QStringList items;
    for (QAction* action : recent->actions()) items << action->text();
    return items;
}

TEST_F(BookmarksWindow, RecentOpensAndTheResumePointOverOpensAndRestarts) {
    const std::string copy = folder / "copy.zrf";
    fs::copy_file(DemoPath(), copy);
    const QString demo = QString::fromStdString(DemoPath());
    const uint64_t size = fs::file_size(DemoPath());
    const uint64_t middle = size / 2 / kBlockSize * kBlockSize;
    enum Step { OpenDemo, OpenCopy, LeaveAt, Restart };
    const struct {
        Step step;
        uint64_t position;  // LeaveAt: where; opens: where it must start (0: the beginning)
        QStringList recent;
    } steps[] = {
        {Restart, 0, {"Нет недавних записей"}},
        {OpenDemo, 0, {"&1 " + demo}},
        {LeaveAt, middle, {"&1 " + demo}},
        {Restart, 0, {"&1 " + demo}},
        {OpenDemo, middle, {"&1 " + demo}},  // resumed
        {OpenCopy, 0, {"&1 " + QString::fromStdString(copy), "&2 " + demo}},
        {LeaveAt, 8 * kBlockSize, {}},  // near the start: nothing to resume
        {OpenDemo, middle, {"&1 " + demo, "&2 " + QString::fromStdString(copy)}},
        {LeaveAt, (size - 1) / kBlockSize * kBlockSize, {}},  // at the end: watched through
        {Restart, 0, {"&1 " + demo, "&2 " + QString::fromStdString(copy)}},
        {OpenDemo, 0, {}},
        {OpenCopy, 0, {}},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(++n);
        switch (s.step) {
            case Restart:
                Start();
                break;
            case OpenDemo:
            case OpenCopy:
                Open(s.step == OpenDemo ? DemoPath() : copy);
                // Played on from the point resumed, or from the start.
                if (s.position)
                    EXPECT_TRUE(WaitFor([&] {
                        return E().CommandTaken() && E().PlayState() == 6 &&
                               E().Position() >= s.position;
                    }));
                else
                    EXPECT_LT(window->Engine().Position(), size / 4);
                break;
            case LeaveAt:
                PauseAt(s.position);
                break;
        }
        if (!s.recent.isEmpty()) EXPECT_EQ(RecentItems(*window), s.recent);
    }
    // Home goes to the start of a resumed recording.
    Start();
    Open(DemoPath());
    PauseAt(middle);
    Start();
    Open(DemoPath());
    ASSERT_TRUE(WaitFor([&] { return E().Position() >= middle; }));
    Press(QKeyCombination(Qt::Key_Home));
    EXPECT_TRUE(WaitFor([&] { return E().Position() < middle / 4; }));
    // An item of the list opens its recording.
    window->CloseRecording();
    QMenu* recent =
        window->PopupMenu(kModePlayer)
            ->findChild<QMenu*>(QStringLiteral("menu%1").arg(control::kRecentRecordings));
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    ASSERT_GE(recent->actions().size(), 2);
    recent->popup(window->mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(WaitFor([&] { return recent->isVisible(); }));
    SaveArtifact(recent->grab().toImage(), "popup-player-recent.png");
    recent->hide();
    recent->actions()[1]->trigger();
    EXPECT_EQ(window->TitleText(), QString::fromStdString(copy));
}

}  // namespace
}  // namespace quorvan

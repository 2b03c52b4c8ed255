// SPDX-License-Identifier: GPL-3.0-or-later
// "Сохранить фрагмент...": the blocks between the marks copied into a new recording that
// plays, the save dialog's name and filter, and the failures said in a message that leave
// no file behind.

#include <filesystem>
#include <fstream>

#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "media/block_format.h"
#include "media/record_reader.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// The window with the clip's save dialog answered by the test.
class ClipWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;
    QStringList clipDialogs;  // "name|filter" of each dialog asked
    QString clipPathAnswer;   // empty: cancel

  protected:
    bool ChooseClipPath(const QString& defaultName, const QString& filter, QString* path) override {
        clipDialogs << defaultName + "|" + filter;
        *path = clipPathAnswer;
        return !clipPathAnswer.isEmpty();
    }
};

std::vector<char> Bytes(const fs::path& path, uint64_t from = 0, uint64_t to = UINT64_MAX) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    to = std::min<uint64_t>(to, all.size());
    return {all.begin() + std::streamoff(from), all.begin() + std::streamoff(to)};
}

class SaveClip : public ::testing::Test {
  protected:
    void Open(const fs::path& path, int drive = 0) {
        window.OpenRecording(QString::fromStdString(path.string()), drive);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
        window.OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 6; }));
    }
    void MarkAt(uint64_t block, int command) {
        window.Engine().Seek(block * kBlockSize);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().Position() / kBlockSize >= block; }));
        window.OnCommand(command);
    }
    // Video units a reader finds in a recording, from its start.
    static int VideoUnits(const fs::path& path) {
        CRecordReader reader;
        if (!reader.Open(path.string(), 0)) return -1;
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        int units = 0;
        for (int reads = 0; reads < 100000; ++reads) {
            if (!reader.ReadNext(buffer.data())) {
                if (!reader.SkippedBlock()) break;
                continue;
            }
            if (!reader.Audio()) ++units;
        }
        return units;
    }

    fixtures::TempFolder folder;
    fs::path clip = folder / "clip.zrf";
    ClipWindow window{NoArguments(), folder / "viewer.INI"};
};

TEST_F(SaveClip, TheBlocksBetweenTheMarksBecomeARecordingThatPlays) {
    Open(DemoPath());
    MarkAt(300, control::kMarkIn);
    MarkAt(700, control::kMarkOut);
    const uint64_t from = *window.Marks().In(), to = *window.Marks().Out() + kBlockSize;
    window.clipPathAnswer = QString::fromStdString(clip.string());
    window.OnCommand(control::kSaveClip);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
    ASSERT_EQ(window.clipDialogs, QStringList{"CAPTURE.ZRF|ZRF File Format (*.ZRF)|*.ZRF|"});
    // From the blocks of the full pictures that the cameras' first pictures after the mark
    // build on: a few blocks earlier, never more than the bound.
    const uint64_t size = fs::file_size(clip);
    ASSERT_GT(size, to - from);
    const uint64_t earlier = size - (to - from);
    EXPECT_EQ(earlier % kBlockSize, 0u);
    EXPECT_LE(earlier, CRecordReader::kCleanStartBytes);
    EXPECT_EQ(Bytes(clip), Bytes(DemoPath(), from - earlier, to));
    EXPECT_GT(VideoUnits(clip), 20);
    // The wait cursor is gone again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SaveClip, AnInMarkAloneSavesToTheEndOfTheRecording) {
    Open(DemoPath());
    MarkAt(1500, control::kMarkIn);
    window.clipPathAnswer = QString::fromStdString(clip.string());
    window.OnCommand(control::kSaveClip);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
    const uint64_t from = *window.Marks().In();
    const uint64_t size = fs::file_size(clip);
    const uint64_t demo = fs::file_size(DemoPath());
    ASSERT_GE(size, demo - from);
    EXPECT_LE(size - (demo - from), CRecordReader::kCleanStartBytes);
    EXPECT_EQ(Bytes(clip), Bytes(DemoPath(), demo - size));
    EXPECT_EQ(fs::file_size(clip) % kBlockSize, 0u);
    EXPECT_GT(VideoUnits(clip), 0);
}

// The save dialog's "replace?" does not reach the open recording: by its own name, a hard
// link or a symlink, the clip is refused with a message and the recording stays whole.
TEST_F(SaveClip, NeverOverTheOpenRecording) {
    const fs::path recording = folder / "rec.zrf";
    fs::copy_file(DemoPath(), recording);
    fs::create_hard_link(recording, folder / "hard.zrf");
    fs::create_symlink("rec.zrf", folder / "soft.zrf");
    const std::vector<char> whole = Bytes(recording);
    Open(recording);
    MarkAt(300, control::kMarkIn);
    MarkAt(700, control::kMarkOut);
    for (const char* name : {"rec.zrf", "hard.zrf", "soft.zrf"}) {
        SCOPED_TRACE(name);
        window.messages.clear();
        window.clipPathAnswer = QString::fromStdString(folder / name);
        window.OnCommand(control::kSaveClip);
        ASSERT_EQ(window.messages.size(), 1);
        EXPECT_EQ(window.messages[0],
                  QString::fromUtf8("Фрагмент нельзя сохранить в открытую запись %1. "
                                    "Выберите другой файл.")
                      .arg(window.clipPathAnswer));
        EXPECT_EQ(Bytes(recording), whole);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Another file is fine, and the recording still plays on.
    window.messages.clear();
    window.clipPathAnswer = QString::fromStdString(clip.string());
    window.OnCommand(control::kSaveClip);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
    EXPECT_GT(VideoUnits(clip), 20);
    EXPECT_EQ(Bytes(recording), whole);
}

TEST_F(SaveClip, FailuresAreSaidAndLeaveNoFile) {
    struct Case {
        const char* name;
        uint64_t size;       // of the recording: the demo's start, or a sparse file past 1 GiB
        const char* answer;  // the path chosen, under the temp folder
        const char* message;
        bool asked;  // the save dialog came up
        int drive;   // opened as a disk image: a file without a whole block is no recording
    };
    const Case cases[] = {
        {"cannot write", 0, "missing/clip.zrf", "Не удалось записать фрагмент", true, 0},
        {"less than a block", 4000, "clip.zrf", "нет ни одного целого блока", false, 1},
        {"over 1 GiB", (uint64_t(1) << 30) + 8 * kBlockSize, "clip.zrf", "длиннее 1 ГБ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path recording = folder / (std::string(c.name) + ".zrf");
        if (c.size == 0) {
            fs::copy_file(DemoPath(), recording);
        } else {
            const std::vector<char> start = Bytes(DemoPath(), 0, std::min<uint64_t>(c.size, 8192));
            std::ofstream(recording, std::ios::binary)
                .write(start.data(), std::streamsize(start.size()));
            fs::resize_file(recording, c.size);
        }
        Open(recording, c.drive);
        window.messages.clear();
        window.clipDialogs.clear();
        const fs::path target = folder / c.answer;
        window.clipPathAnswer = QString::fromStdString(target.string());
        window.OnCommand(control::kSaveClip);
        ASSERT_EQ(window.messages.size(), 1);
        EXPECT_TRUE(window.messages[0].contains(QString::fromUtf8(c.message)))
            << window.messages[0].toStdString();
        EXPECT_EQ(window.clipDialogs.size(), c.asked ? 1 : 0);
        EXPECT_FALSE(fs::exists(target));
        for (const std::string& name : folder.Names())
            EXPECT_EQ(name.find("clip"), std::string::npos) << name << " left behind";
        window.CloseRecording();
    }
    // A cancelled dialog saves nothing and says nothing.
    Open(DemoPath());
    window.messages.clear();
    window.clipPathAnswer.clear();
    window.OnCommand(control::kSaveClip);
    EXPECT_TRUE(window.messages.isEmpty());
    EXPECT_FALSE(fs::exists(clip));
}

}  // namespace
}  // namespace quorvan

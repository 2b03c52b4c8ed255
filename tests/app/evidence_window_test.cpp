// SPDX-License-Identifier: GPL-3.0-or-later
// "Экспорт доказательств..." from the Player popup on the demo, its dialogs answered here: the
// span between the marks as a package that zrf verify passes, with the cameras and the note
// chosen; cancelling leaves no folder; a folder of other things is never replaced; and
// pictures of the dialog and its progress.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "app/dialogs/evidence_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "dialogs/dialog_test_support.h"
#include "media/block_format.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Drives the evidence export through the window's own command handler, with callbacks filling in
// the dialogs it shows. The fixture writes the settings, builds the window on them, and each test
// then opens a recording, sets its choices through Export and checks the disk as soon as that
// returns. EvidenceWindow stands in for the last two steps, the question whether to open the
// finished folder and the opening itself, and keeps what it was given in lists. Those lists, with
// the messages and questions gathered by the base window, show what the user would have been told.
class EvidenceWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;
    QStringList doneTexts, opened;
    // Yes by default, so that a finished export goes on to OpenFolder and the path lands in
    // `opened`.
    bool openAnswer = true;

  protected:
    bool AskOpenFolder(const QString& text) override {
        doneTexts << text;
        return openAnswer;
    }
    void OpenFolder(const QString& folder) override { opened << folder; }
};

// Reads in binary, since it copies recordings as well as reading text. A file that cannot be
// opened gives an empty string, so a missing manifest shows up as a failed search.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EvidenceExport : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(capture);
        // The settings come before the window, which is given their path. A fatal failure here
        // ends SetUp with `window` still null, and GoogleTest then skips the test body that would
        // use it.
        ASSERT_NO_FATAL_FAILURE(WriteCaptureSettings(folder / "viewer.INI", capture));
        window = std::make_unique<EvidenceWindow>(NoArguments(), folder / "viewer.INI");
        window->show();
    }
    void Open(const std::string& path) { OpenAndPlay(*window, path); }
    void Mark(uint64_t in, uint64_t out) { MarkSpan(*window, in, out); }
    // The answers must be in place before the command runs, because the dialogs come up inside it.
    // Without `during` the export runs to its end.
    void Export(std::function<void(CEvidenceDlg&)> choose,
                std::function<void(CExportProgressDlg&)> during = {}) {
        window->dialogAnswer = ExportAnswers(std::move(choose), std::move(during));
        window->OnCommand(control::kExportEvidence);
    }

    // Declared first because `capture` is built from it; it is also destroyed last, after the
    // window.
    fixtures::TempFolder folder;
    std::string capture = folder / "shots";
    std::unique_ptr<EvidenceWindow> window;
};

TEST_F(EvidenceExport, MarkedSpanWithChosenCamerasAndNote) {
    Open(DemoPath());
    Mark(2'050'000, 3'300'000);
    // The exported span need not equal the marks, so the manifest is compared with these bounds
    // and not with 2'050'000 and 3'300'000.
    const ByteSpan span = window->Marks().SpanWithin(window->Engine().Size());
    const std::string package = capture + "/case 17";
    Export([&](CEvidenceDlg& dialog) {
        EXPECT_TRUE(dialog.Span()->text().startsWith(QStringLiteral("С 2026-01-15 10:00:")))
            << dialog.Span()->text().toStdString();
        EXPECT_TRUE(dialog.Folder()->text().startsWith(QString::fromStdString(capture) +
                                                       "/evidence-20260115-1000"))
            << dialog.Folder()->text().toStdString();
        // Guards the indexing below; on failure it leaves only this callback, not the test.
        ASSERT_EQ(dialog.Cameras().size(), 4u);
        dialog.Note()->setPlainText(QStringLiteral("Дело 17: ворота <b>"));
        dialogtest::Screenshot(dialog, "dialog-evidence");
        for (QCheckBox* box : dialog.Cameras()) box->setChecked(false);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());  // no camera, no package
        // Boxes count from 0 and the files from 1: boxes 0 and 2 give channel-01 and channel-03,
        // and channel-02 must be absent.
        dialog.Cameras()[0]->setChecked(true);
        dialog.Cameras()[2]->setChecked(true);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.Folder()->setText(QString::fromStdString(package));
    });
    ASSERT_TRUE(fs::is_directory(package)) << window->messages.join('\n').toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join('\n').toStdString();
    ASSERT_EQ(window->doneTexts.size(), 1);
    EXPECT_TRUE(window->doneTexts.front().contains(QString::fromStdString(package)));
    EXPECT_EQ(window->opened, QStringList{QString::fromStdString(package)});

    EXPECT_TRUE(fs::exists(package + "/video/channel-01.mp4"));
    EXPECT_FALSE(fs::exists(package + "/video/channel-02.mp4"));
    EXPECT_TRUE(fs::exists(package + "/video/channel-03.mp4"));
    EXPECT_TRUE(fs::exists(package + "/snapshots/channel-03-last.png"));
    const std::string manifest = ReadText(package + "/manifest.json");
    // The Cyrillic letters and angle brackets must stand in the JSON as typed, not escaped.
    EXPECT_NE(manifest.find("\"note\": \"Дело 17: ворота <b>\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"end_byte\": " + std::to_string(span.to)), std::string::npos)
        << span.to << manifest;
    EXPECT_NE(manifest.find("\"start_byte\": " + std::to_string(span.from)), std::string::npos)
        << span.from << manifest;
    EXPECT_NE(manifest.find("QuorvanPro Viewer"), std::string::npos);
    auto verify = fixtures::RunProgram("zrf", {"verify", package, "--source", DemoPath()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
}

// Cancelled while it runs: no folder, no temporary one, nothing said.
TEST_F(EvidenceExport, CancelledMidwayLeavesNoFolder) {
    // Kept outside `capture`, so that folder can be checked for being completely empty afterwards.
    const std::string recording = folder / "long.zrf";
    {
        const std::string bytes = ReadText(DemoPath());
        std::ofstream out(recording, std::ios::binary);
        // Four copies make the export long enough to be caught midway; the enclosing block closes
        // the file before it is opened for playing.
        for (int i = 0; i < 4; ++i) out << bytes;
    }
    Open(recording);
    bool pictured = false;
    Export(
        [&](CEvidenceDlg& dialog) {
            dialog.Folder()->setText(QString::fromStdString(capture + "/long"));
        },
        [&](CExportProgressDlg& dialog) {
            EXPECT_TRUE(WaitFor([&] { return dialog.Bar()->value() >= 1; }));
            // Progress has begun but the export is not over, so the click below really interrupts
            // it.
            EXPECT_FALSE(dialog.Over());
            dialogtest::Screenshot(dialog, "dialog-evidence-progress");
            pictured = true;
            dialog.CancelButton()->click();
        });
    // Without this, an export that never started would also leave the folder empty and pass.
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(fs::is_empty(capture));
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join('\n').toStdString();
    EXPECT_TRUE(window->doneTexts.isEmpty());
}

// A folder of other things is asked about, and then refused with the reason: never replaced.
TEST_F(EvidenceExport, FolderOfOtherThingsIsKept) {
    Open(DemoPath());
    const std::string other = capture + "/photos";
    fs::create_directories(other);
    std::ofstream(other + "/mine.jpg") << "mine";
    // The user agrees to the question, so the refusal has to come from the export itself.
    window->yesAnswer = true;
    Export([&](CEvidenceDlg& dialog) { dialog.Folder()->setText(QString::fromStdString(other)); });
    EXPECT_EQ(window->questions.size(), 1);
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages.front().contains(QStringLiteral("never replaced")))
        << window->messages.front().toStdString();
    EXPECT_EQ(ReadText(other + "/mine.jpg"), "mine");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(capture))
        names.push_back(entry.path().filename());
    // The full listing also catches a temporary folder left beside the kept one.
    EXPECT_EQ(names, std::vector<std::string>{"photos"});
}

}  // namespace
}  // namespace quorvan

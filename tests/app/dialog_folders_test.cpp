// SPDX-License-Identifier: GPL-3.0-or-later
// Where the file dialogs start, never in the working directory: Open in the folder of the
// last recording opened (kept in the settings across starts), else the local recording
// folder, else the home folder; Save Clip and AVI in the capture folder, AVI at the file
// chosen last time once there is one. The real dialogs are opened and read here.

#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "app_test_support.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// What an open file dialog showed when it came up; it is cancelled then.
struct SeenDialog {
    QString folder;
    QString file;  // the name filled in, as a full path
};

// The real dialogs of the window, answered by reading and cancelling them.
class FolderWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;

    SeenDialog Open() {
        return Seen([this] { CMainDlg::AskFileToOpen(); });
    }
    SeenDialog DiskImage() {
        return Seen([this] { CMainDlg::AskDiskImageToOpen(); });
    }
    SeenDialog Clip() {
        return Seen([this] {
            QString path;
            CMainDlg::ChooseClipPath("CAPTURE.ZRF", "ZRF File Format (*.ZRF)|*.ZRF|", &path);
        });
    }
    SeenDialog Avi(const std::string& initialPath) {
        AviSaveDialog dialog;
        dialog.initialPath = initialPath;
        return Seen([&] {
            QString path;
            CMainDlg::ChooseAviPath(dialog, &path);
        });
    }

  private:
    SeenDialog Seen(const std::function<void()>& run) {
        SeenDialog seen;
        bool found = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible()) continue;
                seen.folder = dialog->directory().absolutePath();
                if (!dialog->selectedFiles().isEmpty()) seen.file = dialog->selectedFiles().first();
                found = true;
                dialog->reject();
            }
        });
        poll.start();
        run();
        poll.stop();
        EXPECT_TRUE(found) << "no file dialog came up";
        return seen;
    }
};

class DialogFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const std::string& dir : {capture, records, elsewhere}) fs::create_directories(dir);
        fs::copy_file(DemoPath(), elsewhere + "/day.zrf");
        Settings settings = DefaultSettings();
        settings.capturePath = capture;
        settings.localRecordingPath = records;
        ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
    }

    fixtures::TempFolder folder;
    std::string ini = folder / "viewer.INI";
    std::string capture = folder / "shots";
    std::string records = folder / "records";
    std::string elsewhere = folder / "kept elsewhere";
};

TEST_F(DialogFolders, OpenStartsInTheLastFolderUsedAcrossStarts) {
    {
        FolderWindow window(NoArguments(), ini);
        // Nothing opened yet: the local recordings.
        EXPECT_EQ(window.Open().folder, QString::fromStdString(records));
        window.OpenRecording(QString::fromStdString(elsewhere + "/day.zrf"), 0);
        ASSERT_TRUE(window.Engine().IsRecordingOpen());
        EXPECT_EQ(window.Open().folder, QString::fromStdString(elsewhere));
        EXPECT_EQ(window.DiskImage().folder, QString::fromStdString(elsewhere));
        window.close();  // saves the settings
    }
    EXPECT_EQ(LoadSettingsFile(ini).lastOpenFolder, elsewhere);
    {
        FolderWindow window(NoArguments(), ini);
        EXPECT_EQ(window.Open().folder, QString::fromStdString(elsewhere));
        window.close();
    }
    // A folder gone since: the next one that is there.
    fs::remove_all(elsewhere);
    {
        FolderWindow window(NoArguments(), ini);
        EXPECT_EQ(window.Open().folder, QString::fromStdString(records));
        fs::remove_all(records);
        EXPECT_EQ(window.Open().folder, QDir::homePath());
        EXPECT_EQ(window.DiskImage().folder, QDir::homePath());
    }
}

TEST_F(DialogFolders, SaveClipAndAviStartInTheCaptureFolder) {
    FolderWindow window(NoArguments(), ini);
    const SeenDialog clip = window.Clip();
    EXPECT_EQ(clip.folder, QString::fromStdString(capture));
    EXPECT_EQ(clip.file, QString::fromStdString(capture + "/CAPTURE.ZRF"));
    const SeenDialog avi = window.Avi("");
    EXPECT_EQ(avi.folder, QString::fromStdString(capture));
    EXPECT_EQ(avi.file, QString::fromStdString(capture + "/DVR.avi"));
    // The next capture starts at the file chosen last time, wherever that was.
    const SeenDialog again = window.Avi(elsewhere + "/night.avi");
    EXPECT_EQ(again.folder, QString::fromStdString(elsewhere));
    EXPECT_EQ(again.file, QString::fromStdString(elsewhere + "/night.avi"));
    // Without the capture folder: the home folder, never the working directory.
    fs::remove_all(capture);
    EXPECT_EQ(window.Clip().folder, QDir::homePath());
    EXPECT_EQ(window.Avi("").folder, QDir::homePath());
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The program ended from outside, in the window as quorvan-viewer runs it: the session's
// quit finishes a running AVI capture as its button does, saves the settings and asks
// nothing; the session's request to save first does the same and keeps the window; a quit
// signal while a dialog is up closes the dialog too, and one while a DVR's stream is being
// recorded closes the recording as its Stop command does.

#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/widgets/commands.h"
#include "app/widgets/quit_signals.h"
#include "app_test_support.h"
#include "export/avi_test_support.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

class SessionEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        window.OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
        window.OnSlider(WM_SLIDER_DONE, control::kVolume, 2345);
    }
    // An MJPEG capture of the playing demo, a second long.
    void StartCapture() {
        window.aviPathAnswer = QString::fromStdString(avi);
        window.dialogAnswer = ChooseAviCodec("Motion JPEG");
        window.OnCommand(control::kAvi);
        ASSERT_TRUE(window.Engine().AviActive()) << window.messages.join("; ").toStdString();
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
        Pump(1000);
    }
    // A whole file: ffprobe reads its pictures without an error.
    void ExpectWholeCapture() {
        const auto streams = test::ProbeStreams(avi);
        ASSERT_FALSE(streams.empty()) << "ffprobe does not read " << avi;
        EXPECT_GT(std::stoi(streams[0].at("nb_read_packets")), 0);
        EXPECT_EQ(test::DecodeErrors(avi), "");
    }
    void ExpectSettingsWritten() {
        EXPECT_EQ(LoadSettingsFile(ini).volume, 2345);
        EXPECT_EQ(LoadSettingsFile(ini).lastOpenFolder, fs::path(DemoPath()).parent_path());
    }

    fixtures::TempFolder folder;
    std::string ini = folder / "viewer.INI";
    std::string avi = folder / "capture.avi";
    TestWindow window{NoArguments(), ini};
};

TEST_F(SessionEnd, TheSessionsQuitFinishesTheCaptureSavesAndAsksNothing) {
    StartCapture();
    QTimer::singleShot(0, qApp, [] {
        QEvent quit(QEvent::Quit);  // what the session manager sends at the end
        QCoreApplication::sendEvent(qApp, &quit);
    });
    EXPECT_EQ(RunMainWindow(window), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_EQ(window.Engine().PlayState(), 0);
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
    ExpectWholeCapture();
    ExpectSettingsWritten();
}

TEST_F(SessionEnd, SavingBeforeTheEndKeepsTheWindowAndTheRecording) {
    window.show();
    StartCapture();
    window.CommitSessionData();
    EXPECT_FALSE(window.Engine().AviActive());
    ExpectWholeCapture();
    ExpectSettingsWritten();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Engine().IsRecordingOpen());
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
    window.reject();
}

TEST_F(SessionEnd, AQuitSignalClosesTheDialogThatIsUp) {
    bool dialogReturned = false;
    int dialogResult = -1;
    QTimer::singleShot(0, &window, [&] {
        QDialog dialog(&window);
        QTimer::singleShot(50, &dialog, [] { std::raise(SIGTERM); });
        dialogResult = dialog.exec();
        dialogReturned = true;
    });
    EXPECT_EQ(RunMainWindow(window), SIGTERM);
    EXPECT_TRUE(dialogReturned);
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    ExpectSettingsWritten();
}

// The AVI command's own save dialog is up, the command waiting in it, when the signal comes:
// the dialog goes as if cancelled, the command finds the window leaving, and no file is made.
class RealAviDialogWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;

  protected:
    bool ChooseAviPath(const AviSaveDialog& dialog, QString* path) override {
        QTimer::singleShot(50, this, [] { std::raise(SIGTERM); });
        return CMainDlg::ChooseAviPath(dialog, path);
    }
};

TEST(QuitSignalDuringTheAviCommand, TheSaveDialogGoesAndNothingIsCaptured) {
    fixtures::TempFolder folder;
    Settings settings = DefaultSettings();
    settings.capturePath = folder / "shots";
    fs::create_directories(settings.capturePath);
    ASSERT_TRUE(SaveSettingsFile(settings, folder / "viewer.INI", nullptr));
    RealAviDialogWindow window(NoArguments(), folder / "viewer.INI");
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
    QTimer::singleShot(0, &window, [&] { window.OnCommand(control::kAvi); });
    EXPECT_EQ(RunMainWindow(window), SIGTERM);
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
    EXPECT_TRUE(fs::is_empty(settings.capturePath));
    EXPECT_EQ(window.Engine().PlayState(), 0);
}

TEST(QuitSignalInClientMode, ALocalRecordingIsClosedWhole) {
    fixtures::TempFolder folder;
    fixtures::SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const Settings settings = LoopbackClientSettings(folder, sim.port());
    const std::string ini = folder / "viewer.INI";
    ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
    TestWindow window(NoArguments(), ini);
    window.ToClientMode();
    window.connectAnswer = LogIn("");
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().IsConnected() == 1; }))
        << window.messages.join("; ").toStdString();
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
    window.OnCommand(control::kLocalRecordingStart);
    ASSERT_TRUE(window.Engine().IsLocalRecording());

    // Some of the stream is in the file (the recording begins at a full picture).
    const auto recorded = [&] {
        for (const auto& entry : fs::directory_iterator(folder / "local"))
            if (fs::file_size(entry.path()) > 16 * kBlockSize) return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(recorded, 30000));
    QTimer::singleShot(0, &window, [] { std::raise(SIGHUP); });
    EXPECT_EQ(RunMainWindow(window), SIGHUP);
    EXPECT_FALSE(window.Engine().IsLocalRecording());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "local"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // Closed as Stop closes it: padded to whole blocks, and it plays.
    const uint64_t size = fs::file_size(files[0]);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % kBlockSize, 0u);
    CRecordReader reader;
    ASSERT_TRUE(reader.Open(files[0].string(), 0));
    std::vector<uint8_t> unit(kMaxVideoUnit);
    int units = 0;
    for (int reads = 0; reads < 1000; ++reads)
        if (reader.ReadNext(unit.data()))
            ++units;
        else if (!reader.SkippedBlock())
            break;
    EXPECT_GE(units, 3);
    EXPECT_EQ(LoadSettingsFile(ini).port, sim.port());
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The program ended from outside, in the window as quorvan-viewer runs it: the session's
// quit finishes a running AVI capture as its button does, saves the settings and asks
// nothing; the session's request to save first does the same and keeps the window; a quit
// signal while a dialog is up closes the dialog too.

#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/quit_signals.h"
#include "app_test_support.h"
#include "export/avi_test_support.h"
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
        window.dialogAnswer = [](QDialog& dialog) {
            auto* codec = qobject_cast<CAviCodecDlg*>(&dialog);
            if (!codec) return false;
            codec->Codecs()->setCurrentIndex(codec->Codecs()->findText("Motion JPEG"));
            codec->OkButton()->click();
            return dialog.result() == QDialog::Accepted;
        };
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

}  // namespace
}  // namespace quorvan

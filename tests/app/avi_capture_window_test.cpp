// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI button in the window, headless, with the codec dialog answered here: a capture
// whose codec choice is cancelled leaves the file it was to replace as it was, and a
// capture of a DVR's live stream (dvr-sim on loopback) keeps its pictures in time with the
// sound, as ffprobe and ffmpeg read the file.

#include <QComboBox>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "export/avi_test_support.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using namespace apptest;
using fixtures::SimProcess;

// Answers the codec dialog with Motion JPEG, or cancels it.
std::function<bool(QDialog&)> AnswerCodec(bool ok, int* asked) {
    return [ok, asked](QDialog& dialog) {
        auto* codec = qobject_cast<CAviCodecDlg*>(&dialog);
        if (!codec) return false;
        ++*asked;
        if (!ok) {
            dialog.reject();
            return false;
        }
        codec->Codecs()->setCurrentIndex(codec->Codecs()->findText("Motion JPEG"));
        codec->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
}

// An existing victim.avi, chosen (the save dialog's "replace?" answered Yes), then Cancel in
// the codec dialog: the file keeps every byte and nothing else appears beside it. Only a
// finished capture replaces it.
TEST(WindowCapture, ACancelledCodecChoiceLeavesTheFileItWasToReplaceAndAFinishedOneReplacesIt) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
    const std::string victim = folder / "victim.avi";
    const std::string old(70000, 'v');
    fixtures::WriteFileText(victim, old);
    const std::vector<std::string> before = folder.Names();

    int asked = 0;
    window.dialogAnswer = AnswerCodec(false, &asked);
    window.aviPathAnswer = QString::fromStdString(victim);
    window.Button(control::kAvi)->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_EQ(window.Button(control::kAvi)->toolTip(), "Сохранить в AVI");
    EXPECT_EQ(fixtures::ReadText(victim), old);
    EXPECT_EQ(folder.Names(), before);

    // Chosen again and captured: while it runs the old file is still there; finished, the
    // capture has taken its place.
    window.dialogAnswer = AnswerCodec(true, &asked);
    window.Button(control::kAvi)->click();
    ASSERT_TRUE(window.Engine().AviActive()) << window.messages.join("; ").toStdString();
    Pump(1500);
    EXPECT_EQ(fixtures::ReadText(victim), old);
    window.Button(control::kAvi)->click();
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_EQ(folder.Names(), before);
    const auto streams = test::ProbeStreams(victim);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
    EXPECT_EQ(test::DecodeErrors(victim), "");
    window.reject();
}

// A file in a folder that is not there: the window says why, in its language, and no
// codec is asked for.
TEST(WindowCapture, AFileThatCannotBeMadeIsTold) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
    int asked = 0;
    window.dialogAnswer = AnswerCodec(true, &asked);
    const std::string path = folder / "gone/x.avi";
    window.aviPathAnswer = QString::fromStdString(path);
    window.Button(control::kAvi)->click();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_EQ(window.messages,
              QStringList{QString("Запись AVI не начата: не удалось создать файл\n\n%1 (%2)")
                              .arg(QString::fromStdString(path), std::strerror(ENOENT))});
    window.reject();
}

// Client mode, about 10 s of the DVR's live pictures and sound for each answer to
// "Internet low speed?". The pictures come slower than the file's 25 frames a second, and
// are repeated against the sound so that both streams last alike, within 2%.
TEST(WindowCapture, AClientCaptureKeepsItsPicturesInTimeWithTheSound) {
    fixtures::TempFolder folder;
    // No status messages: the capture needs none, and their notices cross to the window
    // through Qt's event queue, which ThreadSanitizer cannot see into.
    SimProcess sim({"--recording", DemoPath(), "--status-interval", "0"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.ToClientMode();
    window.connectAnswer = LogInAt(sim.port());
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().IsConnected() == 1; }))
        << window.messages.join("; ").toStdString();
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));

    // Answered No, the pictures are written as they come; Yes, on the window's 40 ms tick.
    for (const bool lowSpeed : {false, true}) {
        SCOPED_TRACE(lowSpeed ? "low speed" : "full speed");
        const std::string out = folder / (lowSpeed ? "slow.avi" : "live.avi");
        int asked = 0;
        window.dialogAnswer = AnswerCodec(true, &asked);
        window.aviPathAnswer = QString::fromStdString(out);
        window.yesAnswer = lowSpeed;
        window.questions.clear();
        window.Button(control::kAvi)->click();
        ASSERT_TRUE(window.Engine().AviActive()) << window.messages.join("; ").toStdString();
        EXPECT_EQ(window.questions, QStringList{"Internet low speed?"});
        EXPECT_EQ(asked, 1);
        Pump(10000);
        window.Button(control::kAvi)->click();
        EXPECT_FALSE(window.Engine().AviActive());

        const auto streams = test::ProbeStreams(out);
        ASSERT_EQ(streams.size(), 2u) << "ffprobe does not read " << out;
        EXPECT_EQ(streams[0].at("r_frame_rate"), "25/1");
        EXPECT_EQ(test::DecodeErrors(out), "");
        const double video = std::stod(streams[0].at("nb_read_packets")) / 25;
        const double sound = test::ExtractAudio(out, "alaw").size() / 16000.0;
        EXPECT_GT(sound, 8.0);
        EXPECT_NEAR(video, sound, 0.02 * sound) << video * 25 << " frames";
    }
    window.OnCommand(control::kConnect);  // disconnects
    window.reject();
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The sign that something is being recorded: a red dot with the time and the size in the
// status bar while a local recording (of dvr-sim's stream, on loopback) or an AVI capture
// (of the demo recording) runs, gone once it stops; and the DVR's address in the title
// while connected. Pictures of both in build/test-artifacts, in each language.

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/language/ui_translation.h"
#include "app/skin/skin_button.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"

namespace quorvan {
namespace {

using namespace apptest;

// Time, then a size above nothing: "00:01  12.4 МБ".
const QRegularExpression kSign(QStringLiteral(R"(^\d\d:\d\d  \d+(\.\d+)? (КБ|МБ|ГБ|KB|MB|GB)$)"));

bool ShowsBytes(const QString& sign) {
    return kSign.match(sign).hasMatch() && !sign.contains(QRegularExpression(" 0 (КБ|KB)$"));
}

// Pixels of the dot's red in the status bar's right end.
int RedPixels(CStatusPanel& panel) {
    const QImage shot = panel.grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = shot.width() * 3 / 4; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        }
    return red;
}

class RecordingSign : public ::testing::TestWithParam<UiLanguage> {
  protected:
    void SetUp() override { ASSERT_TRUE(InstallUiLanguage(GetParam())); }
    void TearDown() override { InstallUiLanguage(UiLanguage::Russian); }
    std::string Suffix() const { return GetParam() == UiLanguage::English ? "-en" : "-ru"; }
};

TEST_P(RecordingSign, WhileALocalRecordingRunsAndTheTitleNamesTheDvr) {
    fixtures::TempFolder folder;
    fixtures::SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const Settings settings = LoopbackClientSettings(folder, sim.port());
    ASSERT_TRUE(SaveSettingsFile(settings, folder / "viewer.INI", nullptr));
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.ToClientMode();
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer " QUORVAN_VERSION);
    window.connectAnswer = LogIn("");
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().IsConnected() == 1; }))
        << window.messages.join("; ").toStdString();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer " QUORVAN_VERSION " — " + address);
    CStatusPanel& panel = *window.StatusBar();
    Pump(400);
    EXPECT_EQ(panel.RecordingText(), "");
    EXPECT_EQ(RedPixels(panel), 0);

    window.OnCommand(control::kLocalRecordingStart);
    ASSERT_TRUE(window.Engine().IsLocalRecording());
    // Past the first second, with bytes in the file.
    ASSERT_TRUE(WaitFor([&] {
        return ShowsBytes(panel.RecordingText()) && !panel.RecordingText().startsWith("00:00");
    })) << panel.RecordingText().toStdString();
    EXPECT_GT(RedPixels(panel), 20);
    EXPECT_TRUE(panel.toolTip().contains(QString::fromStdString(folder / "local")))
        << panel.toolTip().toStdString();
    SaveArtifact(window.Screenshot(), "main-window-local-recording" + Suffix() + ".png");

    window.OnCommand(control::kLocalRecordingStop);
    EXPECT_TRUE(WaitFor([&] { return panel.RecordingText().isEmpty(); }));
    EXPECT_EQ(RedPixels(panel), 0);
    EXPECT_EQ(panel.toolTip(), "");
    // Disconnected, the title is the mode's own again.
    window.OnCommand(control::kConnect);
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer " QUORVAN_VERSION);
    window.reject();
}

TEST_P(RecordingSign, WhileAnAviCaptureRuns) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
    window.dialogAnswer = ChooseAviCodec("Motion JPEG");
    window.aviPathAnswer = QString::fromStdString(folder / "capture.avi");
    CStatusPanel& panel = *window.StatusBar();
    window.Button(control::kAvi)->click();
    ASSERT_TRUE(window.Engine().AviActive()) << window.messages.join("; ").toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return ShowsBytes(panel.RecordingText()) && !panel.RecordingText().startsWith("00:00");
    })) << panel.RecordingText().toStdString();
    EXPECT_GT(RedPixels(panel), 20);
    EXPECT_TRUE(panel.toolTip().contains("capture.avi")) << panel.toolTip().toStdString();
    SaveArtifact(window.Screenshot(), "main-window-avi-capture" + Suffix() + ".png");

    window.Button(control::kAvi)->click();
    EXPECT_FALSE(window.Engine().AviActive());
    EXPECT_TRUE(WaitFor([&] { return panel.RecordingText().isEmpty(); }));
    EXPECT_EQ(RedPixels(panel), 0);
    window.reject();
}

INSTANTIATE_TEST_SUITE_P(Languages, RecordingSign,
                         ::testing::Values(UiLanguage::Russian, UiLanguage::English),
                         [](const auto& info) {
                             return info.param == UiLanguage::English ? "English" : "Russian";
                         });

}  // namespace
}  // namespace quorvan

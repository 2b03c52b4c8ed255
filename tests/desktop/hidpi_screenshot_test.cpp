// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2 on a 2560 x 1600
// screen): twice the pixels everywhere, and the buttons drawn from their 2x art rather than
// the 1x art doubled. The picture goes to <build>/test-artifacts/main-window-player-2x.png.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/artifacts.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

// The share of the region's odd columns that repeat the column to their left: near 1 for
// 1x art doubled, well below for art with a pixel of its own in every column.
double RepeatedColumns(const QImage& image, const QRect& region) {
    int repeated = 0, columns = 0;
    for (int x = region.left() | 1; x <= region.right(); x += 2) {
        bool same = true;
        for (int y = region.top(); y <= region.bottom() && same; ++y)
            same = image.pixel(x, y) == image.pixel(x - 1, y);
        repeated += same ? 1 : 0;
        ++columns;
    }
    return columns ? double(repeated) / columns : 1.0;
}

TEST(HiDpi, TheWindowAtRatioTwoDrawsItsButtonsFromTheirTwoTimesArt) {
    fixtures::TempFolder folder;
    const std::string screens = folder / "screens.json";
    std::ofstream(screens) << R"({"screens": [{"name": "hidpi", "x": 0, "y": 0, "width": 2560,)"
                           << R"( "height": 1600, "logicalDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + screens;
    const std::string shot = folder / "shot.png";
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    const fixtures::CommandResult run = fixtures::RunProgram(
        "quorvan-viewer-screenshot", {std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf", shot, "1"});
    unsetenv("QT_SCALE_FACTOR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(645 * 2, 550 * 2));
    std::filesystem::copy_file(shot, fixtures::ArtifactsDir() / "main-window-player-2x.png",
                               std::filesystem::copy_options::overwrite_existing);
    // The player strip (open to fast forward) and the close button, in the screen's pixels:
    // doubled 1x art repeats every column there, the 2x art about a quarter of them.
    const QRect strip(2 * 10, 2 * 512, 2 * 259, 2 * 27);
    const QRect close(2 * 619, 2 * 2, 2 * 22, 2 * 22);
    EXPECT_LT(RepeatedColumns(image, strip), 0.6);
    EXPECT_LT(RepeatedColumns(image, close), 0.6);
    // The video, whose pictures are scaled up from their own pixels, is no part of that.
}

}  // namespace
}  // namespace quorvan

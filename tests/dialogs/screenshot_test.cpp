// A picture of every dialog in <build>/test-artifacts/dialog-*.png for people to look at,
// each checked for texts that do not fit their controls.

#include <gtest/gtest.h>

#include <QTreeView>
#include <filesystem>

#include "app/dialogs/about_dlg.h"
#include "app/dialogs/avi_codec_dlg.h"
#include "app/dialogs/drive_list_dlg.h"
#include "app/dialogs/folder_browser.h"
#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "dialog_test_support.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using dialogtest::Screenshot;

// Builds six dialogs with sample data, each in its own block so that one is gone before the next
// is made, and passes them to Screenshot(). The folder browser needs more than the others: a real
// folder to open on, and a wait until its tree has loaded.
TEST(DialogScreenshot, EveryDialog) {
    Settings settings = DefaultSettings();
    settings.capturePath = "/home/operator/Capture";
    settings.localRecordingPath = "/home/operator/Capture";
    {
        CPlayerOptionsDlg dialog(settings);
        Screenshot(dialog, "dialog-player-options");
    }
    {
        CNetOptionsDlg dialog(settings);
        Screenshot(dialog, "dialog-net-options");
    }
    {
        // Declared before the dialog, so it is destroyed after it and the folder outlives the tree
        // that shows it.
        fixtures::TempFolder temp;
        std::filesystem::create_directories(temp / "Capture");
        CFolderBrowser dialog(QString::fromStdString(temp / "Capture"));
        // Let the background loading fill the tree down to the chosen folder.
        dialog.show();
        QTreeView* tree = dialog.Tree();
        // visualRect is empty while the item is not laid out or its parent is collapsed. After
        // that the item's centre must lie inside the viewport, so a row with its middle cut off
        // does not count.
        const auto inView = [tree] {
            const QRect item = tree->visualRect(tree->currentIndex());
            return !item.isEmpty() && tree->viewport()->rect().contains(item.center());
        };
        // The tree fills only while events are processed, in rounds of up to 20 ms. Running out of
        // the 5 seconds does not end the test here, so the picture is still taken.
        QDeadlineTimer loaded(5000);
        while (!inView() && !loaded.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        Screenshot(dialog, "dialog-folder-browser");
        EXPECT_TRUE(inView()) << "the initial folder is out of view";
    }
    {
        CAboutDlg dialog;
        Screenshot(dialog, "dialog-about");
    }
    {
        DriveListModel model;
        model.Load({{0, "/dev/sda", 500107862016ull, 12},
                    {1, "/dev/sdb", 250059350016ull, 12},
                    {2, "/dev/sdc", 16013852672ull, 11}});
        CDriveListDlg dialog(model);
        Screenshot(dialog, "dialog-drive-list");
    }
    {
        CAviCodecDlg dialog(OfferedAviCodecs(), AviCompression{AviVideoCodec::kMpeg4, 25, 0});
        Screenshot(dialog, "dialog-avi-codec");
    }
}

}  // namespace
}  // namespace quorvan

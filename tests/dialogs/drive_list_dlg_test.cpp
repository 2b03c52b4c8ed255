// "Выбрать Диск" over a drive list given by the test: the lines shown, and the drive whose
// path OK yields.

#include "app/dialogs/drive_list_dlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "dialog_test_support.h"

namespace quorvan {
namespace {

std::vector<DriveEntry> TwoDrives() {
    // Drives 0 and 2 present, 1 absent.
    return {{0, "/dev/sda", 500107862016ull, 12}, {2, "/dev/sdc", 250059350016ull, 11}};
}

TEST(CDriveListDlg, ShowsTheLinesAndOpensTheChosenDrive) {
    const struct {
        int row;  // -1: the list left as it opened
        bool ok;
        std::string path;
    } cases[] = {
        {1, true, "/dev/sdc"},   // the second line opens drive 2
        {-1, true, "/dev/sda"},  // OK without touching the list: the first
        {1, false, "/dev/sda"},  // cancelled: the selection stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        DriveListModel model;
        model.Load(TwoDrives());
        CDriveListDlg dialog(model);
        EXPECT_EQ(dialog.windowTitle(), u"Выбрать Диск"_qs);
        ASSERT_EQ(dialog.List()->count(), 2);
        EXPECT_EQ(dialog.List()->item(0)->text(), u"DISK0  Fixed          476940 MB"_qs);
        EXPECT_EQ(dialog.List()->item(1)->text(), u"DISK2  Removable      238475 MB"_qs);
        EXPECT_EQ(dialog.OkButton()->text(), u"Ок"_qs);
        dialog.show();
        if (c.row >= 0) dialog.List()->setCurrentRow(c.row);
        if (c.ok)
            dialog.OkButton()->click();
        else
            dialog.reject();
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(model.ChosenPath(), c.path);
    }
}

TEST(CDriveListDlg, NoDrivesGiveAnEmptyPath) {
    DriveListModel model;
    model.Load(std::vector<DriveEntry>{});
    CDriveListDlg dialog(model);
    EXPECT_EQ(dialog.List()->count(), 0);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.ChosenPath(), "");
}

}  // namespace
}  // namespace quorvan

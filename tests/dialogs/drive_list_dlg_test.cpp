// SPDX-License-Identifier: GPL-3.0-or-later
// "Выбрать Диск" over a drive list given by the test: the lines shown, and the drive whose
// path OK yields.

#include "app/dialogs/drive_list_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <cerrno>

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

// With no drive listed the dialog says why and offers no OK; a listed drive beside unlisted
// ones keeps OK, and the others are named.
TEST(CDriveListDlg, SaysWhyDrivesAreNotListed) {
    const struct {
        const char* name;
        std::vector<DriveEntry> drives;
        std::vector<UnlistedDrive> unlisted;
        std::vector<const char*> said;  // each in the reason text
    } cases[] = {
        {"no whole-disk device", {}, {}, {"ни одного целого диска"}},
        {"no rights, a group may read",
         {},
         {{"/dev/sda", EACCES, "disk", true}},
         {"Ни один диск не открылся:", "/dev/sda: нет прав на чтение", "группа «disk»",
          "sudo usermod -aG disk $USER"}},
        {"no rights, the owner alone",
         {},
         {{"/dev/vda", EACCES, "root", false}},
         {"/dev/vda: нет прав на чтение; читать его может только владелец."}},
        {"no node, no medium, no size, another error",
         {},
         {{"/dev/sdb", ENOENT, "", false},
          {"/dev/sdc", ENOMEDIUM, "disk", true},
          {"/dev/sdd", 0, "disk", true},
          {"/dev/sde", EIO, "disk", true}},
         {"/dev/sdb: нет файла устройства.", "/dev/sdc: нет носителя.",
          "/dev/sdd: не сообщает свой размер.", "/dev/sde: не открывается ("}},
        {"one listed, one not",
         {{0, "/dev/sda", 500107862016ull, 12}},
         {{"/dev/sdb", EACCES, "disk", true}},
         {"Не показаны:", "/dev/sdb: нет прав на чтение"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriveListModel model;
        model.Load(DriveSurvey{c.drives, c.unlisted});
        CDriveListDlg dialog(model);
        dialog.show();
        const bool any = !c.drives.empty();
        EXPECT_TRUE(dialog.Reason()->isVisible());
        for (const char* part : c.said)
            EXPECT_TRUE(dialog.Reason()->text().contains(QString::fromUtf8(part)))
                << dialog.Reason()->text().toStdString();
        EXPECT_EQ(dialog.List()->isVisible(), any);
        EXPECT_EQ(dialog.OkButton()->isEnabled(), any);
        // Enter, or OK pressed anyway, does not accept an empty list.
        dialog.accept();
        EXPECT_EQ(dialog.result(), any ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(model.ChosenPath(), any ? "/dev/sda" : "");
    }
    // Every disk listed: nothing to say.
    DriveListModel model;
    model.Load(TwoDrives());
    CDriveListDlg dialog(model);
    dialog.show();
    EXPECT_FALSE(dialog.Reason()->isVisible());
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of every dialog in <build>/test-artifacts/dialog-*-ru.png and dialog-*-en.png
// for people to look at, once in each language, each checked for texts that do not fit
// their controls; in English, each is checked for texts left in Russian. A new dialog is
// added to the table below.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "app/dialogs/about_dlg.h"
#include "app/dialogs/activity_dlg.h"
#include "app/dialogs/avi_codec_dlg.h"
#include "app/dialogs/bookmarks_dlg.h"
#include "app/dialogs/drive_list_dlg.h"
#include "app/dialogs/evidence_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/dialogs/export_video_dlg.h"
#include "app/dialogs/folder_browser.h"
#include "app/dialogs/go_to_time_dlg.h"
#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "app/dialogs/title_room.h"
#include "app/language/ui_translation.h"
#include "app/session/clip_job.h"
#include "app/session/export_job.h"
#include "app/session/open_recording.h"
#include "dialog_test_support.h"
#include "support/temp_folder.h"
#include "support/visible_texts.h"

namespace quorvan {
namespace {

using dialogtest::Screenshot;

// Each dialog by the name of its picture: made, shown as it would be used, and handed to
// the check.
using DialogCheck = std::function<void(QDialog&)>;
using DialogMaker = std::function<void(const DialogCheck&)>;

Settings SomeFolders() {
    Settings settings = DefaultSettings();
    settings.capturePath = "/home/operator/Capture";
    settings.localRecordingPath = "/home/operator/Capture";
    return settings;
}

const std::pair<const char*, DialogMaker> kDialogs[] = {
    {"dialog-player-options",
     [](const DialogCheck& check) {
         CPlayerOptionsDlg dialog(SomeFolders());
         check(dialog);
     }},
    {"dialog-net-options",
     [](const DialogCheck& check) {
         CNetOptionsDlg dialog(SomeFolders());
         check(dialog);
     }},
    {"dialog-folder-browser",
     [](const DialogCheck& check) {
         fixtures::TempFolder temp;
         std::filesystem::create_directories(temp / "Capture");
         CFolderBrowser dialog(QString::fromStdString(temp / "Capture"));
         // Let the background loading fill the tree down to the chosen folder.
         dialog.show();
         QTreeView* tree = dialog.Tree();
         const auto inView = [tree] {
             const QRect item = tree->visualRect(tree->currentIndex());
             return !item.isEmpty() && tree->viewport()->rect().contains(item.center());
         };
         QDeadlineTimer loaded(5000);
         while (!inView() && !loaded.hasExpired())
             QApplication::processEvents(QEventLoop::AllEvents, 20);
         check(dialog);
         EXPECT_TRUE(inView()) << "the initial folder is out of view";
     }},
    {"dialog-about",
     [](const DialogCheck& check) {
         CAboutDlg dialog;
         check(dialog);
     }},
    {"dialog-drive-list",
     [](const DialogCheck& check) {
         DriveListModel model;
         model.Load({{0, "/dev/sda", 500107862016ull, 12},
                     {1, "/dev/sdb", 250059350016ull, 12},
                     {2, "/dev/sdc", 16013852672ull, 11}});
         CDriveListDlg dialog(model);
         check(dialog);
     }},
    {"dialog-drive-list-unreadable",
     [](const DialogCheck& check) {
         DriveListModel model;
         model.Load(DriveSurvey{{}, {{"/dev/sda", EACCES, "disk", true}}});
         CDriveListDlg dialog(model);
         check(dialog);
     }},
    {"dialog-avi-codec",
     [](const DialogCheck& check) {
         CAviCodecDlg dialog(OfferedAviCodecs(), AviCompression{AviVideoCodec::kMpeg4, 25, 0});
         check(dialog);
     }},
    {"dialog-go-to-time",
     [](const DialogCheck& check) {
         CGoToTimeDlg dialog(QDateTime(QDate(2026, 1, 15), QTime(10, 30, 0)),
                             {QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)),
                              QDateTime(QDate(2026, 1, 15), QTime(11, 0, 0))});
         check(dialog);
     }},
    {"dialog-bookmarks",
     [](const DialogCheck& check) {
         fixtures::TempFolder temp;
         BookmarkStore store(QString::fromStdString(temp / "bookmarks.json"));
         const RecordingIdentity recording{"/rec/CAPTURE.ZRF", 1 << 20, false, {}, {}};
         // Names a user of either language might type.
         for (const Bookmark& b : {Bookmark{0, 0, "2026-01-15 10:00:05", 0, "Gate 2"},
                                   Bookmark{40960, 61440, "2026-01-15 10:00:37", 3, "Courier van",
                                            "2026-01-15 10:00:52"},
                                   Bookmark{81920, 0, "2026-01-15 10:01:12", 1, ""}})
             store.AddBookmark(recording, b);
         CBookmarksDlg dialog(store, recording,
                              ResumePoint{163840, QStringLiteral("2026-01-15 10:01:30")});
         check(dialog);
     }},
    {"dialog-export-video",
     [](const DialogCheck& check) {
         // The span's texts as the main window gives them.
         const auto window = [](const char* text) {
             return QCoreApplication::translate("quorvan::CMainDlg", text);
         };
         ExportVideoSetup setup;
         setup.spanTitle = window("Между метками");
         setup.span =
             window("С %1 по %2 (%3 МБ)").arg("2026/01/15 10:00:00", "2026/01/15 10:00:20", "12.5");
         setup.cameras = {0, 1, 2, 3};
         setup.gridCells = 4;
         CExportVideoDlg dialog(setup);
         check(dialog);
     }},
    {"dialog-evidence",
     [](const DialogCheck& check) {
         const auto window = [](const char* text) {
             return QCoreApplication::translate("quorvan::CMainDlg", text);
         };
         EvidenceSetup setup;
         setup.spanTitle = window("Между метками");
         setup.span =
             window("С %1 по %2 (%3 МБ)").arg("2026/01/15 10:00:00", "2026/01/15 10:00:20", "12.5");
         setup.cameras = {0, 1, 2, 3, 4, 5};
         setup.folder = QStringLiteral("/home/operator/Capture/evidence-20260115-100000");
         CEvidenceDlg dialog(setup);
         check(dialog);
     }},
    {"message-box",
     [](const DialogCheck& check) {
         // As the window says a failure: a short text under the window's name.
         QMessageBox box(QMessageBox::Information, QStringLiteral("QuorvanProViewer"),
                         QStringLiteral("Open Error"));
         check(box);
     }},
    {"message-box-question",
     [](const DialogCheck& check) {
         QMessageBox box(QMessageBox::Question, QStringLiteral("QuorvanProViewer"),
                         QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
         check(box);
     }},
    {"dialog-export-progress",
     [](const DialogCheck& check) {
         ExportJob job(ExportRequest{});  // never started: the dialog shows its start
         CExportProgressDlg dialog(job, QStringLiteral("DVR-20260115-100000.mp4"));
         check(dialog);
     }},
    {"dialog-clip-progress",
     [](const DialogCheck& check) {
         ClipJob job(ClipRequest{}, OpenRecordingForProbes);  // never started
         CExportProgressDlg dialog(job, CExportProgressDlg::ClipTexts("CAPTURE.ZRF"));
         check(dialog);
     }},
    {"dialog-activity",
     [](const DialogCheck& check) {
         // After a search in a region: two events with their peak pictures.
         const auto window = [](const char* text) {
             return QCoreApplication::translate("quorvan::CMainDlg", text);
         };
         CActivityDlg dialog({0, 1, 2, 3}, ActivityChoice{1, 7, {4, 2, 161, 98}});
         QImage picture(128, 90, QImage::Format_RGB32);
         picture.fill(QColor(40, 90, 120));
         dialog.SetRows(
             {{picture, 1, "2026-01-15 10:00:03", "0:03", window("%1 (по кодам)").arg(23)},
              {picture, 1, "2026-01-15 10:00:41", "1:02:10", window("%1 (по пикселям)").arg(107)}});
         dialog.SetProgress(1.0);
         dialog.SetStatus(
             window("Найдено событий: %1. Двойной щелчок или N и Shift+N: к пику события.").arg(2));
         check(dialog);
     }},
};

// With the title room the viewer installs on its application.
class DialogScreenshot : public ::testing::TestWithParam<UiLanguage> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InstallUiLanguage(GetParam()));
        qApp->installEventFilter(&m_titleRoom);
    }
    void TearDown() override {
        qApp->removeEventFilter(&m_titleRoom);
        InstallUiLanguage(UiLanguage::Russian);
    }
    CTitleRoom m_titleRoom;
};

TEST_P(DialogScreenshot, EveryDialogFitsItsTexts) {
    const bool english = GetParam() == UiLanguage::English;
    for (const auto& [name, make] : kDialogs) {
        SCOPED_TRACE(name);
        make([&](QDialog& dialog) {
            Screenshot(dialog, std::string(name) + (english ? "-en" : "-ru"));
            const QStringList russian = fixtures::RussianTexts(fixtures::VisibleTexts(dialog));
            if (english) EXPECT_TRUE(russian.isEmpty()) << russian.join(u" | "_qs).toStdString();
            // In Russian the window title is the source text itself.
            // (Message boxes carry the window's own name.)
            if (!english && !std::string(name).starts_with("message-box"))
                EXPECT_TRUE(fixtures::HasCyrillic(dialog.windowTitle()));
        });
    }
}

// Every dialog is dark like the window, and a control that takes the keyboard's focus shows
// that it has it: its picture with the focus differs from its picture without.
TEST(DialogLook, DarkAndTheFocusShowsOnEveryControl) {
    int controls = 0;
    for (const auto& [name, make] : kDialogs) {
        SCOPED_TRACE(name);
        make([&](QDialog& dialog) {
            dialog.show();
            dialog.activateWindow();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_LT(dialog.palette().color(QPalette::Window).lightness(), 80);
            EXPECT_GT(dialog.palette().color(QPalette::WindowText).lightness(), 180);
            const QImage whole = dialog.grab().toImage();
            EXPECT_LT(QColor(whole.pixel(2, 2)).lightness(), 80) << "a light dialog";
            // A Tab press is what puts a window in the keyboard's hands; the style marks the
            // focus from then on.
            QTest::keyClick(&dialog, Qt::Key_Tab);
            for (QWidget* w : dialog.findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(w) ||
                                     qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                     qobject_cast<QAbstractSpinBox*>(w);
                if (!control || !w->isVisible() || !w->isEnabled() ||
                    !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QLineEdit*>(w->parent()))
                    continue;
                w->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                ASSERT_TRUE(w->hasFocus()) << w->metaObject()->className();
                const QImage focused = w->grab().toImage();
                // Two of them to look at: a check box and the default button with the focus.
                const auto* button = qobject_cast<QPushButton*>(w);
                if (std::string(name) == "dialog-player-options" && qobject_cast<QCheckBox*>(w))
                    Screenshot(dialog, "dialog-player-options-focus");
                if (std::string(name) == "dialog-net-options" && button && button->isDefault())
                    Screenshot(dialog, "dialog-net-options-focus");
                w->clearFocus();
                QApplication::processEvents();
                const QImage unfocused = w->grab().toImage();
                EXPECT_NE(focused, unfocused)
                    << "no sign of focus on " << w->metaObject()->className() << " "
                    << w->objectName().toStdString();
                ++controls;
            }
        });
    }
    EXPECT_GT(controls, 30);
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogScreenshot,
                         ::testing::Values(UiLanguage::Russian, UiLanguage::English),
                         [](const auto& info) {
                             return info.param == UiLanguage::English ? "English" : "Russian";
                         });

}  // namespace
}  // namespace quorvan

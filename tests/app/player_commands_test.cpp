// SPDX-License-Identifier: GPL-3.0-or-later
// Player mode's commands: the enabling rules with nothing open and their accelerators, the
// check marks, the options and about dialogs from the menu, the snapshot button (file and
// clipboard, two in one second), the AVI button with the codec dialog answered here and the
// file read back by ffprobe, and the disk commands over an injected drive list.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/dialogs/drive_list_dlg.h"
#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "app/session/capture_path.h"
#include "app/skin/skin_button.h"
#include "app/skin/skin_resources.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app_test_support.h"
#include "export/avi_test_support.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Drives a window through its menu items, buttons and keys, then reads the outcome from the
// engine, the settings, the recorded dialog titles and messages, and the files written. Dialogs
// are answered from fields of the window such as fileAnswer, aviPathAnswer and dialogAnswer, so an
// answer has to be in place before the command that asks for it runs. Opening, closing and
// starting or stopping a capture are checked as soon as the command returns, while playing,
// pausing and the first picture come later and are waited for with WaitFor. Enabled states and
// check marks are read after a call to UpdateCommandStates.
constexpr int kPlayControls[] = {control::kPlay,         control::kReversePlay, control::kPause,
                                 control::kFastForward,  control::kRewind,      control::kNextFrame,
                                 control::kPreviousFrame};

// Gives the first action in the menu that carries the command id, or null when the menu has none.
// Callers that use the result directly rely on the command being in that menu.
QAction* MenuAction(QMenu* menu, int id) {
    for (QAction* action : CommandActions(menu))
        if (CommandOf(action) == id) return action;
    return nullptr;
}

// A window whose settings file names the folders of the test.
class PlayerCommands : public ::testing::Test {
  protected:
    // The settings are written first because the window is given their path when it is built. A
    // fatal failure inside the helper would end just the helper, so the macro is what stops SetUp
    // before a window is made over missing settings.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WriteCaptureSettings(folder / "viewer.INI", capture));
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
    }
    QMenu* Menu() { return window->PopupMenu(kModePlayer); }
    // Returns void because ASSERT_TRUE needs that. Waiting for channel 0's picture, not merely for
    // the open, gives snapshots and captures something to take.
    void OpenDemo() {
        window->OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    }

    // The order of these members matters: capture is built from folder, and as members go in
    // reverse order the window is destroyed before the folder it was given.
    fixtures::TempFolder folder;
    std::string capture = folder / "shots";
    // A pointer, since the window can be built only once SetUp has written the settings file.
    std::unique_ptr<TestWindow> window;
};

// Shown and active, so that the accelerators reach it.
class CommandRules : public PlayerCommands {};

TEST_F(CommandRules, NothingOpenDisablesThePlayControlsAndTheirAccelerators) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Refreshes the states here and now, so the checks below do not hang on when the window would
    // next do it by itself.
    window->UpdateCommandStates();
    for (int id : kPlayControls) {
        EXPECT_FALSE(window->Button(id)->isEnabled()) << id;
        // A play control that has no menu item is passed over here; its button is still required
        // above.
        if (QAction* action = MenuAction(Menu(), id)) EXPECT_FALSE(action->isEnabled()) << id;
    }
    EXPECT_FALSE(MenuAction(Menu(), control::kCloseRecording)->isEnabled());
    EXPECT_TRUE(MenuAction(Menu(), control::kOpenFile)->isEnabled());

    // Ctrl+P would drop the fast speed back to 1; disabled, it leaves it.
    window->Engine().SetSpeed(8.0);
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    // One check covers the four keys: a speed other than 8 or a state other than 0 means that a
    // disabled command ran.
    EXPECT_EQ(window->Engine().Speed(), 8.0);
    EXPECT_EQ(window->Engine().PlayState(), 0);
    // The enabled ones work: Ctrl+O asks for a file, F10 opens the about box.
    window->fileAnswer = QString::fromStdString(DemoPath());
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // Checked without waiting, because the open is done when the key press returns. Playing starts
    // later and is waited for further down.
    ASSERT_TRUE(window->Engine().IsRecordingOpen());
    QTest::keyClick(window.get(), Qt::Key_F10);
    // The whole list is compared, so this also shows that the about box is the only dialog
    // recorded so far; the file request answered by fileAnswer does not appear in it.
    EXPECT_EQ(window->dialogTitles, QStringList{"О программе Quorvan Viewer"});
    // The window manager's part: the window is active again once the box has gone.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Open, the same keys act.
    ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
    // Has to follow the wait for playing, as the play controls are enabled by the state found at
    // the time of the call.
    window->UpdateCommandStates();
    for (int id : kPlayControls) EXPECT_TRUE(window->Button(id)->isEnabled()) << id;
    EXPECT_TRUE(MenuAction(Menu(), control::kCloseRecording)->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 6; }));
    // Closed, the playing stops and the picture goes.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    // No wait here, unlike for the change to state 6 above: closing is complete when the key press
    // returns.
    EXPECT_EQ(window->Engine().PlayState(), 0);
    EXPECT_FALSE(window->VideoWindow().HasPicture(0));
    // Enter does nothing; Esc leaves.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CommandRules, TheTogglesShowTheirCheckMarks) {
    struct Case {
        int id;
        std::function<bool()> state;
    };
    CPlayerEngine& e = window->Engine();
    // References, not copies: the lambdas below must read the live values, and a copy of the
    // settings would never show a toggle.
    const Settings& s = window->CurrentSettings();
    const Case cases[] = {
        {control::kShowTime, [&] { return e.ShowTime() != 0; }},
        {control::kAlwaysOnTop, [&] { return s.alwaysOnTop != 0; }},
    };
    for (const Case& c : cases) {
        QAction* action = MenuAction(Menu(), c.id);
        // Two rounds take each toggle both ways, so setting and clearing the mark are both checked
        // and the option ends as it began.
        for (int round = 0; round < 2; ++round) {
            const bool before = c.state();
            action->trigger();
            // The trigger alone has to flip the state; the mark is compared with it only after the
            // refresh.
            EXPECT_NE(c.state(), before) << c.id;
            window->UpdateCommandStates();
            EXPECT_EQ(action->isChecked(), c.state()) << c.id;
        }
    }
    // The sizes: standard and 640 x 448 at the start, 640 x 544 once chosen.
    window->UpdateCommandStates();
    EXPECT_TRUE(MenuAction(Menu(), control::kStandardSize)->isChecked());
    EXPECT_TRUE(MenuAction(Menu(), control::kSize448)->isChecked());
    MenuAction(Menu(), control::kSize544)->trigger();
    window->UpdateCommandStates();
    // The sizes exclude each other, so choosing 544 also has to clear the mark at 448.
    EXPECT_FALSE(MenuAction(Menu(), control::kSize448)->isChecked());
    EXPECT_TRUE(MenuAction(Menu(), control::kSize544)->isChecked());
    // At the standard size the window is 5 wider and 102 taller than the 640 x 544 picture.
    EXPECT_EQ(window->size(), QSize(645, 646));
}

TEST_F(PlayerCommands, TheOptionsDialogsApplyWhatOkGivesBack) {
    // One handler serves both dialogs. qobject_cast gives null for the wrong type, so just the
    // block for the dialog at hand runs.
    window->dialogAnswer = [](QDialog& dialog) {
        if (auto* options = qobject_cast<CPlayerOptionsDlg*>(&dialog)) {
            options->ShowTime()->setChecked(false);
            options->Repeat()->setChecked(true);
        }
        if (auto* options = qobject_cast<CNetOptionsDlg*>(&dialog)) {
            EXPECT_EQ(options->Timeout()->text(), "7");
            options->Timeout()->setText("9");
        }
        QPushButton* ok = qobject_cast<CPlayerOptionsDlg*>(&dialog)
                              ? qobject_cast<CPlayerOptionsDlg*>(&dialog)->OkButton()
                              : qobject_cast<CNetOptionsDlg*>(&dialog)->OkButton();
        ok->click();
        // The answer is what the click on OK left behind, so a dialog that did not accept its
        // fields would count as cancelled.
        return dialog.result() == QDialog::Accepted;
    };
    // Pins the starting value, so that the 0 read afterwards can come only from the unticked box.
    ASSERT_EQ(window->Engine().ShowTime(), 1);
    MenuAction(Menu(), control::kPlayerOptions)->trigger();
    EXPECT_EQ(window->Engine().ShowTime(), 0);
    EXPECT_EQ(window->Engine().Repeat(), 1);
    MenuAction(window->PopupMenu(kModeClient), control::kNetOptions)->trigger();
    // The field's 9 reaches the engine as 9000, a thousand to one.
    EXPECT_EQ(window->Engine().GetTimeout(), 9000u);
    EXPECT_EQ(window->dialogTitles, (QStringList{"Опции", "Опции сети"}));
}

TEST(SnapshotPath, TheFolderTheTimeAndAFreeName) {
    fixtures::TempFolder folder;
    const std::string dir = folder.path();
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 110 and 4 stand for May 2010.
    local.tm_year = 2010 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_sec = 5;
    // A negative value lets mktime work out daylight saving itself. The name is in local time, so
    // it comes back as 09:30:05 whatever the machine's time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_EQ(SnapshotName(when), "20100517-093005.bmp");
    struct Case {
        std::string folder;
        std::string path;
    };
    // A trailing slash is not doubled. An empty folder gives the bare file name, relative to the
    // working directory, and so does the one-character folder "x".
    const Case cases[] = {
        {dir, dir + "/20100517-093005.bmp"},
        {dir + "/", dir + "/20100517-093005.bmp"},
        {"", "20100517-093005.bmp"},
        {"x", "20100517-093005.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(FreeSnapshotPath(c.folder, when), c.path) << c.folder;
    // Taken names are skipped, never replaced.
    fixtures::WriteFileText(dir + "/20100517-093005.bmp", "first");
    // Numbering starts at 2, before the extension: with the plain name taken the answer is -2, and
    // with that taken too it is -3. The contents of the files play no part.
    EXPECT_EQ(FreeSnapshotPath(dir, when), dir + "/20100517-093005-2.bmp");
    fixtures::WriteFileText(dir + "/20100517-093005-2.bmp", "second");
    EXPECT_EQ(FreeSnapshotPath(dir, when), dir + "/20100517-093005-3.bmp");
    // PNG snapshots follow the same rule with their own extension; a taken BMP name does
    // not make a PNG of that second take the next number.
    constexpr SnapshotFormat kPng = SnapshotFormat::Png;
    // Without a format argument the name is a BMP one, so PNG has to be asked for.
    EXPECT_EQ(FreeSnapshotPath(dir, when, kPng), dir + "/20100517-093005.png");
    EXPECT_EQ(FreeSnapshotPath("", when, kPng), "20100517-093005.png");
    fixtures::WriteFileText(dir + "/20100517-093005.png", "first");
    EXPECT_EQ(FreeSnapshotPath(dir, when, kPng), dir + "/20100517-093005-2.png");
    fixtures::WriteFileText(dir + "/20100517-093005-2.png", "second");
    EXPECT_EQ(FreeSnapshotPath(dir, when, kPng), dir + "/20100517-093005-3.png");
}

class SnapshotCommand : public PlayerCommands {};

TEST_F(SnapshotCommand, TheFileIsNamedAfterTheTimeAndTheClipboardHoldsThePicture) {
    OpenDemo();
    window->OnCommand(control::kPause);
    // Unequal at the start, so that the loop runs at least once. If the clicks fell at 09:30:05
    // and 09:30:06, each file would get a plain name and there would be no -2 to check.
    std::time_t before = 0, after = 1;
    // Two presses within one second; a second boundary between them is tried again.
    for (int attempt = 0; attempt < 5 && before != after; ++attempt) {
        // Clears what a split attempt left, which would upset the count of two below. The folder
        // goes as well, so the snapshot has to create it.
        fs::remove_all(capture);
        before = std::time(nullptr);
        window->Button(control::kSnapshot)->click();
        window->Button(control::kSnapshot)->click();
        after = std::time(nullptr);
    }
    ASSERT_EQ(before, after);
    EXPECT_TRUE(window->messages.isEmpty());
    const std::string first = capture + "/" + SnapshotName(before);
    // Drops the four characters of ".bmp" before adding the number: 20100517-093005.bmp becomes
    // 20100517-093005-2.bmp.
    const std::string second = first.substr(0, first.size() - 4) + "-2.bmp";
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));  // the first is kept
    EXPECT_EQ(std::distance(fs::directory_iterator(capture), fs::directory_iterator()), 2);

    // The second file is the one to compare, as the clipboard holds the picture of the latest
    // press.
    const QImage file(QString::fromStdString(second), "BMP");
    const QImage clipboard = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(file.isNull());
    ASSERT_FALSE(clipboard.isNull());
    EXPECT_EQ(file.size(), QSize(640, 448));
    // Both are brought to one pixel format, so that a difference in how the BMP reader and the
    // clipboard store pixels does not count.
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32),
              clipboard.convertToFormat(QImage::Format_RGB32));
    window->reject();
}

class AviButton : public PlayerCommands {};

TEST_F(AviButton, TheCodecDialogsAnswerGivesAFileFfprobeReads) {
    OpenDemo();
    const std::string out = folder / "capture.avi";
    window->aviPathAnswer = QString::fromStdString(out);
    int codecDialogs = 0;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* codec = qobject_cast<CAviCodecDlg*>(&dialog);
        if (!codec) return false;
        ++codecDialogs;
        // Looked up by its text, so the order of the list does not matter. findText gives -1 when
        // the codec is absent, which the next line reports.
        const int index = codec->Codecs()->findText("Motion JPEG");
        EXPECT_GE(index, 0);
        codec->Codecs()->setCurrentIndex(index);
        codec->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
    CSkinButton* button = window->Button(control::kAvi);
    EXPECT_EQ(button->BitmapNumber(), skin::kAviStart);
    button->click();
    ASSERT_TRUE(window->Engine().AviActive()) << window->messages.join("; ").toStdString();
    EXPECT_EQ(codecDialogs, 1);
    EXPECT_TRUE(window->questions.isEmpty());  // the speed question is Client mode's
    EXPECT_EQ(button->toolTip(), "Завершить AVI");
    EXPECT_EQ(button->BitmapNumber(), skin::kAviStop);
    ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
    // Keeps the event loop running while pictures go into the file; stopped at once, the capture
    // might hold no packets and the count below would fail.
    Pump(1500);
    button->click();
    EXPECT_FALSE(window->Engine().AviActive());
    EXPECT_EQ(button->toolTip(), "Сохранить в AVI");
    EXPECT_EQ(button->BitmapNumber(), skin::kAviStart);

    // The file can be read straight away, because the second press finishes it before returning.
    const auto streams = test::ProbeStreams(out);
    ASSERT_FALSE(streams.empty()) << "ffprobe does not read " << out;
    EXPECT_EQ(streams[0].at("codec_type"), "video");
    EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
    // ffprobe's values arrive as text, hence the conversion.
    EXPECT_GT(std::stoi(streams[0].at("nb_read_packets")), 0);
    // Readable headers do not prove readable pictures, so the file is decoded as well; an empty
    // text means no errors.
    EXPECT_EQ(test::DecodeErrors(out), "");

    // The next press offers the last file; cancelling starts nothing.
    window->aviPathAnswer.clear();
    button->click();
    // The list holds the first press's request too, so this press is entry 1.
    ASSERT_EQ(window->aviDialogs.size(), 2u);
    EXPECT_EQ(window->aviDialogs[1].initialPath, out);
    EXPECT_FALSE(window->Engine().AviActive());
    window->reject();
}

// Every way out asks while a capture runs; No keeps it going, Yes finishes the file first.
TEST_F(AviButton, QuittingWhileCapturingAsksAndYesFinishesTheFile) {
    OpenDemo();
    const std::string out = folder / "capture.avi";
    window->aviPathAnswer = QString::fromStdString(out);
    window->dialogAnswer = ChooseAviCodec("Motion JPEG");
    window->Button(control::kAvi)->click();
    ASSERT_TRUE(window->Engine().AviActive()) << window->messages.join("; ").toStdString();
    ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
    Pump(1000);

    // The window icon's double-click (exit path C), answered No.
    const auto doubleClickIcon = [&] {
        QWidget* icon = window->Button(control::kWindowIcon);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(4, 4),
                        icon->mapToGlobal(QPointF(4, 4)), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        // sendEvent delivers to the icon at once, so the question has been asked and answered when
        // the lambda returns.
        QApplication::sendEvent(icon, &dbl);
    };
    window->yesAnswer = false;
    doubleClickIcon();
    ASSERT_EQ(window->questions.size(), 1);
    EXPECT_TRUE(window->questions[0].contains("AVI")) << window->questions[0].toStdString();
    EXPECT_FALSE(window->IsExiting());
    EXPECT_TRUE(window->Engine().AviActive());

    window->yesAnswer = true;
    doubleClickIcon();
    EXPECT_TRUE(window->IsExiting());
    // The exit itself ends the capture, so the file is probed below without pressing the AVI
    // button again.
    EXPECT_FALSE(window->Engine().AviActive());
    const auto streams = test::ProbeStreams(out);
    ASSERT_FALSE(streams.empty()) << "ffprobe does not read " << out;
    EXPECT_GT(std::stoi(streams[0].at("nb_read_packets")), 0);
    EXPECT_EQ(test::DecodeErrors(out), "");
}

class DiskCommands : public PlayerCommands {
  protected:
    // The demo as a DVR disk holds it: every 16-bit word exchanged.
    std::string WriteDisk(const std::string& name) {
        std::string bytes = fixtures::ReadText(DemoPath());
        // Exchanges neighbours in pairs: bytes 1 2 3 4 5 become 2 1 4 3 5, the odd last one
        // staying put. Doing it twice restores the order, which is why reading the file as a disk
        // gives the demo back.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        const std::string path = folder / name;
        fixtures::WriteFileText(path, bytes);
        return path;
    }
};

TEST_F(DiskCommands, ChoosingTheSecondListedDriveOpensIt) {
    const std::string first = WriteDisk("disk0"), second = WriteDisk("disk2");
    // The drive numbers 0 and 2 differ from the rows 0 and 1, so taking a row for a drive number
    // would show up.
    window->drives = {{0, first, fs::file_size(first), 12}, {2, second, fs::file_size(second), 11}};
    QStringList lines;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* disks = qobject_cast<CDriveListDlg*>(&dialog);
        if (!disks) return false;
        // The texts are collected here, while the dialog is at hand, and checked once the command
        // has returned.
        for (int i = 0; i < disks->List()->count(); ++i) lines << disks->List()->item(i)->text();
        disks->List()->setCurrentRow(1);
        disks->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
    MenuAction(Menu(), control::kOpenDisk)->trigger();
    EXPECT_EQ(window->dialogTitles, QStringList{"Выбрать Диск"});
    ASSERT_EQ(lines.size(), 2);
    // DISK2 comes from the drive's number, not from its place in the list, which is 1.
    EXPECT_TRUE(lines[1].startsWith("DISK2  Removable")) << lines[1].toStdString();
    ASSERT_TRUE(window->Engine().IsRecordingOpen()) << window->messages.join("; ").toStdString();
    EXPECT_EQ(window->Engine().RecordingPath(), second);
    EXPECT_EQ(window->TitleText(), QString::fromStdString(second));
    // Read as a disk: the swapped words come back in order and the pictures play.
    ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
}

// No drive to list: the dialog says why, and even an OK forced through leaves the playing
// recording alone and says nothing more.
TEST_F(DiskCommands, WithNoDriveListedTheOpenRecordingStays) {
    window->OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(window->Engine().IsRecordingOpen());
    window->drives.clear();
    // A drive that was found but refused with EACCES; its third field, "disk", has to turn up in
    // the reason shown.
    window->unlistedDrives = {{"/dev/sda", EACCES, "disk", true}};
    QString reason;
    // Starts as true, so that the check below fails if the dialog never opens.
    bool okEnabled = true;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* disks = qobject_cast<CDriveListDlg*>(&dialog);
        if (!disks) return false;
        reason = disks->Reason()->text();
        okEnabled = disks->OkButton()->isEnabled();
        // Accepts without a click on OK, which is disabled, so the command has to cope with an
        // accepted dialog and no drive chosen.
        return true;
    };
    MenuAction(Menu(), control::kOpenDisk)->trigger();
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(reason.contains("«disk»")) << reason.toStdString();
    EXPECT_TRUE(window->Engine().IsRecordingOpen());
    EXPECT_EQ(window->Engine().RecordingPath(), DemoPath());
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join("; ").toStdString();
}

TEST_F(DiskCommands, ADiskImageOpensAsADrive) {
    const std::string image = WriteDisk("dvr.img");
    window->diskImageAnswer = QString::fromStdString(image);
    MenuAction(Menu(), control::kOpenDiskImage)->trigger();
    ASSERT_TRUE(window->Engine().IsRecordingOpen()) << window->messages.join("; ").toStdString();
    EXPECT_EQ(window->Engine().RecordingPath(), image);
    // A picture proves more than the open does: it appears only if the exchanged bytes were put
    // back in order.
    ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    // Cancelled, the chooser leaves the open one alone.
    window->diskImageAnswer.clear();
    MenuAction(Menu(), control::kOpenDiskImage)->trigger();
    EXPECT_TRUE(window->Engine().IsRecordingOpen());
}

}  // namespace
}  // namespace quorvan

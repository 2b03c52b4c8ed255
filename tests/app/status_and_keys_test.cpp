// SPDX-License-Identifier: GPL-3.0-or-later
// The play-state texts of the status bar, and the key hook: Qt's keys as virtual-key codes
// in the last-key slot, whatever widget has the focus.

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <initializer_list>

#include "app/widgets/key_codes.h"
#include "app_test_support.h"
#include "net/remote_control.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using namespace apptest;

// The text depends on nothing but the state and the speed, so the function is called on the class
// and no window is made.
TEST(StatusTexts, EveryPlayStateHasItsText) {
    struct Case {
        int state;
        double speed;
        const char* text;
    };
    // States 2 and 3 share one text and are the ones that show the speed; state 6 at 16.0 still
    // gives the bare word. The speed keeps at least one decimal and as many as it needs: 2.0,
    // 0.25, 0.125. The trailing spaces belong to the texts and are compared as well.
    const Case cases[] = {
        {0, 1.0, "СТОП"},
        {1, 1.0, "Стоп"},
        {2, 1.0, "Воспроизведение x 1.0   "},
        {2, 2.0, "Воспроизведение x 2.0   "},
        {3, 8.0, "Воспроизведение x 8.0   "},
        {2, 0.5, "Воспроизведение x 0.5   "},
        {2, 0.25, "Воспроизведение x 0.25   "},
        {3, 0.125, "Воспроизведение x 0.125   "},
        {2, 16.0, "Воспроизведение x 16.0   "},
        {3, 32.0, "Воспроизведение x 32.0   "},
        {4, 1.0, "СЛЕДУЮЩИЙ КАДР "},
        {5, 1.0, "ПРЕДЫДУЩИЙ КАДР"},
        {6, 16.0, "Пауза"},
        {7, 1.0, "ПОИСК"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainDlg::PlayStateText(c.state, c.speed), QString::fromUtf8(c.text))
            << "state " << c.state << " speed " << c.speed;
}

TEST(KeyHook, QtKeysBecomeVirtualKeyCodes) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int vk;
    };
    // Letters give their capital's code with or without Shift. The keypad modifier moves a digit
    // to another range: 0 on the main row is 0x30, 5 on the keypad is 0x60 + 5 = 0x65. Return and
    // the keypad's Enter share 0x0D, and a key without a code gives 0.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0x41},
        {Qt::Key_Z, Qt::ShiftModifier, 0x5A},
        {Qt::Key_0, Qt::NoModifier, 0x30},
        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F4, Qt::NoModifier, 0x73},
        {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_Backspace, Qt::NoModifier, 0x08},
        {Qt::Key_Left, Qt::NoModifier, 0x25},
        {Qt::Key_Down, Qt::NoModifier, 0x28},
        {Qt::Key_PageUp, Qt::NoModifier, 0x21},
        {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
        {Qt::Key_Plus, Qt::NoModifier, 0},
        {Qt::Key_VolumeUp, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyOf(c.key, int(c.modifiers)), c.vk) << "key " << std::hex << c.key;
}

TEST(KeyHook, KeysOfTheMainWindowFillTheLastKeySlotAndADialogsDoNot) {
    QWidget main;
    // The property on the top window decides whether its keys are taken, so a plain widget can
    // stand in for the main window.
    main.setProperty(kDvrKeysProperty, true);  // as the main window has it
    auto* edit = new QLineEdit(&main);         // any widget of it: the hook sits on the application
    main.show();
    // A dialog of the main window, and a window without the property, keep their keys.
    QDialog dialog(&main);
    // The button's window is the dialog, whose parent is the marked window. Its keys must stay out
    // all the same, so the mark must not be inherited through the dialog.
    auto* login = new QPushButton("Логин", &dialog);
    QLineEdit other;
    // The slot outlives a single test, so a key left from earlier is taken out before anything is
    // checked.
    TakeLastKey();
    for (QWidget* w : std::initializer_list<QWidget*>{&dialog, login, &other}) {
        // Return has a code, 0x0D, so if the slot stays empty the reason is the window and not the
        // key.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
    }
    EXPECT_EQ(TakeLastKey(), std::nullopt);
    QWidget* const target = edit;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    // F1 is 0x70, so F2 is 0x71; Up, sent just before, would have left 0x26.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(target, &f2);
    // The newest replaces the older, and taking it empties the slot.
    EXPECT_EQ(TakeLastKey(), 0x71);
    EXPECT_EQ(TakeLastKey(), std::nullopt);
    // A release is no key-down, and a key without a code leaves the slot alone.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QKeyEvent volume(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier);
    QApplication::sendEvent(target, &volume);
    EXPECT_EQ(TakeLastKey(), std::nullopt);
}

TEST(Accelerators, TheTableHoldsTheSevenKeys) {
    // Keyed by command, so the order of the table does not matter and the size counts distinct
    // commands.
    std::map<int, QKeyCombination> byCommand;
    for (const Accelerator& a : AcceleratorTable()) byCommand[a.command] = a.keys;
    // With exactly seven commands present and seven looked up below, an unexpected one shows as
    // well: some expected command would then be absent, and its lookup would give an empty
    // combination.
    ASSERT_EQ(byCommand.size(), 7u);
    EXPECT_EQ(byCommand[32776], Qt::CTRL | Qt::Key_O);
    EXPECT_EQ(byCommand[32815], Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(byCommand[32775], Qt::CTRL | Qt::Key_F);
    EXPECT_EQ(byCommand[32792], Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(byCommand[32793], Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(byCommand[32789], Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(byCommand[16], QKeyCombination(Qt::Key_F10));
}

TEST(Accelerators, ActOnTheMainWindowAndOnlyWhenTheirCommandIsEnabled) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.activateWindow();
    // Activation comes from the window system some time after the request, so the keys wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Nothing open: Ctrl+P and Ctrl+C do nothing.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    // No command waiting in the engine shows that the pause key was dropped, not kept for the next
    // recording.
    EXPECT_EQ(window.Engine().PendingCommand(), 0);

    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    // Opening starts the playing by itself. State 2 is playing and 6 is paused, and waiting for 2
    // first makes sure that Ctrl+P has something to pause.
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 6; }));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    // Checked without waiting: the close has ended the engine's thread by the time the key click
    // returns.
    EXPECT_FALSE(window.Engine().HasThread());
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer 2.8.1");
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The command table walked row by row: ids unique, every popup item, button and key of the
// window made from a row (and every row's popup text, button and key in the window), and
// each row's enabling and check rules in each mode, on the window and its popups.

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/viewer_app.h"
#include "app_test_support.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// The scopes whose keys are shortcuts of the window; the window system's Alt+F4 is none.
bool MakesShortcut(KeyScope scope) {
    return scope == KeyScope::Accelerator || scope == KeyScope::EveryMode ||
           scope == KeyScope::PlayerMode;
}

QString KeyText(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::PortableText);
}

QAction* MenuAction(QMenu* menu, int id) {
    for (QAction* action : CommandActions(menu))
        if (CommandOf(action) == id) return action;
    return nullptr;
}

TEST(CommandTable, IdsAreUniqueAndEveryDvrKeyIsARowOfClientMode) {
    std::set<int> ids;
    for (const Command& command : Commands()) {
        EXPECT_TRUE(ids.insert(command.id).second) << "twice: " << command.id;
        EXPECT_EQ(FindCommand(command.id), &command);
        EXPECT_NE(command.modes & kInBoth, 0) << command.id << " works in no mode";
    }
    // Every id that sends the DVR a key code is a row that works in Client mode only.
    int dvrKeys = 0;
    for (int id = kCmdDvrPause; id <= kCmdDvrFourOfNine; ++id) {
        if (!CommandKeyCode(id)) continue;
        ++dvrKeys;
        const Command* command = FindCommand(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_EQ(command->modes, kInClient) << id;
        EXPECT_NE(command->run, nullptr) << id;
    }
    EXPECT_EQ(dvrKeys, 22);  // the strip's 15 and the template's 7 hidden ones
    // The controls that are no command have no row.
    for (int id : {control::kTitle, control::kStatusBar, control::kPositionBar, control::kVolume})
        EXPECT_EQ(FindCommand(id), nullptr) << id;
}

TEST(CommandTable, EveryPopupItemIsARowsTextAndEveryRowTextIsInAPopup) {
    std::set<int> inPopups;
    for (const auto& lines : {PlayerMenuLines(), ClientMenuLines()})
        for (const MenuLine& line : lines) {
            if (line.kind != MenuLine::Item) continue;
            const Command* command = FindCommand(line.id);
            ASSERT_NE(command, nullptr) << line.id;
            ASSERT_NE(command->menuText, nullptr) << line.id;
            EXPECT_STREQ(line.text, command->menuText);
            inPopups.insert(line.id);
        }
    for (const Command& command : Commands())
        EXPECT_EQ(command.menuText != nullptr, inPopups.count(command.id) == 1) << command.id;

    // The key after a tab is one of the row's keys, as the key is written.
    for (const Command& command : Commands()) {
        if (!command.menuText) continue;
        const QString text = QString::fromUtf8(command.menuText);
        const int tab = text.indexOf(u'\t');
        if (tab < 0) continue;
        QStringList keys;
        for (const CommandKey& key : command.keys)
            if (key.scope != KeyScope::None) keys << KeyText(key.keys);
        EXPECT_TRUE(keys.contains(text.mid(tab + 1))) << text.toStdString();
    }
}

class CommandTableWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
    }

    fixtures::TempFolder folder;
    std::unique_ptr<TestWindow> window;
};

TEST_F(CommandTableWindow, EveryButtonIsARowsAndEveryRowsButtonIsMade) {
    std::set<int> made;
    for (const CSkinButton* button : window->findChildren<CSkinButton*>()) {
        const Command* command = FindCommand(button->ControlId());
        ASSERT_NE(command, nullptr) << button->ControlId();
        ASSERT_NE(command->button.tooltip, nullptr) << command->id;
        EXPECT_EQ(button->BitmapNumber(), command->button.bitmap) << command->id;
        EXPECT_EQ(button->GetKind(), command->button.kind) << command->id;
        EXPECT_EQ(button->toolTip(), ButtonTooltip(*command)) << command->id;
        made.insert(command->id);
    }
    for (const Command& command : Commands())
        EXPECT_EQ(command.button.tooltip != nullptr, made.count(command.id) == 1) << command.id;

    // A button shown in a mode is a command of that mode, and a row the layout does not place
    // is never shown.
    for (const int mode : {kModePlayer, kModeClient}) {
        if (mode == kModePlayer)
            window->ToPlayerMode();
        else
            window->ToClientMode();
        for (const Command& command : Commands()) {
            const CSkinButton* button = window->Button(command.id);
            if (!button) continue;
            if (!button->isVisibleTo(window.get())) continue;
            EXPECT_NE(command.modes & ModeBit(mode), 0) << command.id << " in mode " << mode;
            EXPECT_NE(FindPlacement(command.id), nullptr) << command.id;
        }
    }
}

TEST_F(CommandTableWindow, EveryKeyIsARowsOrAPlayersKeyAndNoKeyIsTwice) {
    // The window's shortcuts by key, enabled or not, in Player and in Client mode.
    const auto shortcuts = [&] {
        std::map<QString, std::vector<bool>> byKey;
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
            byKey[shortcut->key().toString(QKeySequence::PortableText)].push_back(
                shortcut->isEnabled());
        return byKey;
    };
    window->ToPlayerMode();
    const auto inPlayer = shortcuts();
    window->ToClientMode();
    const auto inClient = shortcuts();

    std::map<QString, bool> expected;  // key: whether it works in Client mode too
    for (const Command& command : Commands())
        for (const CommandKey& key : command.keys)
            if (MakesShortcut(key.scope))
                expected[KeyText(key.keys)] = key.scope != KeyScope::PlayerMode;
    for (const PlayerKeyBinding& k : PlayerKeyTable()) {
        EXPECT_FALSE(expected.count(KeyText(k.keys))) << KeyText(k.keys).toStdString();
        expected[KeyText(k.keys)] = false;
    }
    ASSERT_EQ(inPlayer.size(), expected.size());
    for (const auto& [key, inBothModes] : expected) {
        ASSERT_EQ(inPlayer.count(key), 1u) << key.toStdString();
        ASSERT_EQ(inPlayer.at(key).size(), 1u) << key.toStdString() << " is twice";
        EXPECT_TRUE(inPlayer.at(key)[0]) << key.toStdString();
        EXPECT_EQ(inClient.at(key)[0], inBothModes) << key.toStdString();
    }

    // The stated accelerators are the rows' and only theirs.
    std::multiset<QString> accelerators, rows;
    for (const Accelerator& a : AcceleratorTable()) {
        accelerators.insert(KeyText(a.keys));
        const Command* command = FindCommand(a.command);
        ASSERT_NE(command, nullptr) << a.command;
        EXPECT_TRUE(std::any_of(std::begin(command->keys), std::end(command->keys),
                                [&](const CommandKey& k) { return k.keys == a.keys; }));
    }
    for (const Command& command : Commands())
        for (const CommandKey& key : command.keys)
            if (key.scope == KeyScope::Accelerator) rows.insert(KeyText(key.keys));
    EXPECT_EQ(accelerators, rows);
}

// What each row's rules give with nothing open, with the demo playing in Player mode, and in
// Client mode with the demo still open but no DVR connected.
struct RuleCase {
    int id;
    bool nothingOpen;
    bool playing;
    bool client;
};

const RuleCase kRuleCases[] = {
    {control::kOpenFile, true, true, true},
    {control::kOpenDisk, true, true, true},
    {control::kCloseRecording, false, true, true},
    {control::kConnectToDvr, true, true, true},
    {control::kPlay, false, true, false},
    {control::kReversePlay, false, true, false},
    {control::kPause, false, true, false},
    {control::kRewind, false, true, false},
    {control::kPreviousFrame, false, true, false},
    {control::kSnapshot, true, true, false},
    {control::kAvi, true, true, true},
    {control::kOneCamera, true, true, false},
    {control::kNineCameras, true, true, false},
    {control::kSound, true, true, true},
    {control::kGoToTime, false, true, false},
    {control::kMarkIn, false, true, false},
    {control::kMarkOut, false, true, false},
    {control::kClearMarks, false, false, false},
    {control::kSaveClip, false, true, false},
    {control::kExportVideo, false, true, false},
    {control::kResetZoom, false, false, false},
    {control::kFullScreen, true, true, true},
    {control::kShowTime, true, true, true},
    {control::kSize544, true, true, true},
    {control::kConnect, false, false, true},
    {kCmdDvrMenu, false, false, false},
    {kCmdDvrSequence, false, false, false},
    {control::kLocalRecordingStart, false, false, false},
    {control::kLocalRecordingStop, false, false, false},
    {control::kPlayerMode, true, true, true},
    {control::kPlayerOptions, true, true, true},
    {control::kNetOptions, true, true, true},
    {control::kAbout, true, true, true},
    {control::kExit, true, true, true},
    {control::kClose, true, true, true},
};

TEST_F(CommandTableWindow, EachRowsRulesInEachMode) {
    enum State { NothingOpen, Playing, Client };
    const auto check = [&](State state) {
        window->UpdateCommandStates();
        const int mode = state == Client ? kModeClient : kModePlayer;
        QMenu* menu = window->PopupMenu(mode);
        for (const RuleCase& c : kRuleCases) {
            const bool expected = state == NothingOpen ? c.nothingOpen
                                  : state == Playing   ? c.playing
                                                       : c.client;
            EXPECT_EQ(window->CommandEnabled(c.id), expected) << c.id << " in state " << state;
            if (CSkinButton* button = window->Button(c.id)) {
                EXPECT_EQ(button->isEnabled(), expected) << c.id << " in state " << state;
            }
            if (QAction* action = MenuAction(menu, c.id)) {
                EXPECT_EQ(action->isEnabled(), expected) << c.id << " in state " << state;
            }
        }
        // Outside its modes no row is enabled; a check mark shows each check rule, and only
        // rows with one have a check mark.
        for (const Command& command : Commands()) {
            if (!(command.modes & ModeBit(mode))) {
                EXPECT_FALSE(window->CommandEnabled(command.id)) << command.id;
            }
            if (!command.checked) {
                EXPECT_FALSE(window->CommandChecked(command.id)) << command.id;
            }
            if (QAction* action = MenuAction(menu, command.id)) {
                EXPECT_EQ(action->isCheckable(), command.checked != nullptr) << command.id;
                if (action->isCheckable()) {
                    EXPECT_EQ(action->isChecked(), window->CommandChecked(command.id))
                        << command.id;
                }
            }
        }
        EXPECT_EQ(window->CommandChecked(control::kPlayerMode), mode == kModePlayer);
        EXPECT_EQ(window->CommandChecked(control::kClientMode), mode == kModeClient);
        EXPECT_EQ(window->Button(control::kSound)->GetCheck() != 0,
                  window->CommandChecked(control::kSound));
    };

    check(NothingOpen);
    window->OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
    check(Playing);

    // The rules follow the state they read: a mark enables Clear Marks, and a row's action
    // flips its own check rule.
    window->OnCommand(control::kMarkIn);
    EXPECT_TRUE(window->CommandEnabled(control::kClearMarks));
    window->OnCommand(control::kClearMarks);
    EXPECT_FALSE(window->CommandEnabled(control::kClearMarks));
    for (int id : {control::kShowTime, control::kSound}) {
        const bool before = window->CommandChecked(id);
        window->OnCommand(id);
        EXPECT_NE(window->CommandChecked(id), before) << id;
        window->OnCommand(id);
        EXPECT_EQ(window->CommandChecked(id), before) << id;
    }

    window->ToClientMode();
    check(Client);
    window->reject();
}

}  // namespace
}  // namespace quorvan

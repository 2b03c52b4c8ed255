// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_menus.h"

#include <QCoreApplication>
#include <QMenu>
#include <vector>

#include "app/widgets/commands.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

// A popup's shape: its items by command id, their texts taken from the command table.
using L = MenuLine;
// Builds the two popup menus from flat lists of lines. A SubMenu line opens a level and EndSubMenu
// closes it, so the nesting lies purely in the order of the lines. WithTexts copies a shape and
// fills in the item texts by command id, and BuildPopupMenu turns the lines into Qt menus,
// translating the texts as it goes. The id travels in the action's data, where CommandOf reads it
// back.
constexpr L Sep{L::Separator, 0, nullptr};
constexpr L End{L::EndSubMenu, 0, nullptr};
// Opens a sub-menu that needs its own End line; without one, all later lines would land inside it.
constexpr L Sub(const char* text) {
    return {L::SubMenu, 0, text};
}
// The text stays null here and is filled in by WithTexts.
constexpr L Item(int id) {
    return {L::Item, id, nullptr};
}

using namespace control;

// QT_TRANSLATE_NOOP only marks a text for translation and leaves it as it is; the lookup comes
// later in Translated, so both must name the same context. The recent recordings sub-menu is empty
// on purpose and carries an id by which it can be found and filled.
const L kPlayerMenu[] = {
    Item(kOpenFile),
    Item(kOpenDisk),
    Item(kOpenDiskImage),
    {L::SubMenu, kRecentRecordings, QT_TRANSLATE_NOOP("CMainDlg", "Недавние записи")},
    End,
    Item(kCloseRecording),
    Item(kConnectToDvr),
    Sep,
    Item(kShowTime),
    Item(kAlwaysOnTop),
    Sep,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение")),
    Item(kPlay),
    Item(kPause),
    Item(kFastForward),
    Item(kRewind),
    Item(kNextFrame),
    Item(kPreviousFrame),
    End,
    Item(kGoToTime),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Фрагмент")),
    Item(kMarkIn),
    Item(kMarkOut),
    Item(kClearMarks),
    End,
    Item(kSaveClip),
    Item(kExportVideo),
    Item(kExportEvidence),
    Item(kFindActivity),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Закладки")),
    Item(kAddBookmark),
    Item(kBookmarks),
    Item(kExportBookmarks),
    End,
    Sep,
    Item(kStandardSize),
    Item(kMaximize),
    Item(kFullScreen),
    Item(kResetZoom),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Выбрать размер окна")),
    Item(kSize448),
    Item(kSize544),
    End,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Режим отображения")),
    Item(kOneCamera),
    Item(kFourCameras),
    End,
    Sep,
    Item(kPlayerOptions),
    Item(kAbout),
    Sep,
    Item(kExit),
};

// The camera items rely on the four channel ids being consecutive from kCmdDvrChannel1.
const L kClientMenu[] = {
    Item(kPlayerMode),
    Item(kClientMode),
    Sep,
    Item(kConnect),
    Sep,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Управление DVR")),
    Item(kCmdDvrPause),
    Item(kCmdDvrRewind),
    Item(kCmdDvrPlay),
    Item(kCmdDvrFastForward),
    Item(kCmdDvrStop),
    Item(kCmdDvrRecord),
    Sep,
    Item(kCmdDvrChannel1),
    Item(kCmdDvrChannel1 + 1),
    Item(kCmdDvrChannel1 + 2),
    Item(kCmdDvrChannel1 + 3),
    Item(kCmdDvrMultiView),
    Sep,
    Item(kCmdDvrMenu),
    Item(kCmdDvrUp),
    Item(kCmdDvrDown),
    Item(kCmdDvrSelect),
    End,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Локальная запись")),
    Item(kLocalRecordingStart),
    Item(kLocalRecordingStop),
    End,
    Sep,
    Item(kAlwaysOnTop),
    Item(kStandardSize),
    Item(kMaximize),
    Item(kFullScreen),
    Item(kResetZoom),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Выбрать размер окна")),
    Item(kSize448),
    Item(kSize544),
    End,
    Sep,
    Item(kNetOptions),
    Item(kAbout),
    Sep,
    Item(kExit),
};

// Called while a menu is being built, so the texts follow the translators installed at that
// moment, although the lines themselves are kept for good.
QString Translated(const char* text) {
    return QCoreApplication::translate("CMainDlg", text);
}

// The shape with each item's text from its command's row.
std::vector<MenuLine> WithTexts(std::span<const MenuLine> shape) {
    std::vector<MenuLine> lines(shape.begin(), shape.end());
    // Separators and sub-menus are left alone, as their id is 0 or names no command. An item whose
    // id has no command keeps its null text.
    for (MenuLine& line : lines)
        if (line.kind == MenuLine::Item)
            if (const Command* command = FindCommand(line.id)) line.text = command->menuText;
    return lines;
}

}  // namespace

std::span<const MenuLine> PlayerMenuLines() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // It must be static: a span does not own its elements.
    static const std::vector<MenuLine> lines = WithTexts(kPlayerMenu);
    return lines;
}

std::span<const MenuLine> ClientMenuLines() {
    static const std::vector<MenuLine> lines = WithTexts(kClientMenu);
    return lines;
}

// The result belongs to the parent, or to the caller when there is none; sub-menus belong to the
// menu they were added to.
QMenu* BuildPopupMenu(std::span<const MenuLine> lines, QWidget* parent) {
    auto* top = new QMenu(parent);
    // The chain of menus being filled, innermost last. After a Sub line new items go to the
    // sub-menu, and its End line returns to the menu that holds it.
    std::vector<QMenu*> open{top};
    for (const MenuLine& line : lines) {
        QMenu* menu = open.back();
        switch (line.kind) {
            case MenuLine::Item: {
                // A line without text still gets an action, with an empty caption, so that its
                // command id is not lost.
                QAction* action = menu->addAction(line.text ? Translated(line.text) : QString());
                action->setData(line.id);
                break;
            }
            case MenuLine::Separator:
                menu->addSeparator();
                break;
            case MenuLine::SubMenu:
                open.push_back(menu->addMenu(Translated(line.text)));
                // A sub-menu the window fills itself is found by its id.
                if (line.id) open.back()->setObjectName(QStringLiteral("menu%1").arg(line.id));
                break;
            case MenuLine::EndSubMenu:
                // The top menu is never popped, so a surplus End line cannot leave open.back()
                // without an element.
                if (open.size() > 1) open.pop_back();
                break;
        }
    }
    return top;
}

// Goes through sub-menus depth first, so the commands come in the order a reader meets them. An
// action that opens a sub-menu is not listed itself, and separators drop out because they carry no
// id.
QList<QAction*> CommandActions(const QMenu* menu) {
    QList<QAction*> found;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            found += CommandActions(sub);
        else if (CommandOf(action) != 0)
            found << action;
    }
    return found;
}

// Zero means no command, so 0 cannot serve as a command id.
int CommandOf(const QAction* action) {
    return action->data().isValid() ? action->data().toInt() : 0;
}

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two popup menus of the main window (Player and Client), opened as context menus. Each
// action carries its command id as data; there is no menu bar. The window is frameless and
// has no system menu, so the about entry a system menu would hold has no place here: the
// about box is in both popups and on F10. "Открыть образ диска..." (a disk image file read
// as a DVR disk) is ours, next to "Открыть &диск...", and so is "Подключиться к DVR...",
// Player mode's way into Client mode.

#include <QList>
#include <span>

class QMenu;
class QAction;
class QWidget;

namespace quorvan {

// One line of a popup: an item, a separator, or the start or end of a sub-menu.
struct MenuLine {
    enum Kind { Item, Separator, SubMenu, EndSubMenu } kind;
    int id;            // Item; a SubMenu's the window fills (its object name "menu<id>")
    const char* text;  // Item and SubMenu; the source text for tr(), an item's its command's
};

// The popups' lines, in order; each item's text is its command's popup text (commands.h).
std::span<const MenuLine> PlayerMenuLines();
std::span<const MenuLine> ClientMenuLines();

// Builds the popup of the lines under parent, with translated texts.
QMenu* BuildPopupMenu(std::span<const MenuLine> lines, QWidget* parent);

// Every item action of the menu, its sub-menus' included, in menu order.
QList<QAction*> CommandActions(const QMenu* menu);

// The command id an action stands for; 0 for separators and sub-menu entries.
int CommandOf(const QAction* action);

}  // namespace quorvan

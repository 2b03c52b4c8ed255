// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The save dialogs of the main window's commands, from the Windows-style filter the commands
// name ("Name (*.x)|*.x||"), so that each command keeps its own texts.

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>

class QWidget;

namespace quorvan {

// The names of "Name|pattern|" pairs as Qt's "Name (*.x)" filters, translated in the main
// window's context.
QStringList QtNameFilters(const std::string& filter);

// The first of the folders that is there, as an absolute path, else the home folder: a
// dialog never starts in the working directory, which a program started from the desktop
// does not choose. Folders shorter than 2 characters count as none.
QString ExistingFolder(std::initializer_list<std::string> folders);

// A modal save dialog starting at initial (in its folder when it is a full path); false when
// cancelled, else the chosen path.
bool RunSaveDialog(QWidget* parent, const std::string& filter, const QString& defaultSuffix,
                   const QString& initial, QString* path);

}  // namespace quorvan

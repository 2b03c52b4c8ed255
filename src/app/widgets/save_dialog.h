#pragma once
// The save dialogs of the main window's commands, from the Windows-style filter the commands
// name ("Name (*.x)|*.x||"), so that each command keeps its own texts.

#include <QString>
#include <QStringList>
#include <string>

class QWidget;

namespace quorvan {

// The names of "Name|pattern|" pairs as Qt's "Name (*.x)" filters, translated in the main
// window's context.
QStringList QtNameFilters(const std::string& filter);

// A modal save dialog starting at initial; false when cancelled, else the chosen path.
bool RunSaveDialog(QWidget* parent, const std::string& filter, const QString& defaultSuffix,
                   const QString& initial, QString* path);

}  // namespace quorvan

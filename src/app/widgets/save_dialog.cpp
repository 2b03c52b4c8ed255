// SPDX-License-Identifier: GPL-3.0-or-later
#include "save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace quorvan {

// Asks the user where to save and prepares what the dialog needs. RunSaveDialog passes its filter
// text through QtNameFilters, while ExistingFolder is a separate step for a caller that needs a
// starting folder.
QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Steps over name and pattern pairs. "A (*.a)|*.a||" splits into four parts: the name is taken
    // at 0, and the empty one at 2 is skipped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            filters << QCoreApplication::translate("CMainDlg", parts[i].toUtf8().constData());
    return filters;
}

QString ExistingFolder(std::initializer_list<std::string> folders) {
    for (const std::string& folder : folders) {
        const QFileInfo info(QFile::decodeName(folder.c_str()));
        if (folder.size() >= 2 && info.isDir()) return info.absoluteFilePath();
    }
    return QDir::homePath();
}

bool RunSaveDialog(QWidget* parent, const std::string& filter, const QString& defaultSuffix,
                   const QString& initial, QString* path) {
    QFileDialog chooser(parent);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setNameFilters(QtNameFilters(filter));
    chooser.setDefaultSuffix(defaultSuffix);
    // A full path starts the dialog in its folder with its name filled in.
    const QFileInfo start(initial);
    if (start.isAbsolute()) chooser.setDirectory(start.absolutePath());
    // A relative initial is passed whole, and the dialog keeps its own folder.
    chooser.selectFile(start.isAbsolute() ? start.fileName() : initial);
    // On cancel *path is left as it was.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    *path = chooser.selectedFiles().first();
    return true;
}

}  // namespace quorvan

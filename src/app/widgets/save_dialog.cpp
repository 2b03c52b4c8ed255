#include "save_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace quorvan {

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            filters << QCoreApplication::translate("CMainDlg", parts[i].toUtf8().constData());
    return filters;
}

bool RunSaveDialog(QWidget* parent, const std::string& filter, const QString& defaultSuffix,
                   const QString& initial, QString* path) {
    QFileDialog chooser(parent);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setNameFilters(QtNameFilters(filter));
    chooser.setDefaultSuffix(defaultSuffix);
    chooser.selectFile(initial);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    *path = chooser.selectedFiles().first();
    return true;
}

}  // namespace quorvan

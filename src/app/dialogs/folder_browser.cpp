// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/folder_browser.h"

#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {
namespace {
// Lets the user pick a folder in a tree or type its path, with the edit field as the only source
// of the result. A selection in the tree overwrites the field, while typing only switches OK and
// leaves the tree where it is. On OK the field's text goes through ValidateFolder, which may ask
// and create the folder, and the dialog closes only when that gives 0. ChooseFolder wraps all this
// in one modal call.
constexpr int kMaxPathLength = 4095;  // PATH_MAX without its terminator
}  // namespace

void MessageBoxQuestions::Warn(const QString& text) {
    QMessageBox::warning(m_owner, m_owner ? m_owner->windowTitle() : QString(), text);
}

// Only Yes counts as consent; closing the box in another way is a no.
bool MessageBoxQuestions::AskYesNo(const QString& text) {
    return QMessageBox::question(m_owner, m_owner ? m_owner->windowTitle() : QString(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

CFolderBrowser::CFolderBrowser(const QString& initialFolder, QWidget* owner)
    : QDialog(owner),
      m_model(new QFileSystemModel(this)),
      m_tree(new QTreeView(this)),
      m_edit(new QLineEdit(this)) {
    setWindowTitle(tr("Найти папку"));
    auto* prompt = new QLabel(tr("Выбрать папку"), this);
    m_edit->setMaxLength(kMaxPathLength);

    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column) m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_edit);
    layout->addWidget(m_tree, 1);
    layout->addWidget(OkCancelButtons(this, &m_ok));
    resize(380, 440);

    const QString start = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    m_edit->setText(start);
    m_ok->setEnabled(!start.isEmpty());
    // Connected before the initial folder is made current below, so that selection already runs
    // SelectionChanged and puts the model's own spelling of the path into the field.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CFolderBrowser::SelectionChanged);
    // textEdited comes from the user's typing only, not from setText, so a path set by
    // SelectionChanged does not come back through PathEdited.
    connect(m_edit, &QLineEdit::textEdited, this, &CFolderBrowser::PathEdited);
    // A folder that is not there yet keeps its text in the field, to be created on OK.
    const QModelIndex index = m_model->index(start);
    if (index.isValid()) {
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    // The folders load and sort in the background; keep the initial one in view as its
    // parents fill, until the user moves about in the tree.
    const auto follow = [this] {
        if (m_followInitial)
            m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, follow);
    connect(m_model, &QFileSystemModel::layoutChanged, this, follow);
    // Three filters are needed: keys arrive at the tree, clicks and the wheel at its viewport, and
    // presses on the scroll bar at the bar itself.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    m_tree->verticalScrollBar()->installEventFilter(this);
}

bool CFolderBrowser::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The event is only noticed here and goes on to its target as usual. From then on, folders
    // that finish loading no longer pull the view back.
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress)
        m_followInitial = false;
    return QDialog::eventFilter(watched, event);
}

QString CFolderBrowser::Path() const {
    return m_edit->text();
}

void CFolderBrowser::SelectionChanged() {
    // Without a current item the path is empty, so the field is cleared and OK disabled.
    const QString path = m_model->filePath(m_tree->currentIndex());
    // Only a folder of the local file system has an absolute path to offer.
    const bool usable = path.startsWith(u'/');
    m_edit->setText(usable ? path : QString());
    m_ok->setEnabled(usable);
}

void CFolderBrowser::PathEdited(const QString& text) {
    m_ok->setEnabled(!text.isEmpty());
}

void CFolderBrowser::accept() {
    MessageBoxQuestions questions(this);
    // A nonzero result means the user was already told why or declined the creation, so nothing
    // more is shown and the text stays for correction.
    if (ValidateFolder(Path(), questions) == 0) {
        QDialog::accept();
        return;
    }
    m_edit->setFocus();
}

bool ChooseFolder(QWidget* owner, const QString& initialFolder, QString* chosen) {
    CFolderBrowser browser(initialFolder, owner);
    // On cancel *chosen is left untouched.
    if (browser.exec() != QDialog::Accepted) return false;
    *chosen = browser.Path();
    return true;
}

}  // namespace quorvan

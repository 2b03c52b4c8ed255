// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder chooser of both options dialogs: a folder tree, an editable path above it, and
// the folder check (with the offer to create it) when OK is pressed.

#include <QDialog>
#include <functional>

#include "app/dialogs/folder_path.h"

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace quorvan {

// Asks with message boxes over the given window.
class MessageBoxQuestions final : public FolderQuestions {
  public:
    explicit MessageBoxQuestions(QWidget* owner) : m_owner(owner) {}
    void Warn(const QString& text) override;
    bool AskYesNo(const QString& text) override;

  private:
    QWidget* m_owner;
};

class CFolderBrowser : public QDialog {
    Q_OBJECT

  public:
    // An empty initial folder starts at the current working directory.
    explicit CFolderBrowser(const QString& initialFolder, QWidget* owner = nullptr);

    QString Path() const;  // the edit field's text
    QLineEdit* PathEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QTreeView* Tree() const { return m_tree; }

    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectionChanged();
    void PathEdited(const QString& text);

    QFileSystemModel* m_model;
    QTreeView* m_tree;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    bool m_followInitial = true;
};

// True with the chosen folder when the user confirmed a valid one.
bool ChooseFolder(QWidget* owner, const QString& initialFolder, QString* chosen);

// How an options dialog runs the chooser; tests put their own in its place.
using FolderChooser = std::function<bool(QWidget*, const QString&, QString*)>;

}  // namespace quorvan

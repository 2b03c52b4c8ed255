// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Закладки": the open recording's bookmarks with their time, camera and name. A
// double-click (or "Перейти") closes it with the bookmark to jump to; a name is edited in
// place (F2 or "Переименовать"), "Конец здесь" ends its span at the picture shown, and
// "Удалить" (or Del) removes the selected one. Every
// change goes to the store at once; one it refuses is said in the dialog and undone.

#include <QDialog>
#include <optional>
#include <vector>

#include "app/session/bookmark_store.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvan {

// "Камера 2", or "Все камеры" for a bookmark of a grid.
QString CameraText(int camera);

class CBookmarksDlg : public QDialog {
    Q_OBJECT

  public:
    // here: the picture shown, where "Конец здесь" ends a span; none without a position.
    CBookmarksDlg(BookmarkStore& store, RecordingIdentity recording,
                  std::optional<ResumePoint> here = std::nullopt, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QPushButton* JumpButton() const { return m_jump; }
    QPushButton* RenameButton() const { return m_rename; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* EndButton() const { return m_end; }
    QLabel* Problem() const { return m_problem; }
    // The bookmark chosen to jump to, once the dialog was accepted.
    std::optional<Bookmark> Chosen() const { return m_chosen; }
    // The store's list as shown.
    const std::vector<Bookmark>& Shown() const { return m_shown; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Fill(int select);
    void JumpTo(QTreeWidgetItem* item);
    void Renamed(QTreeWidgetItem* item, int column);
    void DeleteSelected();
    void EndSelectedHere();
    void UpdateButtons();
    void Say(const QString& problem);

    BookmarkStore& m_store;
    RecordingIdentity m_recording;
    std::optional<ResumePoint> m_here;
    std::vector<Bookmark> m_shown;
    std::optional<Bookmark> m_chosen;
    bool m_filling = false;
    QTreeWidget* m_list;
    QLabel* m_problem;
    QLabel* m_empty;  // says how bookmarks are made while there are none
    QPushButton* m_jump;
    QPushButton* m_rename;
    QPushButton* m_delete;
    QPushButton* m_end;
};

}  // namespace quorvan

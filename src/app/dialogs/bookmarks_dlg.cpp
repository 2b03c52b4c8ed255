// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/bookmarks_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvan {

namespace {

// Lists the bookmarks of one recording and lets the user jump to one, rename it, delete it or give
// it an end. Fill copies the store's bookmarks into m_shown and builds one row for each, so a row
// number is valid for the list, for m_shown and for the calls to the store. Each change goes to
// the store first and is followed by a new Fill, which shows what the store really holds. Jumping
// keeps a copy of the bookmark and accepts the dialog.
enum Column { kTimeColumn, kCameraColumn, kNameColumn };

}  // namespace

// The number is already 1-based here and is shown as it is; 0 or less means all cameras.
QString CameraText(int camera) {
    return camera > 0 ? CBookmarksDlg::tr("Камера %1").arg(camera)
                      : CBookmarksDlg::tr("Все камеры");
}

CBookmarksDlg::CBookmarksDlg(BookmarkStore& store, RecordingIdentity recording,
                             std::optional<ResumePoint> here, QWidget* parent)
    : QDialog(parent),
      m_store(store),
      m_recording(std::move(recording)),
      m_here(std::move(here)),
      m_list(new QTreeWidget(this)),
      m_problem(new QLabel(this)),
      m_empty(new QLabel(tr("Закладок нет. B добавляет закладку у текущего кадра."), this)),
      m_jump(new QPushButton(tr("Перейти"), this)),
      m_rename(new QPushButton(tr("Переименовать"), this)),
      m_delete(new QPushButton(tr("Удалить"), this)),
      m_end(new QPushButton(tr("Конец здесь"), this)) {
    setWindowTitle(tr("Закладки"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({tr("Время"), tr("Камера"), tr("Название")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // Leaves out the double click, which is a trigger by default, because here it jumps to the
    // bookmark.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumSize(520, 260);
    m_problem->setWordWrap(true);
    // Works on a copy of the palette, so only this label turns red.
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_problem->setPalette(warning);
    m_problem->hide();
    auto* close = new QPushButton(tr("Закрыть"), this);
    m_jump->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_jump);
    buttons->addWidget(m_rename);
    buttons->addWidget(m_end);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_empty);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { JumpTo(item); });
    // This signal also comes when code changes an item, not just after an edit by the user;
    // Renamed tells the two apart by m_filling.
    connect(m_list, &QTreeWidget::itemChanged, this, &CBookmarksDlg::Renamed);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBookmarksDlg::UpdateButtons);
    connect(m_jump, &QPushButton::clicked, this, [this] { JumpTo(m_list->currentItem()); });
    connect(m_rename, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = m_list->currentItem()) m_list->editItem(item, kNameColumn);
    });
    connect(m_delete, &QPushButton::clicked, this, &CBookmarksDlg::DeleteSelected);
    connect(m_end, &QPushButton::clicked, this, &CBookmarksDlg::EndSelectedHere);
    // Without a current position there is nothing to set as an end, so the button is hidden and
    // not merely disabled.
    m_end->setVisible(m_here.has_value());
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded before the first Fill, which reads from the store. Damage is only reported here;
    // UpdateButtons keeps the buttons that change bookmarks disabled.
    m_store.Load();
    if (m_store.IsDamaged())
        Say(tr("Файл закладок повреждён и не изменяется: %1 (%2)")
                .arg(m_store.FilePath(), m_store.DamageReason()));
    Fill(0);
}

void CBookmarksDlg::Fill(int select) {
    // Setting texts and flags below emits itemChanged. Without this flag Renamed would take these
    // for edits and call Fill again from inside Fill.
    m_filling = true;
    m_shown = m_store.Bookmarks(m_recording);
    m_list->clear();
    for (const Bookmark& b : m_shown) {
        auto* item = new QTreeWidgetItem(m_list);
        // A bookmark without a clock time shows a dash. For a span, only the part of the end time
        // after its last space is added, so a date in front of the time isn't repeated; an unknown
        // end time shows as a question mark.
        QString time = b.time.isEmpty() ? QStringLiteral("—") : b.time;
        // A span shows its end's clock time after its start.
        if (b.end)
            time += QStringLiteral(" – ") +
                    (b.endTime.isEmpty() ? QStringLiteral("?") : b.endTime.section(' ', -1));
        item->setText(kTimeColumn, time);
        item->setText(kCameraColumn, CameraText(b.camera));
        item->setText(kNameColumn, b.name);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // Room between the columns, so that a long camera text does not run into the name.
    for (int c : {kTimeColumn, kCameraColumn}) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, m_list->columnWidth(c) + 2 * fontMetrics().averageCharWidth());
    }
    m_empty->setVisible(m_shown.empty());
    // After the last of three rows is deleted, select is 2 and is clamped to 1, the new last row.
    // The check for an empty list is needed because the upper bound would be -1, below the lower
    // one.
    if (!m_shown.empty())
        m_list->setCurrentItem(
            m_list->topLevelItem(std::clamp(select, 0, int(m_shown.size()) - 1)));
    m_filling = false;
    // Called directly, so that the buttons are right even if the refill caused no selection
    // signal, as with an empty list.
    UpdateButtons();
}

void CBookmarksDlg::UpdateButtons() {
    const bool any = m_list->currentItem() != nullptr;
    m_jump->setEnabled(any);
    const bool writable = any && !m_store.IsDamaged();
    m_rename->setEnabled(writable);
    m_delete->setEnabled(writable);
    // Gives -1 when no row is current. The bounds are checked because selection signals can arrive
    // during Fill, when m_shown is already new but the rows are not.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // The end must lie strictly after the bookmark's start: with both at the same position the
    // button stays off.
    m_end->setEnabled(writable && m_here && row >= 0 && row < int(m_shown.size()) &&
                      m_here->position > m_shown[size_t(row)].position);
}

// An empty text hides the label, so Say({}) after a success removes the message of an earlier
// failure.
void CBookmarksDlg::Say(const QString& problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

// Takes a null item, as the button passes when nothing is current. The bookmark is copied before
// accept, so the choice doesn't depend on the list afterwards.
void CBookmarksDlg::JumpTo(QTreeWidgetItem* item) {
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= int(m_shown.size())) return;
    m_chosen = m_shown[size_t(row)];
    accept();
}

// Runs after an edit in the list. The name is trimmed and compared first, so ending an edit
// without a change doesn't touch the store. The closing Fill deletes item, so nothing after it may
// use the pointer.
void CBookmarksDlg::Renamed(QTreeWidgetItem* item, int column) {
    if (m_filling || column != kNameColumn) return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || row >= int(m_shown.size())) return;
    const QString name = item->text(kNameColumn).trimmed();
    if (name == m_shown[size_t(row)].name) return;
    QString reason;
    if (!m_store.RenameBookmark(m_recording, row, name, &reason))
        Say(tr("Закладка не переименована: %1").arg(reason));
    else
        Say({});
    Fill(row);  // the store's state either way
}

// The Del key comes here without passing the button, so the row is checked again and a refusal by
// the store is shown. Fill with the same row selects the bookmark that moved up into its place.
void CBookmarksDlg::DeleteSelected() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0) return;
    QString reason;
    if (!m_store.RemoveBookmark(m_recording, row, &reason))
        Say(tr("Закладка не удалена: %1").arg(reason));
    else
        Say({});
    Fill(row);
}

// The end is the position and time handed over when the dialog was made; it doesn't follow
// playback while the dialog is open.
void CBookmarksDlg::EndSelectedHere() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || !m_here) return;
    QString reason;
    if (!m_store.SetBookmarkEnd(m_recording, row, m_here->position, m_here->time, &reason))
        Say(tr("Конец не отмечен: %1").arg(reason));
    else
        Say({});
    Fill(row);
}

void CBookmarksDlg::keyPressEvent(QKeyEvent* event) {
    // A name being edited takes its own Del; one that comes here is the list's.
    if (event->key() == Qt::Key_Delete) {
        DeleteSelected();
        return;
    }
    // The base class turns Enter into a click on the default button, which jumps, and Esc into
    // reject.
    QDialog::keyPressEvent(event);
}

}  // namespace quorvan

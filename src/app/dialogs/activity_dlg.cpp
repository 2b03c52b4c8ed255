// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/activity_dlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/session/activity_job.h"

namespace quorvan {
namespace {

// Shows the settings of a motion search and the events found, but does no searching itself. The
// buttons, the list and the shortcuts only emit signals; the owner reads Choice, runs the search
// and reports back through SetRunning, SetProgress, SetStatus and SetRows. The running flag and
// the region are the state behind the widgets, and together they decide which controls are
// enabled. Rows are known to the owner by their index in the vector it last passed to SetRows.
constexpr int kThumbWidth = kThumbnailWidth;
constexpr int kThumbHeight = kThumbnailHeight;

// In the order of the header labels. kColumns must stay last, since it serves as the column count.
enum Column { kPicture, kCamera, kPeak, kDuration, kActivity, kColumns };

}  // namespace

CActivityDlg::CActivityDlg(const std::vector<int>& cameras, const ActivityChoice& choice,
                           QWidget* parent)
    : QDialog(parent),
      m_cameras(new QComboBox(this)),
      m_sensitivity(new QSlider(Qt::Horizontal, this)),
      m_sensitivityValue(new QLabel(this)),
      m_regionText(new QLabel(this)),
      m_whole(new QPushButton(tr("Весь кадр"), this)),
      m_hint(new QLabel(tr("Область рисуется мышью на картинке в режиме 1 камеры."), this)),
      m_bar(new QProgressBar(this)),
      m_status(new QLabel(this)),
      m_list(new QTreeWidget(this)),
      m_start(new QPushButton(tr("Найти"), this)),
      m_cancel(new QPushButton(QCoreApplication::translate("Dialogs", "Отмена"), this)),
      m_close(new QPushButton(tr("Закрыть"), this)),
      m_region(choice.region) {
    setWindowTitle(tr("Поиск движения"));
    setModal(false);

    // Each entry carries its camera value as item data, and Choice and SetRegion go by that, not
    // by the row or the text. Camera 0 is shown as 1.
    m_cameras->addItem(tr("Все видимые"), kAllVisibleCameras);
    for (int camera : cameras) m_cameras->addItem(tr("Камера %1").arg(camera + 1), camera);
    // findData gives -1 for a camera this recording doesn't have; max turns that into row 0, all
    // visible cameras.
    m_cameras->setCurrentIndex(std::max(0, m_cameras->findData(choice.camera)));

    m_sensitivity->setRange(kMinActivitySensitivity, kMaxActivitySensitivity);
    m_sensitivity->setPageStep(1);
    m_sensitivity->setTickPosition(QSlider::TicksBelow);
    m_sensitivity->setValue(
        std::clamp(choice.sensitivity, kMinActivitySensitivity, kMaxActivitySensitivity));
    // Room for two digits, so that the slider beside it doesn't change its length when the value
    // goes from 9 to 10.
    m_sensitivityValue->setMinimumWidth(m_sensitivityValue->fontMetrics().horizontalAdvance("00"));
    // The slider got its value before the connection below exists, so the first number has to be
    // written by hand.
    m_sensitivityValue->setNum(m_sensitivity->value());
    connect(m_sensitivity, &QSlider::valueChanged, m_sensitivityValue,
            qOverload<int>(&QLabel::setNum));
    auto* sensitivityRow = new QHBoxLayout;
    sensitivityRow->addWidget(new QLabel(tr("низкая"), this));
    sensitivityRow->addWidget(m_sensitivity, 1);
    sensitivityRow->addWidget(new QLabel(tr("высокая"), this));
    sensitivityRow->addWidget(m_sensitivityValue);

    auto* regionRow = new QHBoxLayout;
    regionRow->addWidget(m_regionText, 1);
    regionRow->addWidget(m_whole);
    // RegionCleared is emitted only here, for the user's click. SetRegion changes the region
    // without a signal, so an owner that calls it gets no echo.
    connect(m_whole, &QPushButton::clicked, this, [this] {
        m_region = {};
        ShowRegion();
        emit RegionCleared();
    });
    m_hint->setWordWrap(true);
    m_hint->setEnabled(false);  // the greyed text of a hint

    auto* form = new QFormLayout;
    form->addRow(tr("Камера:"), m_cameras);
    form->addRow(tr("Чувствительность:"), sensitivityRow);
    form->addRow(tr("Область:"), regionRow);
    form->addRow(QString(), m_hint);

    m_bar->setRange(0, 100);
    m_bar->setValue(0);

    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels(
        {tr("Кадр"), tr("Камера"), tr("Время пика"), tr("Длительность"), tr("Активность")});
    m_list->headerItem()->setTextAlignment(kDuration, Qt::AlignRight | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(kActivity, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(kThumbWidth, kThumbHeight));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    // Every column as wide as its texts; what is left goes to the last.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    // Room for about three rows, each a thumbnail with 8 pixels to spare, below the header.
    m_list->setMinimumHeight(3 * (kThumbHeight + 8) + m_list->header()->sizeHint().height());
    // The list is never sorted, so the item's index is also its index in the rows given to
    // SetRows.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        emit EventActivated(m_list->indexOfTopLevelItem(item));
    });

    // The window's keys for the events work here too, where the list has the keys.
    auto* next = new QShortcut(QKeySequence(Qt::Key_N), this);
    connect(next, &QShortcut::activated, this, [this] { emit StepRequested(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_N), this);
    connect(previous, &QShortcut::activated, this, [this] { emit StepRequested(-1); });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_start, QDialogButtonBox::ActionRole);
    buttons->addButton(m_cancel, QDialogButtonBox::ActionRole);
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &CActivityDlg::StartRequested);
    connect(m_cancel, &QPushButton::clicked, this, &CActivityDlg::CancelRequested);
    // reject hides the dialog, so the button ends in hideEvent like Esc does, and Closed is
    // emitted from there.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    setMinimumWidth(620);
    // These calls touch nearly all the widgets and so come last. They give the region's text and
    // the enabled states their first values, which no signal would do.
    ShowRegion();
    SetRunning(false);
    SetStatus(tr("Выберите камеру и нажмите «Найти»."));
}

ActivityChoice CActivityDlg::Choice() const {
    return {m_cameras->currentData().toInt(), m_sensitivity->value(), m_region};
}

// Ignored during a search, so that the settings shown stay those the search was started with.
void CActivityDlg::SetRegion(int camera, const ActivityArea& region) {
    if (m_running) return;
    // A region that counts as whole is stored as the default area, so that there is a single form
    // of "no region".
    m_region = region.Whole() ? ActivityArea{} : region;
    // For a camera that isn't in the list the selection stays as it was, but the region is still
    // taken.
    const int index = m_cameras->findData(camera);
    if (index >= 0) m_cameras->setCurrentIndex(index);
    ShowRegion();
}

void CActivityDlg::ShowRegion() {
    m_regionText->setText(m_region.Whole() ? tr("весь кадр")
                                           : tr("%1 × %2 с точки (%3, %4)")
                                                 .arg(m_region.width)
                                                 .arg(m_region.height)
                                                 .arg(m_region.x)
                                                 .arg(m_region.y));
    // The same condition as in SetRunning; both must change together, or the button's state would
    // depend on which of the two ran last.
    m_whole->setEnabled(!m_running && !m_region.Whole());
}

// Close stays enabled, so the dialog can be closed in the middle of a search. The bar goes back to
// 0 only at a start; after the end it keeps the last value it reached.
void CActivityDlg::SetRunning(bool running) {
    m_running = running;
    m_start->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_cameras->setEnabled(!running);
    m_sensitivity->setEnabled(!running);
    m_whole->setEnabled(!running && !m_region.Whole());
    if (running) m_bar->setValue(0);
}

void CActivityDlg::SetProgress(double fraction) {
    // Rounded down, so that 100 shows only when the work is complete: 0.999 gives 99. Fractions
    // outside 0 to 1 are clamped first.
    m_bar->setValue(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100)));
}

void CActivityDlg::SetStatus(const QString& text) {
    m_status->setText(text);
}

// Replaces the whole list; clear deletes the old items, so no pointer to one may be kept across
// this call. The new items have no owner until addTopLevelItems hands them to the tree in one
// step, in the order of rows.
void CActivityDlg::SetRows(const std::vector<ActivityRow>& rows) {
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const ActivityRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        if (!row.thumbnail.isNull()) item->setIcon(kPicture, QPixmap::fromImage(row.thumbnail));
        item->setText(kCamera, tr("Камера %1").arg(row.camera + 1));
        item->setText(kPeak, row.peak);
        item->setText(kDuration, row.duration);
        item->setText(kActivity, row.activity);
        item->setTextAlignment(kActivity, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kDuration, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    m_list->addTopLevelItems(items);
}

// An index outside the list is ignored. Making a row current doesn't activate it, so no
// EventActivated comes back and the owner may call this while it handles that signal.
void CActivityDlg::SelectRow(int index) {
    if (index < 0 || index >= m_list->topLevelItemCount()) return;
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
}

// One place for each way of closing: the button, Esc and a hide from code all pass through here.
void CActivityDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The window system hiding it with its window (minimised) closes nothing.
    if (!event->spontaneous()) emit Closed();
}

}  // namespace quorvan

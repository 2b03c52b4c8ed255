// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/title_room.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <algorithm>

namespace quorvan {

namespace {

constexpr char kStrutName[] = "quorvanTitleRoom";

bool HasSystemTitle(const QWidget& window) {
    return window.isWindow() && qobject_cast<const QDialog*>(&window) &&
           !window.windowFlags().testFlag(Qt::FramelessWindowHint) &&
           window.windowType() != Qt::Popup && window.windowType() != Qt::ToolTip;
}

}  // namespace

int TitleRoomWidth(const QWidget& window) {
    QFont font = window.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Title bars are about twice a line high; the icon and three square buttons beside the
    // title, with their margins, take about four such squares.
    return metrics.horizontalAdvance(window.windowTitle()) + 8 * metrics.height();
}

void MakeTitleRoom(QWidget* window) {
    if (!window || !HasSystemTitle(*window) || window->windowTitle().isEmpty()) return;
    const int need = TitleRoomWidth(*window);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        // A message box sizes itself from its layout as it shows, so the room goes into the
        // layout: an invisible strut across its first row.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid) return;
        QWidget* strut = box->findChild<QWidget*>(QLatin1String(kStrutName));
        if (!strut) {
            strut = new QWidget(box);
            strut->setObjectName(QLatin1String(kStrutName));
            strut->setAttribute(Qt::WA_TransparentForMouseEvents);
            strut->setFixedHeight(0);
            grid->addWidget(strut, 0, 0, 1, std::max(1, grid->columnCount()));
        }
        const QMargins m = grid->contentsMargins();
        strut->setMinimumWidth(std::max(0, need - m.left() - m.right()));
        // Made while the box shows, it would count only once shown itself, after the box has
        // taken its size.
        strut->setVisible(true);
        return;
    }
    if (window->maximumWidth() < need) window->setMaximumWidth(need);
    if (window->minimumWidth() < need) window->setMinimumWidth(need);
    if (window->width() < need) window->resize(need, window->height());
}

bool CTitleRoom::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::WindowTitleChange) {
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow())
            if (type == QEvent::Show || window->isVisible()) MakeTitleRoom(window);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvan

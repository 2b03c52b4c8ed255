// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Room for a dialog's title on the title bar the window manager draws beside its icon and
// buttons: a dialog as narrow as its controls gets its title cut ("Перей… мени"), and a
// message box leaves only a little room of its own. Installed on the application, it widens
// every dialog and message box as it shows and when its title changes.

#include <QObject>

class QWidget;

namespace quorvan {

// The width a window needs for its title: the title in the bold face title bars use, and
// the icon and three buttons beside it.
int TitleRoomWidth(const QWidget& window);

class CTitleRoom : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Widens the window (a dialog or message box with a system title bar) to TitleRoomWidth.
void MakeTitleRoom(QWidget* window);

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "О программе Quorvan Viewer": name, versions, the maker and a link to the product page.

#include <QDialog>

class QLabel;

namespace quorvan {

// The product page the about box links to, fixed when the program is built.
extern const char* const kProductPageUrl;

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QLabel* Link() const { return m_link; }

  private:
    QLabel* m_link;
};

}  // namespace quorvan

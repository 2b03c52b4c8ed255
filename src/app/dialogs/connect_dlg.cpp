// SPDX-License-Identifier: GPL-3.0-or-later
#include "connect_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvan {

CConnectDlg::CConnectDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Подключить"));
    setModal(true);
    m_addressLabel = new QLabel(tr("IP адрес"), this);
    m_address = new QLineEdit(this);
    auto* passwordLabel = new QLabel(tr("Пароль:"), this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_portLabel = new QLabel(tr("Порт:"), this);
    m_port = new QLineEdit(this);
    // The validator keeps typed text within 0 to 65535, but an empty field counts as unfinished
    // input rather than wrong, so Accept still has to check that the text converts.
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    // Starts as the setting says; ticking it asks for the DVR's name at the relay server
    // instead of its address.
    m_relay = new QCheckBox(tr("Использовать динамический IP адрес"), this);
    m_login = new QPushButton(tr("Логин"), this);
    m_login->setDefault(true);
    auto* cancel = new QPushButton(tr("Отмена"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(m_addressLabel, 0, 0);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(m_portLabel, 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->setColumnMinimumWidth(1, 200);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(m_relay);
    box->addLayout(buttons);

    connect(m_relay, &QCheckBox::toggled, this, &CConnectDlg::ShowMode);
    connect(m_login, &QPushButton::clicked, this, &CConnectDlg::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the public fields into the controls at showing, so a caller must fill them before exec()
// and can use the same dialog object again.
void CConnectDlg::showEvent(QShowEvent* event) {
    m_typedAddress = ipAddress;
    m_typedName = dvrName;
    // With -1 the ShowMode call below doesn't save the edit's text first; otherwise text left from
    // an earlier showing would overwrite the address or name just copied in.
    m_shownRelay = -1;
    // The box emits toggled only when its state changes, so the signal is held back here and
    // ShowMode is called once by hand, whichever state the box was in.
    const QSignalBlocker quiet(m_relay);
    m_relay->setChecked(dynamicIp != 0);
    m_port->setText(QString::number(port));
    m_password->clear();
    ShowMode(dynamicIp != 0);
    m_password->setFocus();
    QDialog::showEvent(event);
}

// One edit serves both modes. With address A typed, ticking the box stores A in m_typedAddress and
// shows m_typedName; unticking stores the name and brings A back.
void CConnectDlg::ShowMode(bool relay) {
    // What was typed for the other mode is kept for it, not carried over.
    if (m_shownRelay != -1) (m_shownRelay ? m_typedName : m_typedAddress) = m_address->text();
    m_shownRelay = relay ? 1 : 0;
    m_addressLabel->setText(relay ? tr("Выбрать DVR") : tr("IP адрес"));
    m_address->setText(relay ? m_typedName : m_typedAddress);
    m_portLabel->setVisible(!relay);
    m_port->setVisible(!relay);
}

// Copies the controls into the public fields before accept(), so they are set by the time exec()
// returns. Cancelling goes straight to QDialog::reject and leaves those fields untouched.
void CConnectDlg::Accept() {
    bool ok = false;
    const int value = m_port->text().toInt(&ok);
    if (!m_relay->isChecked() && !ok) {
        // An integer field refuses OK until it holds one.
        m_port->setFocus();
        return;
    }
    // Through the relay the port field is hidden and may be empty; port then keeps the value it
    // had.
    if (ok) port = value;
    // Set before the address is stored, because it picks whether dvrName or ipAddress takes the
    // edit's text. The field of the other mode keeps its old value.
    dynamicIp = m_relay->isChecked() ? 1 : 0;
    password = m_password->text();
    (dynamicIp ? dvrName : ipAddress) = m_address->text();
    accept();
}

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connect dialog of Client mode: the DVR's address (or, through the relay, its name),
// the password and the port, and the box that chooses the relay. The password starts empty
// every time and is never saved.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvan {

class CConnectDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CConnectDlg(QWidget* parent = nullptr);

    // In: filled before exec(). Out: valid after it returned Accepted.
    QString ipAddress;
    QString dvrName;
    QString password;
    int port = 0;
    int dynamicIp = 0;

    // For the tests: the controls as the user sees them.
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* PortEdit() const { return m_port; }
    QLabel* AddressLabel() const { return m_addressLabel; }
    QPushButton* LoginButton() const { return m_login; }
    QCheckBox* RelayBox() const { return m_relay; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowMode(bool relay);
    void Accept();

    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLineEdit* m_password;
    QLabel* m_portLabel;
    QLineEdit* m_port;
    QCheckBox* m_relay;
    QPushButton* m_login;
    // The edit's text for each mode while the dialog is open; which one it shows (-1: none yet).
    QString m_typedAddress;
    QString m_typedName;
    int m_shownRelay = -1;
};

}  // namespace quorvan

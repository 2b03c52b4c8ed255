// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/net_options_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "app/dialogs/dialog_buttons.h"
#include "app/dialogs/integer_field.h"

namespace quorvan {
namespace {
// Edits a copy of the settings, m_values, through the dialog's widgets. ShowValues carries the
// copy into the widgets, and accept() carries the widgets back once both numbers have been read.
// Browse takes a shorter way: it stores the chosen folder in the copy at once and shows the whole
// copy again. The timeout is shown in whole seconds but kept in milliseconds, which is why its
// limits are stated here.
constexpr long long kMaxTimeoutSeconds = UINT32_MAX / 1000;  // the milliseconds must fit
// Below a second every connection attempt would end at once, and the client reconnect for ever.
constexpr long long kMinTimeoutSeconds = 1;
constexpr long long kMaxPort = 65535;
}  // namespace

CNetOptionsDlg::CNetOptionsDlg(const Settings& values, QWidget* parent)
    : QDialog(parent),
      m_values(values),
      m_alwaysOnTop(new QCheckBox(tr("Поверх всех окон"), this)),
      m_useDDraw(new QCheckBox(tr("Аппаратное ускорение вывода"), this)),
      m_autoReconnection(new QCheckBox(tr("Авто отключение (&C)"), this)),
      m_repeat(new QCheckBox(tr("Повторять воспроизведение (&R)"), this)),
      m_timeout(new QLineEdit(this)),
      m_recordingPath(new QLineEdit(this)),
      m_ddnsIp(new QLineEdit(this)),
      m_ddnsPort(new QLineEdit(this)),
      m_mouseMode(new QButtonGroup(this)),
      m_browse(new QPushButton(tr("Обзор..."), this)) {
    setWindowTitle(tr("Опции сети"));

    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(new QLabel(tr("Ожидание:"), this));
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(tr("сек."), this));
    timeoutRow->addStretch();
    m_timeout->setMaximumWidth(80);

    auto* folder = new QGroupBox(tr("Путь для записываемого файла"), this);
    auto* folderRow = new QHBoxLayout(folder);
    folderRow->addWidget(m_recordingPath, 1);
    folderRow->addWidget(m_browse);
    m_recordingPath->setMinimumWidth(260);
    connect(m_browse, &QPushButton::clicked, this, &CNetOptionsDlg::Browse);

    // The relay service, so that its address can be changed without editing the file.
    auto* relay = new QGroupBox(tr("Сервер динамического IP"), this);
    auto* relayForm = new QFormLayout(relay);
    relayForm->addRow(tr("IP адрес:"), m_ddnsIp);
    relayForm->addRow(tr("Порт:"), m_ddnsPort);
    m_ddnsPort->setMaximumWidth(80);

    auto* mouse = new QGroupBox(tr("Мышь на DVR"), this);
    auto* mouseColumn = new QVBoxLayout(mouse);
    // The loop below uses one number as index into these texts, as button id and as the setting's
    // value, so there must be a text for each mode up to kMaxMouseMode, in that order. A doubled
    // '&' shows as one ampersand instead of marking a shortcut.
    const QString modes[] = {tr("Отключить"), tr("Включить && скрытый курсор на DVR"),
                             tr("Включить && отображение курсора на DVR")};
    for (int mode = 0; mode <= kMaxMouseMode; ++mode) {
        auto* button = new QRadioButton(modes[mode], mouse);
        m_mouseMode->addButton(button, mode);
        mouseColumn->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_alwaysOnTop, m_useDDraw, m_autoReconnection, m_repeat})
        layout->addWidget(box);
    layout->addLayout(timeoutRow);
    layout->addWidget(folder);
    layout->addWidget(relay);
    layout->addWidget(mouse);
    layout->addStretch();
    layout->addWidget(OkCancelButtons(this, &m_ok));
    // Comes last because it looks up the mouse mode buttons, which must be in the group by then.
    ShowValues();
}

QRadioButton* CNetOptionsDlg::MouseModeButton(int mode) const {
    // The cast holds because only radio buttons are added to the group; an unknown mode gives
    // null.
    return static_cast<QRadioButton*>(m_mouseMode->button(mode));
}

void CNetOptionsDlg::ShowValues() {
    m_alwaysOnTop->setChecked(m_values.alwaysOnTop != 0);
    m_useDDraw->setChecked(m_values.useDDraw != 0);
    m_autoReconnection->setChecked(m_values.autoReconnection != 0);
    m_repeat->setChecked(m_values.repeat != 0);
    // The division drops the fraction: 1500 ms shows as 1, and 500 ms would show as 0 and is
    // raised to 1. OK then stores the number shown, so 1500 ms becomes 1000.
    ShowInteger(m_timeout, std::max<long long>(m_values.timeoutMs / 1000, kMinTimeoutSeconds));
    m_recordingPath->setText(QString::fromStdString(m_values.localRecordingPath));
    m_ddnsIp->setText(QString::fromStdString(m_values.ddnsIp));
    ShowInteger(m_ddnsPort, m_values.ddnsPort);
    // A stored mode without a button leaves all of them unchecked, and accept() then keeps that
    // stored value.
    if (QAbstractButton* mode = m_mouseMode->button(m_values.mouseMode)) mode->setChecked(true);
}

void CNetOptionsDlg::Browse() {
    // Starts at the held folder, not at text typed since; a choice resets the other fields.
    QString chosen;
    // A cancelled chooser changes nothing, neither the settings nor what was typed in the fields.
    if (!m_chooseFolder(this, QString::fromStdString(m_values.localRecordingPath), &chosen)) return;
    m_values.localRecordingPath = chosen.toStdString();
    ShowValues();
}

void CNetOptionsDlg::accept() {
    long long timeout = 0, port = 0;
    // Both numbers are read before anything is stored, so a refused one leaves m_values as it was.
    // ReadInteger has told the user by then, and returning without QDialog::accept keeps the
    // dialog open.
    if (!ReadInteger(m_timeout, kMinTimeoutSeconds, kMaxTimeoutSeconds, &timeout)) return;
    if (!ReadInteger(m_ddnsPort, 0, kMaxPort, &port)) return;
    // The switches are kept as integers; another nonzero value shown as checked is stored as 1.
    m_values.alwaysOnTop = m_alwaysOnTop->isChecked() ? 1 : 0;
    m_values.useDDraw = m_useDDraw->isChecked() ? 1 : 0;
    m_values.autoReconnection = m_autoReconnection->isChecked() ? 1 : 0;
    m_values.repeat = m_repeat->isChecked() ? 1 : 0;
    // The largest timeout let through is 4294967 s, which gives 4294967000 ms and still fits 32
    // bits; one second more would wrap around.
    m_values.timeoutMs = static_cast<uint32_t>(timeout) * 1000;
    m_values.localRecordingPath = m_recordingPath->text().toStdString();
    m_values.ddnsIp = m_ddnsIp->text().toStdString();
    m_values.ddnsPort = static_cast<int>(port);
    // checkedId is -1 while no mode is checked, and that must not replace the stored mode.
    if (m_mouseMode->checkedId() >= 0) m_values.mouseMode = m_mouseMode->checkedId();
    QDialog::accept();
}

}  // namespace quorvan

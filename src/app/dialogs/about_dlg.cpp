// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/about_dlg.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/skin/skin_image.h"
#include "app/skin/skin_resources.h"

namespace quorvan {

// Builds the about box: a scaled icon beside the name, maker, versions, licence and a link, with
// one button below. All of it is set up in the constructor, and the box keeps no state but the
// link label. The same address constant feeds both the label's text and the handler that opens it.
const char* const kProductPageUrl = QUORVAN_PRODUCT_PAGE_URL;

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_link(new QLabel(this)) {
    setWindowTitle(tr("О программе Quorvan Viewer"));

    auto* icon = new QLabel(this);
    // 64 points, from the 256-pixel icon at the screen's own pixels.
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels and then marked with the same ratio, so the icon is sharp and still
    // takes 64 points: at a ratio of 1.5 it is 96 pixels wide. Without the ratio on the pixmap it
    // would be laid out at 96 points.
    const int side = qRound(64 * ratio);
    QPixmap mark = QPixmap::fromImage(LoadSkinImage(skin::kAppIcon))
                       .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mark.setDevicePixelRatio(ratio);
    icon->setPixmap(mark);
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(tr("QuorvanPro Viewer"), this);
    // A copy of the label's font; the change shows only once it is set back.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* company = new QLabel(tr("Quorvan Systems. Просмотр записей видеорегистраторов."), this);

    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel(tr("Версия:"), this), 0, 0);
    // The file version has a fourth part, always 0.
    versions->addWidget(new QLabel(QStringLiteral(QUORVAN_VERSION ".0"), this), 0, 1);
    versions->addWidget(new QLabel(tr("Версия:"), this), 1, 0);
    versions->addWidget(new QLabel(QStringLiteral(QUORVAN_VERSION), this), 1, 1);
    versions->setColumnStretch(1, 1);

    const QString url = QString::fromUtf8(kProductPageUrl);
    // Both places of %1 take the address, once as the target and once as the visible text. It is
    // escaped because the label reads it as rich text; the handler below opens the unescaped
    // constant.
    m_link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The page opens in the user's browser; the box stays open.
    connect(m_link, &QLabel::linkActivated, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kProductPageUrl))); });

    auto* licence =
        new QLabel(tr("Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later)."), this);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(company);
    text->addLayout(versions);
    text->addWidget(licence);
    text->addWidget(m_link);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addLayout(text, 1);

    auto* ok = new QPushButton(tr("Ок"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // Holds the box at the size its layout asks for, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quorvan

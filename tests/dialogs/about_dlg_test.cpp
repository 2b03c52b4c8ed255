// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: its texts, and the link opening the product page while the box stays open.

#include "app/dialogs/about_dlg.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "dialog_test_support.h"

namespace quorvan {
namespace {

// Takes the place of the browser for the page's scheme.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST(CAboutDlg, TextsAndTheProductPageLink) {
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), u"О программе Quorvan Viewer"_qs);
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    for (const QString& text :
         {u"QuorvanPro Viewer"_qs, u"Версия:"_qs, u"2.8.1.0"_qs, u"2.8.1"_qs,
          u"Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later)."_qs})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    EXPECT_EQ(texts.count(u"Версия:"_qs), 2);
    ASSERT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(dialog.findChildren<QPushButton*>()[0]->text(), u"Ок"_qs);

    const QUrl page(QString::fromUtf8(kProductPageUrl));
    ASSERT_TRUE(page.isValid());
    EXPECT_TRUE(dialog.Link()->text().contains(page.toString()));

    UrlRecorder browser;
    QDesktopServices::setUrlHandler(page.scheme(), &browser, "Open");
    dialog.show();
    emit dialog.Link()->linkActivated(page.toString());
    QDesktopServices::unsetUrlHandler(page.scheme());
    EXPECT_EQ(browser.opened, QList<QUrl>{page});
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace quorvan

#include "about_dlg_test.moc"

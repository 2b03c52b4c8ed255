// SPDX-License-Identifier: GPL-3.0-or-later
// The two options dialogs: their texts, the values in and out (the time-out in seconds, the
// mouse mode), the refusal of a field that is not a whole number, and the folder button.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "dialog_test_support.h"

namespace quorvan {
namespace {

using dialogtest::AnswerMessageBox;
using dialogtest::MessageBoxAnswer;

// The values show up losses on the way through a dialog: 7500 ms is not a whole number of seconds,
// and the volume and time format are not edited by these tests, so they must be carried over from
// the settings passed in. Language and snapshot format keep their defaults and are set where a
// test needs them.
Settings SomeSettings() {
    Settings s;
    s.capturePath = "/srv/capture";
    s.localRecordingPath = "/srv/records";
    s.alwaysOnTop = 1;
    s.showTime = 0;
    s.repeat = 1;
    s.useDDraw = 0;
    s.autoReconnection = 0;
    s.timeFormat = "%H:%M";
    s.timeoutMs = 7500;
    s.ddnsIp = "10.1.2.3";
    s.ddnsPort = 1801;
    s.mouseMode = 2;
    s.volume = 1234;
    return s;
}

// The search covers all descendants, and QAbstractButton takes in check boxes and radio buttons as
// well as push buttons. Combo box items and line edit contents are not collected, so tests read
// those from the control.
QStringList Texts(QWidget& dialog) {
    QStringList texts{dialog.windowTitle()};
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) texts << b->text();
    for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) texts << g->title();
    return texts;
}

// Each text must match a whole caption, including the "&" of a shortcut and the "&&" that displays
// one ampersand. Additional texts in the dialog are not reported, and a repeated caption such as
// the one for browsing counts once.
void ExpectTexts(QWidget& dialog, const QStringList& expected) {
    const QStringList texts = Texts(dialog);
    for (const QString& text : expected)
        EXPECT_TRUE(texts.contains(text))
            << text.toStdString() << " missing from " << texts.join(u" | "_qs).toStdString();
}

TEST(CPlayerOptionsDlg, TextsAndValuesRoundTrip) {
    const Settings in = SomeSettings();
    // Never shown: a click on OK sets the result of a hidden dialog too, so no event loop is
    // needed.
    CPlayerOptionsDlg dialog(in);
    ExpectTexts(dialog, {u"Опции"_qs, u"Поверх всех окон"_qs, u"Показывать обратное время"_qs,
                         u"Повторять воспроизведение (&R)"_qs, u"Аппаратное ускорение вывода"_qs,
                         u"Путь к файлам"_qs, u"Обзор..."_qs, u"Ок"_qs, u"Отмена"_qs});
    EXPECT_TRUE(dialog.AlwaysOnTop()->isChecked());
    EXPECT_FALSE(dialog.ShowTime()->isChecked());
    EXPECT_TRUE(dialog.Repeat()->isChecked());
    EXPECT_FALSE(dialog.UseDDraw()->isChecked());
    EXPECT_EQ(dialog.CapturePath()->text(), u"/srv/capture"_qs);

    dialog.AlwaysOnTop()->setChecked(false);
    dialog.ShowTime()->setChecked(true);
    dialog.Repeat()->setChecked(false);
    dialog.UseDDraw()->setChecked(true);
    dialog.CapturePath()->setText(u"/home/u/Снимки"_qs);
    dialog.OkButton()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    // Comparing whole settings, starting from a copy of the input, also catches a field that the
    // dialog should have left alone.
    Settings expected = in;  // the time format and all the others come back as they went in
    expected.alwaysOnTop = 0;
    expected.showTime = 1;
    expected.repeat = 0;
    expected.useDDraw = 1;
    expected.capturePath = "/home/u/Снимки";
    EXPECT_EQ(dialog.Values(), expected);
}

// The language: the system's, or either language by its own name; what OK gives back is
// the choice, for the next start.
TEST(CPlayerOptionsDlg, TheLanguageChoice) {
    // Runs all nine pairs of held and chosen language, including those where the choice stays the
    // same. Each pair gets its own dialog, since OK finishes it.
    for (UiLanguage held : {UiLanguage::Auto, UiLanguage::Russian, UiLanguage::English}) {
        Settings in = SomeSettings();
        in.language = held;
        for (UiLanguage chosen : {UiLanguage::Auto, UiLanguage::Russian, UiLanguage::English}) {
            CPlayerOptionsDlg dialog(in);
            ExpectTexts(dialog, {u"Язык:"_qs});
            QComboBox* box = dialog.Language();
            ASSERT_EQ(box->count(), 3);
            EXPECT_EQ(box->itemText(0), u"Как в системе"_qs);
            EXPECT_EQ(box->itemText(1), u"Русский"_qs);
            EXPECT_EQ(box->itemText(2), u"English"_qs);
            // Each entry carries its UiLanguage value as item data, so the language is found by
            // that value and not by the row number.
            EXPECT_EQ(UiLanguage(box->currentData().toInt()), held);
            // findData gives -1 for a value without an entry, which would clear the selection
            // instead of choosing a language.
            box->setCurrentIndex(box->findData(int(chosen)));
            dialog.OkButton()->click();
            Settings expected = in;
            expected.language = chosen;
            EXPECT_EQ(dialog.Values(), expected);
        }
    }
}

TEST(CPlayerOptionsDlg, TheSnapshotFormatIsChosenBesideTheFolder) {
    Settings in = SomeSettings();
    // Each format is held once and swapped for the other: Bmp comes back as Png, Png as Bmp.
    for (const SnapshotFormat format : {SnapshotFormat::Bmp, SnapshotFormat::Png}) {
        in.snapshotFormat = format;
        CPlayerOptionsDlg dialog(in);
        ExpectTexts(dialog, {u"Формат фото:"_qs});
        QComboBox* box = dialog.SnapshotFormatBox();
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), u"BMP"_qs);
        EXPECT_EQ(box->itemText(1), u"PNG"_qs);
        EXPECT_EQ(box->currentText(), format == SnapshotFormat::Png ? u"PNG"_qs : u"BMP"_qs);
        // The other choice comes back through OK, and nothing else changes.
        box->setCurrentIndex(format == SnapshotFormat::Png ? 0 : 1);
        dialog.OkButton()->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        Settings expected = in;
        expected.snapshotFormat =
            format == SnapshotFormat::Png ? SnapshotFormat::Bmp : SnapshotFormat::Png;
        EXPECT_EQ(dialog.Values(), expected);
    }
    // Cancel keeps the held value.
    in.snapshotFormat = SnapshotFormat::Bmp;
    CPlayerOptionsDlg cancelled(in);
    // Row 1 is PNG, so the box differs from the held BMP when the dialog is rejected.
    cancelled.SnapshotFormatBox()->setCurrentIndex(1);
    cancelled.reject();
    // Values() can be read after a cancel as well and then gives the held settings, not what the
    // controls show.
    EXPECT_EQ(cancelled.Values().snapshotFormat, SnapshotFormat::Bmp);
}

TEST(CNetOptionsDlg, TextsAndValuesRoundTrip) {
    const Settings in = SomeSettings();
    CNetOptionsDlg dialog(in);
    ExpectTexts(dialog,
                {u"Опции сети"_qs, u"Поверх всех окон"_qs, u"Аппаратное ускорение вывода"_qs,
                 u"Авто отключение (&C)"_qs, u"Повторять воспроизведение (&R)"_qs, u"Ожидание:"_qs,
                 u"сек."_qs, u"Путь для записываемого файла"_qs, u"Обзор..."_qs, u"Отключить"_qs,
                 u"Включить && скрытый курсор на DVR"_qs,
                 u"Включить && отображение курсора на DVR"_qs, u"Ок"_qs, u"Отмена"_qs});
    EXPECT_TRUE(dialog.AlwaysOnTop()->isChecked());
    EXPECT_FALSE(dialog.UseDDraw()->isChecked());
    EXPECT_FALSE(dialog.AutoReconnection()->isChecked());
    EXPECT_TRUE(dialog.Repeat()->isChecked());
    // The division drops the remainder: 7500 / 1000 gives 7, not 8.
    EXPECT_EQ(dialog.Timeout()->text(), u"7"_qs);  // 7500 ms in whole seconds
    EXPECT_EQ(dialog.RecordingPath()->text(), u"/srv/records"_qs);
    EXPECT_EQ(dialog.DdnsIp()->text(), u"10.1.2.3"_qs);
    EXPECT_EQ(dialog.DdnsPort()->text(), u"1801"_qs);
    // The relay service's address and port can be changed here.
    EXPECT_TRUE(dialog.DdnsIp()->isVisibleTo(&dialog));
    // isVisible() would be false here because the dialog itself is not shown; isVisibleTo() tells
    // whether the field would appear along with it.
    EXPECT_TRUE(dialog.DdnsPort()->isVisibleTo(&dialog));
    // The argument is the mouse mode itself, matching mouseMode = 2 in the settings.
    EXPECT_TRUE(dialog.MouseModeButton(2)->isChecked());
    EXPECT_FALSE(dialog.MouseModeButton(1)->isChecked());

    // Unchanged through OK: the time-out comes back in whole seconds times 1000.
    {
        // A second dialog, because the first one is still needed open for the edits below.
        CNetOptionsDlg same(in);
        same.OkButton()->click();
        Settings expected = in;
        // The field held "7", so OK gives 7 * 1000 = 7000 and the extra 500 ms are lost even
        // though nobody edited it.
        expected.timeoutMs = 7000;
        EXPECT_EQ(same.Values(), expected);
    }

    dialog.AlwaysOnTop()->setChecked(false);
    dialog.UseDDraw()->setChecked(true);
    dialog.AutoReconnection()->setChecked(true);
    dialog.Repeat()->setChecked(false);
    // Blanks around the number are accepted: " 15 " becomes 15000 ms.
    dialog.Timeout()->setText(u" 15 "_qs);
    dialog.RecordingPath()->setText(u"/home/u/rec"_qs);
    dialog.DdnsIp()->setText(u"relay.example"_qs);
    dialog.DdnsPort()->setText(u"1900"_qs);
    // Selecting mode 0 has to replace the checked mode 2, as the expected mouseMode below shows.
    dialog.MouseModeButton(0)->click();
    dialog.OkButton()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    Settings expected = in;
    expected.alwaysOnTop = 0;
    expected.useDDraw = 1;
    expected.autoReconnection = 1;
    expected.repeat = 0;
    expected.timeoutMs = 15000;
    expected.localRecordingPath = "/home/u/rec";
    expected.ddnsIp = "relay.example";
    expected.ddnsPort = 1900;
    expected.mouseMode = 0;
    EXPECT_EQ(dialog.Values(), expected);
}

TEST(CNetOptionsDlg, RefusesFieldsThatAreNotWholeNumbers) {
    // Text that is not a whole number gets the general message; a whole number outside the range
    // gets the one naming the limits, so "-1" falls in the second group. The upper time-out limit
    // fits milliseconds in 32 unsigned bits: 4294967 * 1000 = 4294967000 is below 4294967296,
    // while 4294968 * 1000 is not. Each row has a single wrong field, so one message box is
    // expected.
    const struct {
        const char* timeout;
        const char* port;
        const char* message;
    } cases[] = {
        {"7.5", "1800", "Please enter an integer."},
        {"abc", "1800", "Please enter an integer."},
        {"", "1800", "Please enter an integer."},
        {"7", "18x0", "Please enter an integer."},
        {"7", "", "Please enter an integer."},
        {"-1", "1800", "Please enter an integer between 1 and 4294967."},
        {"0", "1800", "Please enter an integer between 1 and 4294967."},
        {"4294968", "1800", "Please enter an integer between 1 and 4294967."},
        {"7", "65536", "Please enter an integer between 0 and 65535."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + " / " + c.port);
        CNetOptionsDlg dialog(SomeSettings());
        dialog.show();
        dialog.Timeout()->setText(QString::fromUtf8(c.timeout));
        dialog.DdnsPort()->setText(QString::fromUtf8(c.port));
        MessageBoxAnswer refusal;
        // Armed before the click, which does not return until the warning box has been answered.
        AnswerMessageBox(&refusal, QMessageBox::Ok);
        dialog.OkButton()->click();
        EXPECT_TRUE(refusal.seen);
        EXPECT_EQ(refusal.text, QString::fromUtf8(c.message));
        EXPECT_EQ(refusal.icon, QMessageBox::Warning);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // A refused OK stores nothing: the time-out is still 7500 ms, although a field now shows
        // other text.
        EXPECT_EQ(dialog.Values(), SomeSettings());

        // Corrected, OK goes through.
        dialog.Timeout()->setText(u"9"_qs);
        // Both fields are set because either may be the wrong one in this row.
        dialog.DdnsPort()->setText(u"1800"_qs);
        // No answer is armed this time, so a further message box would keep the click from
        // returning.
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Values().timeoutMs, 9000u);
    }
}

// The folder button of either dialog: the chooser starts at the held folder (not at text
// typed since), and a choice shows the held values again with the new folder.
template <typename Dialog>
void ExpectBrowseFromHeldFolder(QLineEdit* (Dialog::*pathEdit)() const,
                                const std::string Settings::*folder) {
    // The two member pointers must name the same folder: the field that shows it and the setting
    // that holds it.
    const Settings in = SomeSettings();
    Dialog dialog(in);
    QString askedWith;
    // The chooser captures this by reference, so changing it between clicks switches from cancel
    // to a choice.
    bool answer = false;
    // Replaces the real chooser, so that a click on the button returns at once without a modal
    // window. It keeps to the same contract: the path is written only when the result is true.
    dialog.SetFolderChooser([&](QWidget* owner, const QString& initial, QString* chosen) {
        EXPECT_EQ(owner, &dialog);
        askedWith = initial;
        if (answer) *chosen = u"/chosen/folder"_qs;
        return answer;
    });
    QLineEdit* edit = (dialog.*pathEdit)();
    edit->setText(u"/typed"_qs);
    // Differs from the held value, which makes it a marker: it stays unticked while nothing is
    // refreshed and is ticked again once the held values are shown.
    dialog.AlwaysOnTop()->setChecked(false);

    dialog.BrowseButton()->click();  // cancelled: nothing changes
    // The held folder and not "/typed", so text in the field does not count as held until it is
    // confirmed.
    EXPECT_EQ(askedWith, QString::fromStdString(in.*folder));
    EXPECT_EQ(edit->text(), u"/typed"_qs);
    EXPECT_FALSE(dialog.AlwaysOnTop()->isChecked());

    answer = true;
    dialog.BrowseButton()->click();
    EXPECT_EQ(askedWith, QString::fromStdString(in.*folder));
    EXPECT_EQ(edit->text(), u"/chosen/folder"_qs);
    EXPECT_TRUE(dialog.AlwaysOnTop()->isChecked());  // back to the value it was opened with

    dialog.BrowseButton()->click();  // the chosen folder is now the held one
    EXPECT_EQ(askedWith, u"/chosen/folder"_qs);
    dialog.OkButton()->click();
    // The folder picked through the button, not the text typed earlier, is what OK gives back.
    EXPECT_EQ(dialog.Values().*folder, "/chosen/folder");
}

TEST(OptionsDialogs, BrowseStartsAtTheHeldFolderAndRefreshesTheFields) {
    {
        // Both dialogs run through the same template, so the trace tells which one a failure
        // belongs to.
        SCOPED_TRACE("player");
        ExpectBrowseFromHeldFolder(&CPlayerOptionsDlg::CapturePath, &Settings::capturePath);
    }
    {
        SCOPED_TRACE("network");
        ExpectBrowseFromHeldFolder(&CNetOptionsDlg::RecordingPath, &Settings::localRecordingPath);
    }
}

}  // namespace
}  // namespace quorvan

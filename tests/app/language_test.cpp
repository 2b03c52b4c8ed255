// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' language. With English installed no text of the main window (both modes,
// connected, capturing), of its popups, of the dialogs it opens or of the messages it shows
// is Russian; with Russian back the source texts return. The language at start follows the
// setting and the locale, and the options dialog's choice is saved for the next start.
// Pictures of the window, its popups, the connect dialog and the key list in both languages.

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "app/dialogs/avi_codec_dlg.h"
#include "app/dialogs/go_to_time_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "app/language/ui_translation.h"
#include "app/skin/skin_button.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app_test_support.h"
#include "dialogs/dialog_test_support.h"
#include "support/sim_process.h"
#include "support/visible_texts.h"

namespace quorvan {
namespace {

using namespace apptest;
using fixtures::MenuTexts;
using fixtures::RussianTexts;
using fixtures::VisibleTexts;

const char* Suffix(UiLanguage language) {
    return language == UiLanguage::English ? "-en" : "-ru";
}

// Lists the texts that are still Russian, for the failure message.
std::string Listed(const QStringList& texts) {
    return texts.join(u" | "_qs).toStdString();
}

class Language : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(DemoPath()))
            << "the demo recording is built with the tests";
        Settings settings = DefaultSettings();
        settings.capturePath = folder / "shots";
        settings.localRecordingPath = folder / "local";
        ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
    }
    void TearDown() override { InstallUiLanguage(UiLanguage::Russian); }
    void Install(UiLanguage language) {
        ASSERT_TRUE(InstallUiLanguage(language));
        ASSERT_EQ(InstalledUiLanguage(), language);
    }
    std::unique_ptr<TestWindow> Window() {
        return std::make_unique<TestWindow>(NoArguments(), ini);
    }
    void OpenDemo(TestWindow& window) {
        window.OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] {
            return window.VideoWindow().HasPicture(0) && !window.StatusBar()->Text2().isEmpty();
        }));
    }
    // What the window shows of its own besides its widgets' texts.
    static QStringList WindowTexts(TestWindow& window) {
        QStringList texts = VisibleTexts(window);
        texts << window.TitleText() << window.StatusBar()->Text1() << window.StatusBar()->Text2();
        texts << MenuTexts(*window.PopupMenu(kModePlayer))
              << MenuTexts(*window.PopupMenu(kModeClient));
        return texts;
    }

    fixtures::TempFolder folder;
    std::string ini = folder / "viewer.INI";
};

TEST_F(Language, InEnglishTheMainWindowShowsNoRussianText) {
    Install(UiLanguage::English);
    auto window = Window();
    window->show();
    OpenDemo(*window);
    QStringList texts = WindowTexts(*window);
    for (int state = 0; state <= 7; ++state) texts << CMainDlg::PlayStateText(state, 2.0);

    // Capturing: the AVI button says how to finish, and the codec dialog is English too.
    window->aviPathAnswer = QString::fromStdString(folder / "capture.avi");
    window->dialogAnswer = [&](QDialog& dialog) {
        texts << VisibleTexts(dialog);
        auto* codec = qobject_cast<CAviCodecDlg*>(&dialog);
        if (!codec) return false;
        codec->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
    window->Button(control::kAvi)->click();
    ASSERT_TRUE(window->Engine().AviActive()) << window->messages.join("; ").toStdString();
    EXPECT_EQ(window->Button(control::kAvi)->toolTip(), "Finish AVI");
    texts << WindowTexts(*window);
    window->Button(control::kAvi)->click();
    EXPECT_EQ(window->Button(control::kAvi)->toolTip(), "Save to AVI");

    // Client mode, before and while connected to a DVR.
    fixtures::SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    window->ToClientMode();
    window->UpdateCommandStates();
    texts << WindowTexts(*window);
    window->connectAnswer = [&](CConnectDlg& dialog) {
        texts << VisibleTexts(dialog);
        return LogInAt(sim.port())(dialog);
    };
    window->OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window->Engine().IsConnected() == 1; }))
        << window->messages.join("; ").toStdString();
    window->UpdateCommandStates();
    EXPECT_EQ(window->Button(control::kConnect)->toolTip(), "Disconnect");
    texts << WindowTexts(*window);
    texts << window->messages << window->questions;
    window->reject();

    EXPECT_TRUE(RussianTexts(texts).isEmpty()) << Listed(RussianTexts(texts));
    // The translation is the one in use, not the source texts passing for it.
    for (const char* english : {"&Open File...\tCtrl+O", "Always on Top", "DVR Control", "Snapshot",
                                "Playing x 2.0   ", "Volume", "Disconnect"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(english))) << english;
}

// Watches for modal windows that do not go through the window's RunDialog (a file dialog, a
// message box, the folder browser from an options dialog): keeps their texts and closes them.
class ModalWatcher {
  public:
    ModalWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            classes << QString::fromLatin1(modal->metaObject()->className());
            texts << VisibleTexts(*modal);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) texts << box->text();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        });
        m_timer.start(10);
    }
    QStringList classes;
    QStringList texts;

  private:
    QTimer m_timer;
};

// Every command of both popups but those that only move, size, stack or leave the window,
// so that a dialog or message added to a command is checked without being named here.
TEST_F(Language, InEnglishEveryDialogAndMessageOfThePopupsShowsNoRussianText) {
    using namespace control;
    const std::set<int> skipped{kExit,        kCloseRecording, kPlayerMode, kClientMode,
                                kAlwaysOnTop, kStandardSize,   kMaximize,   kSize448,
                                kSize544,     kFullScreen};
    Install(UiLanguage::English);
    ModalWatcher watcher;
    QStringList texts, dialogs, said;
    const auto answer = [&](QDialog& dialog) {
        dialogs << QString::fromLatin1(dialog.metaObject()->className());
        texts << VisibleTexts(dialog);
        if (auto* options = qobject_cast<CPlayerOptionsDlg*>(&dialog)) {
            // The folder browser, through the watcher; then a new language, which is said.
            options->BrowseButton()->click();
            options->Language()->setCurrentIndex(
                options->Language()->findData(int(UiLanguage::Russian)));
            options->OkButton()->click();
            return true;
        }
        if (auto* goTo = qobject_cast<CGoToTimeDlg*>(&dialog)) {
            // After the last block: the dialog says so, and does not jump.
            goTo->Field()->setText(QStringLiteral("2099-01-01 00:00:00"));
            said << goTo->Problem()->text();
            texts << VisibleTexts(dialog);
            return true;
        }
        return false;
    };
    // Each mode in a window of its own: Player mode's with the demo open, Client mode's
    // without a DVR.
    for (const int mode : {kModePlayer, kModeClient}) {
        auto window = Window();
        window->show();
        window->dialogAnswer = answer;
        window->connectAnswer = [&](CConnectDlg& dialog) { return answer(dialog); };
        window->drives = {{0, "/dev/sda", 500107862016ull, 12},
                          {1, "/dev/sdb", 250059350016ull, 12}};
        if (mode == kModePlayer) {
            OpenDemo(*window);
            window->OnPlayerKey(PlayerKey::KeyList);
        } else {
            window->ToClientMode();
        }
        for (QAction* action : CommandActions(window->PopupMenu(mode))) {
            const int id = CommandOf(action);
            if (skipped.count(id)) continue;
            window->OnCommand(id);
            Pump(20);
        }
        said << window->messages << window->questions;
        window->reject();
    }
    texts << said << watcher.texts;

    EXPECT_TRUE(RussianTexts(texts).isEmpty()) << Listed(RussianTexts(texts));
    for (const char* shown :
         {"quorvan::CPlayerOptionsDlg", "quorvan::CNetOptionsDlg", "quorvan::CAboutDlg",
          "quorvan::CDriveListDlg", "quorvan::CGoToTimeDlg", "quorvan::CExportVideoDlg",
          "quorvan::CConnectDlg"})
        EXPECT_TRUE(dialogs.contains(QString::fromLatin1(shown))) << shown << " was not shown";
    EXPECT_TRUE(watcher.classes.contains("quorvan::CFolderBrowser")) << Listed(watcher.classes);
    EXPECT_TRUE(said.contains("The new language takes effect the next time the program starts."))
        << Listed(said);
    const auto saidOne = [&](const char* start, const char* end) {
        return std::any_of(said.begin(), said.end(), [&](const QString& m) {
            return m.startsWith(QString::fromUtf8(start)) && m.endsWith(QString::fromUtf8(end));
        });
    };
    EXPECT_TRUE(saidOne("Space: play or pause", "F1: this list")) << Listed(said);
    EXPECT_TRUE(saidOne("2099-01-01 00:00:00", "is after the end of the recording."))
        << Listed(said);
}

TEST_F(Language, BackInRussianTheWindowShowsTheSourceTexts) {
    Install(UiLanguage::English);
    Install(UiLanguage::Russian);
    auto window = Window();
    for (const auto& [mode, lines] :
         {std::pair{kModePlayer, PlayerMenuLines()}, std::pair{kModeClient, ClientMenuLines()}}) {
        QStringList sources;
        for (const MenuLine& line : lines)
            if (line.kind == MenuLine::Item || line.kind == MenuLine::SubMenu)
                sources << QString::fromUtf8(line.text);
        QStringList shown = MenuTexts(*window->PopupMenu(mode));
        shown.removeDuplicates();  // a sub-menu's title and its entry's text
        shown.sort();
        sources.removeDuplicates();
        sources.sort();
        EXPECT_EQ(Listed(shown), Listed(sources));
    }
    EXPECT_EQ(CMainDlg::PlayStateText(2, 1.0), u"Воспроизведение x 1.0   "_qs);
    EXPECT_EQ(window->Button(control::kSnapshot)->toolTip(), u"Фото"_qs);
}

// The part after the tab names the key in both languages; in English each menu's mnemonics
// are distinct, so that Alt and a letter picks one item.
TEST_F(Language, TheMenusKeepTheirKeysAndEnglishMnemonicsAreDistinct) {
    Install(UiLanguage::English);
    auto window = Window();
    const auto check = [](const QMenu& menu, auto& self) -> void {
        std::map<QChar, QString> mnemonics;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) continue;
            const QString text = action->text();
            const int at = text.indexOf(u'&');
            if (at >= 0 && at + 1 < text.size() && text[at + 1] != u'&') {
                const QChar letter = text[at + 1].toLower();
                EXPECT_FALSE(mnemonics.count(letter))
                    << text.toStdString() << " and " << mnemonics[letter].toStdString();
                mnemonics[letter] = text;
            }
            if (const QMenu* sub = action->menu()) self(*sub, self);
        }
    };
    for (int mode : {kModePlayer, kModeClient}) check(*window->PopupMenu(mode), check);
    for (const auto& lines : {PlayerMenuLines(), ClientMenuLines()})
        for (const MenuLine& line : lines) {
            if (line.kind != MenuLine::Item) continue;
            const QString source = QString::fromUtf8(line.text);
            const QString english = QCoreApplication::translate("CMainDlg", line.text);
            const auto key = [](const QString& text) {
                const int tab = text.indexOf(u'\t');
                return tab < 0 ? QString() : text.mid(tab);
            };
            EXPECT_EQ(key(english), key(source)) << english.toStdString();
        }
}

// The setting forces a language; "auto" takes the locale's. Set through the environment, as
// a user's session sets it.
TEST_F(Language, AtStartTheSettingAndTheLocaleChooseTheLanguage) {
    struct Case {
        UiLanguage setting;
        const char* locale;
        UiLanguage installed;
    };
    const Case cases[] = {
        {UiLanguage::Auto, "ru_RU.UTF-8", UiLanguage::Russian},
        {UiLanguage::Auto, "en_US.UTF-8", UiLanguage::English},
        {UiLanguage::Auto, "de_DE.UTF-8", UiLanguage::English},
        {UiLanguage::Russian, "en_US.UTF-8", UiLanguage::Russian},
        {UiLanguage::English, "ru_RU.UTF-8", UiLanguage::English},
    };
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(InstallUiLanguageFor(c.setting), c.installed) << c.locale;
        EXPECT_EQ(QCoreApplication::translate("CMainDlg", "Поверх всех окон"),
                  c.installed == UiLanguage::English ? u"Always on Top"_qs : u"Поверх всех окон"_qs)
            << c.locale;
    }
    if (saved)
        ::setenv("LC_ALL", before.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

// A language chosen in the options is kept for the next start and said so; the windows
// keep theirs until then.
TEST_F(Language, TheOptionsChoiceIsSavedForTheNextStart) {
    auto window = Window();
    UiLanguage choice = UiLanguage::English;
    window->dialogAnswer = [&](QDialog& dialog) {
        auto* options = qobject_cast<CPlayerOptionsDlg*>(&dialog);
        if (!options) return false;
        options->Language()->setCurrentIndex(options->Language()->findData(int(choice)));
        options->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
    window->OnCommand(control::kPlayerOptions);
    EXPECT_EQ(window->messages, QStringList{u"Язык сменится при следующем запуске программы."_qs});
    EXPECT_EQ(window->CurrentSettings().language, UiLanguage::English);
    EXPECT_EQ(InstalledUiLanguage(), UiLanguage::Russian);
    window->OnCommand(control::kPlayerOptions);  // the same again: nothing to say
    EXPECT_EQ(window->messages.size(), 1);
    window->reject();
    EXPECT_EQ(LoadSettingsFile(ini).language, UiLanguage::English);
}

// The main window in both modes, the popups with their longest sub-menus, the connect
// dialog and the key list, once in each language.
TEST_F(Language, PicturesInBothLanguages) {
    for (UiLanguage language : {UiLanguage::Russian, UiLanguage::English}) {
        SCOPED_TRACE(Suffix(language));
        Install(language);
        const std::string suffix = Suffix(language);
        auto window = Window();
        window->show();
        OpenDemo(*window);
        window->OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 6; }));
        Pump(400);
        SaveArtifact(window->Screenshot(), "main-window-player" + suffix + ".png");
        for (const int mode : {kModePlayer, kModeClient}) {
            QMenu* menu = window->PopupMenu(mode);
            window->UpdateCommandStates();
            menu->adjustSize();
            SaveArtifact(
                menu->grab().toImage(),
                std::string(mode == kModePlayer ? "menu-player" : "menu-client") + suffix + ".png");
            for (QAction* action : menu->actions())
                if (QMenu* sub = action->menu()) {
                    sub->adjustSize();
                    // Each sub-menu is as wide as its widest text needs.
                    EXPECT_GE(sub->width(), sub->sizeHint().width());
                }
        }
        window->ToClientMode();
        Pump(300);
        SaveArtifact(window->Screenshot(), "main-window-client" + suffix + ".png");
        {
            CConnectDlg dialog(window.get());
            dialog.ipAddress = "192.168.1.100";
            dialog.port = 8841;
            dialogtest::Screenshot(dialog, "dialog-connect" + suffix);
        }
        window->ToPlayerMode();
        window->OnPlayerKey(PlayerKey::KeyList);
        ASSERT_FALSE(window->messages.isEmpty());
        {
            // The key list as ShowMessage shows it.
            QMessageBox box(QMessageBox::Information, QString::fromLatin1(kWindowText),
                            window->messages.last(), QMessageBox::Ok, window.get());
            dialogtest::Screenshot(box, "dialog-key-list" + suffix);
        }
        window->reject();
    }
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The two popup menus: their items, separators, sub-menus and ids as the user meets them,
// opened by the right button over the window and over the video, and their pictures in
// build/test-artifacts.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "app/widgets/main_layout.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/video_widget.h"
#include "app_test_support.h"

namespace quorvan {
namespace {

using namespace apptest;

// One line per entry: "text id", "-" for a separator, "[text" ... "]" around a sub-menu.
QStringList Outline(const QMenu* menu) {
    // The list stays flat: a sub-menu's own lines come back from the recursive call and are put
    // between its two bracket lines. An empty sub-menu therefore gives "[Недавние записи" directly
    // followed by "]".
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        // A separator is tested first and gives "-" whatever its text. Only an entry that is
        // neither a separator nor a sub-menu is asked for its command id.
        if (action->isSeparator())
            lines << "-";
        else if (const QMenu* sub = action->menu())
            lines << "[" + action->text() << Outline(sub) << "]";
        else
            lines << action->text() + " " + QString::number(CommandOf(action));
    }
    return lines;
}

// Compared line by line and in order, so a changed letter, "&" mnemonic, shortcut after the tab,
// id or position fails the test. The recent recordings are empty because the window gets a
// settings path in a new temporary folder.
const QStringList kPlayerOutline = {
    "&Открыть фаил...\tCtrl+O 32776",
    "Открыть &диск... 32820",
    "Открыть образ диска... 32821",
    "[Недавние записи",
    "]",
    "Закрыть диск 32815",
    "Подключиться к DVR... 32830",
    "-",
    "Отображать &время 32774",
    "Поверх всех окон 32805",
    "-",
    "[Воспроизведение",
    "Воспроизведение 32788",
    "Пауза 32789",
    "Быстрая перемотка 32790",
    "Перемотка назад 32791",
    "Следущий кадр 32792",
    "Предыдущий кадр 32793",
    "]",
    "Перейти ко времени...\tCtrl+G 32822",
    "[Фрагмент",
    "Метка начала\tI 32823",
    "Метка конца\tO 32824",
    "Снять метки 32825",
    "]",
    "Сохранить фрагмент... 32826",
    "Экспорт видео... 32827",
    "Экспорт доказательств... 32890",
    "Поиск движения... 32835",
    "[Закладки",
    "Добавить закладку\tB 32840",
    "Закладки...\tCtrl+B 32841",
    "Экспорт закладок... 32843",
    "]",
    "-",
    "Стандартный размер 32775",
    "Во весь экран 32809",
    "Полноэкранный режим\tF11 32828",
    "Сбросить увеличение 32829",
    "[Выбрать размер окна",
    "640 x 448 32807",
    "640 x 544 32808",
    "]",
    "[Режим отображения",
    "1 камера 1694",
    "4 камеры 32796",
    "]",
    "-",
    "&Опции... 32800",
    "&О программе Quorvan Viewer\tF10 16",
    "-",
    "&Выход\tAlt+F4 32777",
};

// Entries both menus share carry the same id, such as 32805 for staying on top. Entries that only
// look alike differ: "4 камеры" is 32854 here and 32796 in the Player menu, and the options are
// 32865 against 32800.
const QStringList kClientOutline = {
    "Плеер(&P) 32863",
    "Клиент(&L) 32864",
    "-",
    "&Соединение... 32846",
    "-",
    "[Управление DVR",
    "Пауза 32848",
    "Перемотка 32849",
    "Воспроизведение 32850",
    "Быстрая перемотка 32851",
    "Стоп 32852",
    "Запись 32853",
    "-",
    "Канал 1 32855",
    "Канал 2 32856",
    "Канал 3 32857",
    "Канал 4 32858",
    "4 камеры 32854",
    "-",
    "Меню 32859",
    "Вверх 32860",
    "Вниз 32861",
    "Выбор 32862",
    "]",
    "[Локальная запись",
    "Старт локальной записи 32873",
    "Остановка локальной записи 32874",
    "]",
    "-",
    "Поверх всех окон 32805",
    "Стандартный размер 32775",
    "Во весь экран 32809",
    "Полноэкранный режим\tF11 32828",
    "Сбросить увеличение 32829",
    "[Выбрать размер окна",
    "640 x 448 32807",
    "640 x 544 32808",
    "]",
    "-",
    "&Опции... 32865",
    "&О программе Quorvan Viewer\tF10 16",
    "-",
    "&Выход\tAlt+F4 32777",
};

// The window is never shown and its mode is not switched: both menus are asked for by mode from
// the one window.
TEST(PopupMenus, ItemsSeparatorsSubMenusAndIds) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.UpdateCommandStates();
    EXPECT_EQ(Outline(window.PopupMenu(kModePlayer)), kPlayerOutline);
    EXPECT_EQ(Outline(window.PopupMenu(kModeClient)), kClientOutline);
}

// Looks at the menu's direct entries only and returns the first sub-menu whose text equals the
// title exactly, "&" included. A plain item with the same text is passed over. Null when there is
// none, so callers check before using it.
QMenu* SubMenu(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

// The menu must already have been popped up. A failed ASSERT here leaves only this function, and
// the calling test goes on to its next line.
void SaveMenu(QMenu* menu, const std::string& name) {
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    // Visible does not yet mean painted, so the event loop runs a little longer before the picture
    // is taken.
    Pump(200);
    const QImage shot = menu->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((ArtifactsDir() / name).string())));
    // Wide enough for its longest text and the accelerator beside it.
    const QFontMetrics metrics(menu->font());
    // The part before the tab is what is measured: "&Выход\tAlt+F4" counts as "&Выход". A
    // separator without text measures 0 and passes.
    for (const QAction* action : menu->actions())
        EXPECT_LT(metrics.horizontalAdvance(action->text().section('\t', 0, 0)), shot.width())
            << action->text().toStdString();
}

TEST(PopupMenus, TheRightButtonOpensTheModesMenuAnywhere) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    // The points below are mapped to the screen, which needs the window to be in place there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Over the video, in Player mode.
    // High enough that the whole Player popup fits below the pointer.
    const QPoint overVideo(200, 40);
    // The event carries the point twice, in the widget's coordinates and in the screen's; the menu
    // is expected at the screen one.
    QContextMenuEvent onVideo(QContextMenuEvent::Mouse, overVideo,
                              window.VideoWidget()->mapToGlobal(overVideo));
    // Delivered straight to the widget, without a real mouse. The test goes on while the menu is
    // open, so it can wait for it, picture it and hide it.
    QApplication::sendEvent(window.VideoWidget(), &onVideo);
    QMenu* player = window.PopupMenu(kModePlayer);
    ASSERT_TRUE(WaitFor([&] { return player->isVisible(); }));
    EXPECT_FALSE(window.PopupMenu(kModeClient)->isVisible());
    EXPECT_EQ(player->pos(), window.VideoWidget()->mapToGlobal(overVideo));
    SaveMenu(player, "popup-player.png");
    player->hide();
    QMenu* playback = SubMenu(player, "Воспроизведение");
    ASSERT_NE(playback, nullptr);
    // Popped up by itself, with its parent menu already hidden, so no hovering is needed to reach
    // it.
    playback->popup(window.mapToGlobal(QPoint(20, 40)));
    SaveMenu(playback, "popup-player-playback.png");
    playback->hide();

    // Over the window's own skin, in Client mode.
    window.ToClientMode();
    const QPoint overSkin(300, 10);
    // Sent to the window itself, not to a child under the point, so it is the window's own
    // handling that is tried.
    QContextMenuEvent onWindow(QContextMenuEvent::Mouse, overSkin, window.mapToGlobal(overSkin));
    QApplication::sendEvent(&window, &onWindow);
    QMenu* client = window.PopupMenu(kModeClient);
    ASSERT_TRUE(WaitFor([&] { return client->isVisible(); }));
    // The Player menu was hidden above, so seeing it here would mean this click had opened it
    // again in Client mode.
    EXPECT_FALSE(player->isVisible());
    SaveMenu(client, "popup-client.png");
    client->hide();
    QMenu* dvr = SubMenu(client, "Управление DVR");
    ASSERT_NE(dvr, nullptr);
    dvr->popup(window.mapToGlobal(QPoint(20, 40)));
    SaveMenu(dvr, "popup-client-dvr.png");
    dvr->hide();
}

}  // namespace
}  // namespace quorvan

#include "main_menus.h"

#include <QCoreApplication>
#include <QMenu>
#include <vector>

#include "app/widgets/main_layout.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using L = MenuLine;
constexpr L Sep{L::Separator, 0, nullptr};
constexpr L End{L::EndSubMenu, 0, nullptr};
constexpr L Sub(const char* text) {
    return {L::SubMenu, 0, text};
}
constexpr L Item(int id, const char* text) {
    return {L::Item, id, text};
}

using namespace control;

const L kPlayerMenu[] = {
    Item(kOpenFile, QT_TRANSLATE_NOOP("CMainDlg", "&Открыть фаил...\tCtrl+O")),
    Item(kOpenDisk, QT_TRANSLATE_NOOP("CMainDlg", "Открыть &диск...")),
    Item(kOpenDiskImage, QT_TRANSLATE_NOOP("CMainDlg", "Открыть образ диска...")),
    Item(kCloseRecording, QT_TRANSLATE_NOOP("CMainDlg", "Закрыть диск")),
    Item(kConnectToDvr, QT_TRANSLATE_NOOP("CMainDlg", "Подключиться к DVR...")),
    Sep,
    Item(kShowTime, QT_TRANSLATE_NOOP("CMainDlg", "Отображать &время")),
    Item(kAlwaysOnTop, QT_TRANSLATE_NOOP("CMainDlg", "Поверх всех окон")),
    Sep,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение")),
    Item(kPlay, QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение")),
    Item(kPause, QT_TRANSLATE_NOOP("CMainDlg", "Пауза")),
    Item(kFastForward, QT_TRANSLATE_NOOP("CMainDlg", "Быстрая перемотка")),
    Item(kRewind, QT_TRANSLATE_NOOP("CMainDlg", "Перемотка назад")),
    Item(kNextFrame, QT_TRANSLATE_NOOP("CMainDlg", "Следущий кадр")),
    Item(kPreviousFrame, QT_TRANSLATE_NOOP("CMainDlg", "Предыдущий кадр")),
    End,
    Item(kGoToTime, QT_TRANSLATE_NOOP("CMainDlg", "Перейти ко времени...\tCtrl+G")),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Фрагмент")),
    Item(kMarkIn, QT_TRANSLATE_NOOP("CMainDlg", "Метка начала\tI")),
    Item(kMarkOut, QT_TRANSLATE_NOOP("CMainDlg", "Метка конца\tO")),
    Item(kClearMarks, QT_TRANSLATE_NOOP("CMainDlg", "Снять метки")),
    End,
    Item(kSaveClip, QT_TRANSLATE_NOOP("CMainDlg", "Сохранить фрагмент...")),
    Item(kExportVideo, QT_TRANSLATE_NOOP("CMainDlg", "Экспорт видео...")),
    Sep,
    Item(kStandardSize, QT_TRANSLATE_NOOP("CMainDlg", "Стандартный размер")),
    Item(kMaximize, QT_TRANSLATE_NOOP("CMainDlg", "Во весь экран")),
    Item(kFullScreen, QT_TRANSLATE_NOOP("CMainDlg", "Полноэкранный режим\tF11")),
    Item(kResetZoom, QT_TRANSLATE_NOOP("CMainDlg", "Сбросить увеличение")),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Выбрать размер окна")),
    Item(kSize448, "640 x 448"),
    Item(kSize544, "640 x 544"),
    End,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Режим отображения")),
    Item(kOneCamera, QT_TRANSLATE_NOOP("CMainDlg", "1 камера")),
    Item(kFourCameras, QT_TRANSLATE_NOOP("CMainDlg", "4 камеры")),
    End,
    Sep,
    Item(kPlayerOptions, QT_TRANSLATE_NOOP("CMainDlg", "&Опции...")),
    Item(kAbout, QT_TRANSLATE_NOOP("CMainDlg", "&О программе Quorvan Viewer\tF10")),
    Sep,
    Item(kExit, QT_TRANSLATE_NOOP("CMainDlg", "&Выход\tAlt+F4")),
};

const L kClientMenu[] = {
    Item(kPlayerMode, QT_TRANSLATE_NOOP("CMainDlg", "Плеер(&P)")),
    Item(kClientMode, QT_TRANSLATE_NOOP("CMainDlg", "Клиент(&L)")),
    Sep,
    Item(kConnect, QT_TRANSLATE_NOOP("CMainDlg", "&Соединение...")),
    Sep,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Управление DVR")),
    Item(kCmdDvrPause, QT_TRANSLATE_NOOP("CMainDlg", "Пауза")),
    Item(kCmdDvrRewind, QT_TRANSLATE_NOOP("CMainDlg", "Перемотка")),
    Item(kCmdDvrPlay, QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение")),
    Item(kCmdDvrFastForward, QT_TRANSLATE_NOOP("CMainDlg", "Быстрая перемотка")),
    Item(kCmdDvrStop, QT_TRANSLATE_NOOP("CMainDlg", "Стоп")),
    Item(kCmdDvrRecord, QT_TRANSLATE_NOOP("CMainDlg", "Запись")),
    Sep,
    Item(kCmdDvrChannel1, QT_TRANSLATE_NOOP("CMainDlg", "Канал 1")),
    Item(kCmdDvrChannel1 + 1, QT_TRANSLATE_NOOP("CMainDlg", "Канал 2")),
    Item(kCmdDvrChannel1 + 2, QT_TRANSLATE_NOOP("CMainDlg", "Канал 3")),
    Item(kCmdDvrChannel1 + 3, QT_TRANSLATE_NOOP("CMainDlg", "Канал 4")),
    Item(kCmdDvrMultiView, QT_TRANSLATE_NOOP("CMainDlg", "4 камеры")),
    Sep,
    Item(kCmdDvrMenu, QT_TRANSLATE_NOOP("CMainDlg", "Меню")),
    Item(kCmdDvrUp, QT_TRANSLATE_NOOP("CMainDlg", "Вверх")),
    Item(kCmdDvrDown, QT_TRANSLATE_NOOP("CMainDlg", "Вниз")),
    Item(kCmdDvrSelect, QT_TRANSLATE_NOOP("CMainDlg", "Выбор")),
    End,
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Локальная запись")),
    Item(kLocalRecordingStart, QT_TRANSLATE_NOOP("CMainDlg", "Старт локальной записи")),
    Item(kLocalRecordingStop, QT_TRANSLATE_NOOP("CMainDlg", "Остановка локальной записи")),
    End,
    Sep,
    Item(kAlwaysOnTop, QT_TRANSLATE_NOOP("CMainDlg", "Поверх всех окон")),
    Item(kStandardSize, QT_TRANSLATE_NOOP("CMainDlg", "Стандартный размер")),
    Item(kMaximize, QT_TRANSLATE_NOOP("CMainDlg", "Во весь экран")),
    Item(kFullScreen, QT_TRANSLATE_NOOP("CMainDlg", "Полноэкранный режим\tF11")),
    Item(kResetZoom, QT_TRANSLATE_NOOP("CMainDlg", "Сбросить увеличение")),
    Sub(QT_TRANSLATE_NOOP("CMainDlg", "Выбрать размер окна")),
    Item(kSize448, "640 x 448"),
    Item(kSize544, "640 x 544"),
    End,
    Sep,
    Item(kNetOptions, QT_TRANSLATE_NOOP("CMainDlg", "&Опции...")),
    Item(kAbout, QT_TRANSLATE_NOOP("CMainDlg", "&О программе Quorvan Viewer\tF10")),
    Sep,
    Item(kExit, QT_TRANSLATE_NOOP("CMainDlg", "&Выход\tAlt+F4")),
};

QString Translated(const char* text) {
    return QCoreApplication::translate("CMainDlg", text);
}

}  // namespace

std::span<const MenuLine> PlayerMenuLines() {
    return kPlayerMenu;
}

std::span<const MenuLine> ClientMenuLines() {
    return kClientMenu;
}

QMenu* BuildPopupMenu(std::span<const MenuLine> lines, QWidget* parent) {
    auto* top = new QMenu(parent);
    std::vector<QMenu*> open{top};
    for (const MenuLine& line : lines) {
        QMenu* menu = open.back();
        switch (line.kind) {
            case MenuLine::Item: {
                QAction* action = menu->addAction(Translated(line.text));
                action->setData(line.id);
                break;
            }
            case MenuLine::Separator:
                menu->addSeparator();
                break;
            case MenuLine::SubMenu:
                open.push_back(menu->addMenu(Translated(line.text)));
                break;
            case MenuLine::EndSubMenu:
                if (open.size() > 1) open.pop_back();
                break;
        }
    }
    return top;
}

QList<QAction*> CommandActions(const QMenu* menu) {
    QList<QAction*> found;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            found += CommandActions(sub);
        else if (CommandOf(action) != 0)
            found << action;
    }
    return found;
}

int CommandOf(const QAction* action) {
    return action->data().isValid() ? action->data().toInt() : 0;
}

}  // namespace quorvan

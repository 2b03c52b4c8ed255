// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/dialogs/about_dlg.h"
#include "app/session/activity_job.h"
#include "app/skin/skin_resources.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/timeline_bar.h"
#include "engine/player_engine.h"

namespace quorvan {

// The rows, and the rules they share. A friend of the window: a rule reads the window's
// state and an action calls its private steps, as its own members would.
struct CommandTable {
    // The span refers to an array that lives until the program ends, so callers may keep it, or
    // pointers to its rows, without owning anything.
    static std::span<const Command> Rows();

    // Tests only for "not stopped", so stepping and seeking pass as well as playing and pausing.
    // The rows that act on the current recording share this rule; a change here reaches the play
    // controls, the marks, the exports and the activity search together.
    static bool PlayingOrPaused(const CMainDlg& d) {
        return d.m_engine->PlayState() != kStateStopped;
    }
    // The engine answers with an int; the comparison makes it the bool that a rule returns. Every
    // row made by DvrKey uses this rule.
    static bool DvrConnected(const CMainDlg& d) { return d.m_engine->IsConnected() != 0; }
    // Says nothing about an existing connection: kConnect and kConnectToDvr stay enabled while a
    // DVR is connected and are blocked only while m_connecting is set.
    static bool NotConnecting(const CMainDlg& d) { return !d.m_connecting; }
    // Used by kNextActivity and kPreviousActivity, which step forwards and backwards through the
    // hits.
    static bool HasActivity(const CMainDlg& d) {
        // Both parts are needed: hits that are still listed do not enable the steps once playback
        // has stopped, and a playing recording without hits gives nothing to step to.
        return PlayingOrPaused(d) && !d.ActivityHits().empty();
    }
    // The id is a template argument, so each instance is a plain function of the window with its
    // command built in, which is the shape that a row's run needs.
    template <int Id>
    static void SendDvrKey(CMainDlg& d) {
        // An id without a key code sends nothing. ButtonDescription asks the same CommandKeyCode
        // to decide whether a button is described as a key of the DVR, so the code behind an id
        // settles both what is sent and what is read aloud.
        if (const auto code = CommandKeyCode(Id)) d.m_engine->SendKey(*code);
    }
    // A button of the client strip (or one the layout hides) that is the DVR's key.
    template <int Id>
    static Command DvrKey(const char* tooltip, int bitmap, const char* menuText = nullptr) {
        // Starts from a default row and fills in what the DVR keys have in common, so members not
        // named below, such as keys, checked and shownText, keep the defaults of Command.
        Command row;
        row.id = Id;
        // Limits the row to client mode; the player's own controls for similar actions, such as
        // kPause beside kCmdDvrPause, are separate rows with separate ids.
        row.modes = kInClient;
        // May be null, as it is for channels 5 to 9, the sequence key and kCmdDvrFourOfNine;
        // MenuText then returns an empty string.
        row.menuText = menuText;
        // Only the tooltip and the image are given, so the button's style keeps its default;
        // kSound is the row that asks for CSkinButton::Toggle.
        row.button = {tooltip, bitmap};
        row.enabled = DvrConnected;
        // Takes the instance for this very id. For example, DvrKey<kCmdDvrChannel1 + 2> makes the
        // row of "Канал 3", and its run sends the code of kCmdDvrChannel1 + 2. The offset is
        // written twice in that row, once for the id and once for the image, and the two must
        // agree or the button shows one channel and sends another.
        row.run = SendDvrKey<Id>;
        return row;
    }
    // update() only queues a paint, so the bar is redrawn when control returns to the event loop,
    // after the mark has changed. The three actions that alter m_marks each call this last.
    static void ShowMarks(CMainDlg& d) { d.m_timeline->update(); }  // drawn over the bar
};

namespace {

using namespace control;
namespace s = skin;
using enum KeyScope;

// Keeps the table's key lists short. Qt::CTRL | Qt::Key_O is already a QKeyCombination, while the
// rows wrap a key without a modifier in one themselves.
constexpr CommandKey Key(QKeyCombination keys, KeyScope scope) {
    return {keys, scope};
}

}  // namespace

// The rules and actions are lambdas written inside this member so that they share CommandTable's
// friendship with the window. Moved to a free function, one that reads m_engine or m_marks would
// no longer compile. The aliases D and R only shorten the rows.
std::span<const Command> CommandTable::Rows() {
    using D = CMainDlg;
    using R = CommandTable;
    // Built on the first call and then shared by all later ones. Designated initialisers must
    // follow the order in which Command declares its members: id, modes, menuText, button, keys,
    // then the rules, run and shownText. The texts are stored untranslated, with menu texts marked
    // for the context "CMainDlg" and tooltips for "quorvan::CMainDlg"; MenuText and ButtonTooltip
    // look them up in those same contexts. A mark in the wrong context leaves the text in its
    // source language.
    static const Command rows[] = {
        // The title bar.
        {.id = kWindowIcon, .button = {"", s::kWindowIcon}},  // a double-click leaves: exit C
        {.id = kMinimize,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Минимальное"), s::kMinimize},
         .run = [](D& d) { d.showMinimized(); }},
        {.id = kClose,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "&Выход\tAlt+F4"), s::kClose},
         .run = [](D& d) { d.ExitB(); }},
        {.id = kPlayerMode,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Плеер(&P)"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Player"), s::kPlayerMode},
         .checked = [](const D& d) { return d.Mode() == kModePlayer; },
         .run = [](D& d) { d.ToPlayerMode(); }},
        {.id = kClientMode,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Клиент(&L)"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Просмотр"), s::kClientMode},
         .checked = [](const D& d) { return d.Mode() == kModeClient; },
         .run = [](D& d) { d.ToClientMode(); }},

        // The Player strip. Open's button is Player mode's, its Ctrl+O works in both.
        {.id = kOpenFile,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&Открыть фаил...\tCtrl+O"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Открыть"), s::kOpen},
         .keys = {Key(Qt::CTRL | Qt::Key_O, Accelerator)},
         .run =
             [](D& d) {
                 const QString path = d.AskFileToOpen();
                 // With an empty path nothing is opened. The false is what sets this call apart
                 // from that of kOpenDiskImage, which passes true with the path of a disk image.
                 if (!path.isEmpty()) d.OpenRecording(path, false);
             }},
        // The play controls need a recording playing or paused.
        {.id = kRewind,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Перемотка назад"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Перемотка назад"), s::kRewind},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->FastBackward(); }},
        {.id = kReversePlay,
         .modes = kInPlayer,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Обраное воспроизведение"),
                    s::kReversePlay},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->PlayBackward(1); }},
        {.id = kPreviousFrame,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Предыдущий кадр"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Предыдущий кадр"), s::kPreviousFrame},
         .keys = {Key(Qt::CTRL | Qt::Key_V, Accelerator),
                  Key(QKeyCombination(Qt::Key_Comma), PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->StepBackward(); }},
        {.id = kPause,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Пауза"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Пауза"), s::kPause},
         .keys = {Key(Qt::CTRL | Qt::Key_P, Accelerator)},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->Pause(); }},
        {.id = kNextFrame,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Следущий кадр"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Следущий кадр"), s::kNextFrame},
         .keys = {Key(Qt::CTRL | Qt::Key_N, Accelerator),
                  Key(QKeyCombination(Qt::Key_Period), PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->StepForward(); }},
        {.id = kPlay,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Воспроизведение"), s::kPlay},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->Play(1); }},
        {.id = kFastForward,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Быстрая перемотка"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Быстрая перемотка"), s::kFastForward},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.m_engine->FastForward(); }},
        {.id = kSnapshot,
         .modes = kInPlayer,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Фото"), s::kSnapshot},
         .keys = {Key(QKeyCombination(Qt::Key_S), PlayerMode)},
         .run = [](D& d) { d.OnSnapshot(); }},
        {.id = kAvi,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Сохранить в AVI"), s::kAviStart},
         .run = [](D& d) { d.m_engine->AviCommand(); }},
        {.id = kOneCamera,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "1 камера"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "1 камера"), s::kOneCamera},
         .run = [](D& d) { d.m_engine->SetLayout(1, -1); }},
        {.id = kFourCameras,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "4 камеры"),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "4 камеры"), s::kFourCameras},
         .run = [](D& d) { d.m_engine->SetLayout(4, -1); }},
        {.id = kNineCameras,
         .modes = kInPlayer,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "9 камер"), s::kNineCameras},
         .run = [](D& d) { d.m_engine->SetLayout(9, -1); }},
        {.id = kSixteenCameras,
         .modes = kInPlayer,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "16 камер"), s::kSixteenCameras},
         .run = [](D& d) { d.m_engine->SetLayout(16, -1); }},
        {.id = kSound,
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Звук вкл./откл."), s::kSound,
                    CSkinButton::Toggle},
         .checked = [](const D& d) { return d.m_engine->Mute() != 0; },
         .run =
             [](D& d) {
                 // Flips the engine's own state rather than the button's: with Mute() at 0 this
                 // sets 1, and with any other value it sets 0.
                 d.m_engine->SetMute(d.m_engine->Mute() ? 0 : 1);
                 // Has to follow SetMute, since the check is to show the state after the flip.
                 // Asked earlier, it would put the button one step behind the sound.
                 d.Button(kSound)->SetCheck(d.CommandChecked(kSound));
             }},

        // The Client strip. Its DVR keys are for a connected DVR only.
        {.id = kConnect,
         .modes = kInClient,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&Соединение..."),
         .button = {QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Соединение"), s::kConnect},
         .enabled = R::NotConnecting,  // a name lookup is running
         .run = [](D& d) { d.ConnectCommand(); },
         .shownText = [](const D& d) { return d.ConnectMenuText(); }},
        R::DvrKey<kCmdDvrPause>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Пауза"), s::kPause,
                                QT_TRANSLATE_NOOP("CMainDlg", "Пауза")),
        R::DvrKey<kCmdDvrRewind>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Перемотка"), s::kRewind,
                                 QT_TRANSLATE_NOOP("CMainDlg", "Перемотка")),
        R::DvrKey<kCmdDvrPlay>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Воспроизведение"), s::kPlay,
                               QT_TRANSLATE_NOOP("CMainDlg", "Воспроизведение")),
        R::DvrKey<kCmdDvrFastForward>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Быстрая перемотка"),
                                      s::kFastForward,
                                      QT_TRANSLATE_NOOP("CMainDlg", "Быстрая перемотка")),
        R::DvrKey<kCmdDvrStop>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Стоп"), s::kDvrStop,
                               QT_TRANSLATE_NOOP("CMainDlg", "Стоп")),
        R::DvrKey<kCmdDvrRecord>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Запись"), s::kDvrRecord,
                                 QT_TRANSLATE_NOOP("CMainDlg", "Запись")),
        R::DvrKey<kCmdDvrChannel1>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 1"),
                                   s::kDvrChannel1, QT_TRANSLATE_NOOP("CMainDlg", "Канал 1")),
        R::DvrKey<kCmdDvrChannel1 + 1>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 2"),
                                       s::kDvrChannel1 + 1,
                                       QT_TRANSLATE_NOOP("CMainDlg", "Канал 2")),
        R::DvrKey<kCmdDvrChannel1 + 2>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 3"),
                                       s::kDvrChannel1 + 2,
                                       QT_TRANSLATE_NOOP("CMainDlg", "Канал 3")),
        R::DvrKey<kCmdDvrChannel1 + 3>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 4"),
                                       s::kDvrChannel1 + 3,
                                       QT_TRANSLATE_NOOP("CMainDlg", "Канал 4")),
        R::DvrKey<kCmdDvrMultiView>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "4 камеры"),
                                    s::kFourCameras, QT_TRANSLATE_NOOP("CMainDlg", "4 камеры")),
        R::DvrKey<kCmdDvrMenu>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Меню"), s::kDvrMenu,
                               QT_TRANSLATE_NOOP("CMainDlg", "Меню")),
        R::DvrKey<kCmdDvrUp>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Вверх"), s::kDvrUp,
                             QT_TRANSLATE_NOOP("CMainDlg", "Вверх")),
        R::DvrKey<kCmdDvrDown>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Вниз"), s::kDvrDown,
                               QT_TRANSLATE_NOOP("CMainDlg", "Вниз")),
        R::DvrKey<kCmdDvrSelect>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Выбор"), s::kDvrSelect,
                                 QT_TRANSLATE_NOOP("CMainDlg", "Выбор")),
        // The template's further DVR keys: made, never placed.
        R::DvrKey<kCmdDvrChannel5>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 5"),
                                   s::kDvrChannel5),
        R::DvrKey<kCmdDvrChannel5 + 1>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 6"),
                                       s::kDvrChannel5 + 1),
        R::DvrKey<kCmdDvrChannel5 + 2>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 7"),
                                       s::kDvrChannel5 + 2),
        R::DvrKey<kCmdDvrChannel5 + 3>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 8"),
                                       s::kDvrChannel5 + 3),
        R::DvrKey<kCmdDvrChannel5 + 4>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Канал 9"),
                                       s::kDvrChannel5 + 4),
        R::DvrKey<kCmdDvrSequence>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "Sequence"),
                                   s::kDvrSequence),
        R::DvrKey<kCmdDvrFourOfNine>(QT_TRANSLATE_NOOP("quorvan::CMainDlg", "4 камеры"),
                                     s::kFourCameras),

        // The recording.
        {.id = kOpenDisk,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Открыть &диск..."),
         .run = [](D& d) { d.OpenDisk(); }},
        {.id = kOpenDiskImage,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Открыть образ диска..."),
         .run =
             [](D& d) {
                 const QString path = d.AskDiskImageToOpen();
                 // The true tells OpenRecording that the path names a disk image. As with
                 // kOpenFile, an empty path ends the command without touching what is open.
                 if (!path.isEmpty()) d.OpenRecording(path, true);
             }},
        {.id = kCloseRecording,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Закрыть диск"),
         .keys = {Key(Qt::CTRL | Qt::Key_C, Accelerator)},
         .enabled = [](const D& d) { return d.m_engine->IsRecordingOpen() != 0; },
         .run = [](D& d) { d.CloseRecording(); }},
        // The file stays open after closing; playing or paused is what counts as open.
        {.id = kGoToTime,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Перейти ко времени...\tCtrl+G"),
         .keys = {Key(Qt::CTRL | Qt::Key_G, PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.GoToTimeCommand(); }},
        {.id = kMarkIn,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Метка начала\tI"),
         .keys = {Key(QKeyCombination(Qt::Key_I), PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run =
             [](D& d) {
                 // The mark is taken from the engine at the moment the command runs, so it falls
                 // where playback stands then. The row's rule keeps it from being set while
                 // playback is stopped.
                 d.m_marks.SetIn(d.m_engine->Position());
                 R::ShowMarks(d);
             }},
        {.id = kMarkOut,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Метка конца\tO"),
         .keys = {Key(QKeyCombination(Qt::Key_O), PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run =
             [](D& d) {
                 // Mirrors kMarkIn with the other end. The two positions are not compared here;
                 // the value goes to m_marks as the engine gives it.
                 d.m_marks.SetOut(d.m_engine->Position());
                 R::ShowMarks(d);
             }},
        {.id = kClearMarks,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Снять метки"),
         .enabled = [](const D& d) { return d.m_marks.Any(); },
         .run =
             [](D& d) {
                 // This row is enabled by m_marks.Any() and not by the play state, so marks that
                 // are still set can be removed when playback has stopped.
                 d.m_marks.Clear();
                 R::ShowMarks(d);
             }},
        {.id = kSaveClip,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Сохранить фрагмент..."),
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.SaveClipCommand(); }},
        {.id = kExportVideo,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Экспорт видео..."),
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.ExportVideoCommand(); }},
        {.id = kExportEvidence,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Экспорт доказательств..."),
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.ExportEvidenceCommand(); }},
        {.id = kFindActivity,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Поиск движения..."),
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.FindActivityCommand(); }},
        {.id = kNextActivity,
         .modes = kInPlayer,
         .keys = {Key(QKeyCombination(Qt::Key_N), PlayerMode)},
         .enabled = R::HasActivity,
         .run = [](D& d) { d.StepActivity(1); }},
        {.id = kPreviousActivity,
         .modes = kInPlayer,
         .keys = {Key(Qt::SHIFT | Qt::Key_N, PlayerMode)},
         .enabled = R::HasActivity,
         .run = [](D& d) { d.StepActivity(-1); }},

        {.id = kAddBookmark,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Добавить закладку\tB"),
         .keys = {Key(QKeyCombination(Qt::Key_B), PlayerMode)},
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.AddBookmarkCommand(); }},
        {.id = kBookmarks,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Закладки...\tCtrl+B"),
         .keys = {Key(Qt::CTRL | Qt::Key_B, PlayerMode)},
         .enabled = [](const D& d) { return d.m_opened.has_value(); },
         .run = [](D& d) { d.BookmarksCommand(); }},
        {.id = kExportBookmarks,
         .modes = kInPlayer,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Экспорт закладок..."),
         .enabled = R::PlayingOrPaused,
         .run = [](D& d) { d.ExportBookmarksCommand(); }},

        // The window and the picture.
        {.id = kShowTime,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Отображать &время"),
         .checked = [](const D& d) { return d.m_engine->ShowTime() != 0; },
         .run = [](D& d) { d.m_engine->SetShowTime(d.m_engine->ShowTime() ? 0 : 1); }},
        {.id = kAlwaysOnTop,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Поверх всех окон"),
         .checked = [](const D& d) { return d.m_settings.alwaysOnTop != 0; },
         .run =
             [](D& d) {
                 // The setting is an int used as a flag, and the row's checked rule reads the same
                 // field, so the menu's tick follows this line without further work.
                 d.m_settings.alwaysOnTop = d.m_settings.alwaysOnTop ? 0 : 1;
                 // Takes no argument, so the field has to be changed first.
                 d.ApplyTopmost();
             }},
        {.id = kStandardSize,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Стандартный размер"),
         .keys = {Key(Qt::CTRL | Qt::Key_F, Accelerator)},
         .checked = [](const D& d) { return d.m_standardSize; },
         .run = [](D& d) { d.Restore(); }},
        {.id = kMaximize,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Во весь экран"),
         .checked = [](const D& d) { return d.m_maximized; },
         .run = [](D& d) { d.Maximize(); }},
        {.id = kFullScreen,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Полноэкранный режим\tF11"),
         .keys = {Key(QKeyCombination(Qt::Key_F11), EveryMode)},
         .checked = [](const D& d) { return d.m_fullScreen; },
         .run = [](D& d) { d.ToggleFullScreen(); }},
        {.id = kResetZoom,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Сбросить увеличение"),
         .enabled = [](const D& d) { return d.m_videoWnd.IsZoomed(); },
         .run = [](D& d) { d.ResetZoom(); }},
        {.id = kSize448,
         .menuText = "640 x 448",
         .checked = [](const D& d) { return d.m_videoArea.size() == QSize(640, 448); },
         .run = [](D& d) { d.RelayoutForVideo(640, 448); }},
        {.id = kSize544,
         .menuText = "640 x 544",
         .checked = [](const D& d) { return d.m_videoArea.size() == QSize(640, 544); },
         .run = [](D& d) { d.RelayoutForVideo(640, 544); }},

        // Client mode's.
        {.id = kConnectToDvr,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Подключиться к DVR..."),
         .enabled = R::NotConnecting,
         .run = [](D& d) { d.ConnectToDvrCommand(); }},
        {.id = kLocalRecordingStart,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Старт локальной записи"),
         .enabled =
             [](const D& d) {
                 // Starting needs a connection and no recording already under way.
                 // kLocalRecordingStop asks only whether a recording runs, so it stays enabled if
                 // the connection ends before the recording does.
                 return d.m_engine->IsConnected() && !d.m_engine->IsLocalRecording();
             },
         .run = [](D& d) { d.StartLocalRecording(); }},
        {.id = kLocalRecordingStop,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "Остановка локальной записи"),
         .enabled = [](const D& d) { return d.m_engine->IsLocalRecording() != 0; },
         .run = [](D& d) { d.m_engine->StopLocalRecording(); }},

        // Options, the about box and the way out.
        {.id = kPlayerOptions,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&Опции..."),
         .run = [](D& d) { d.PlayerOptions(); }},
        {.id = kNetOptions,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&Опции..."),
         .run = [](D& d) { d.NetOptions(); }},
        {.id = kAbout,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&О программе Quorvan Viewer\tF10"),
         .keys = {Key(QKeyCombination(Qt::Key_F10), Accelerator)},
         .run =
             [](D& d) {
                 // A local object with the window as its parent: it is destroyed when the action
                 // returns, and Qt then takes it off the parent's list of children, so the window
                 // does not delete it a second time.
                 CAboutDlg about(&d);
                 // RunDialog must be finished with the dialog when it returns, because the object
                 // goes out of scope right after.
                 d.RunDialog(about);
             }},
        {.id = kExit,
         .menuText = QT_TRANSLATE_NOOP("CMainDlg", "&Выход\tAlt+F4"),
         .keys = {Key(Qt::ALT | Qt::Key_F4, WindowSystem)},
         .run = [](D& d) { d.ExitA(); }},
    };
    // The array converts to a span that carries its length, so a new row needs no count to be
    // updated.
    return rows;
}

// The way in for code that is no friend of the window: it can read the rows and call their rules,
// while CommandTable alone names the private members.
std::span<const Command> Commands() {
    return CommandTable::Rows();
}

// Searches the rows from the top, so if two rows shared an id the earlier would be found and the
// later never reached. The pointer stays valid until the program ends, as the rows are static, and
// must not be deleted.
const Command* FindCommand(int id) {
    const std::span<const Command> rows = Commands();
    const auto it =
        std::find_if(rows.begin(), rows.end(), [id](const Command& c) { return c.id == id; });
    // An unknown id gives null, which callers have to check before using the row. &*it turns the
    // span's iterator into a plain pointer to the row.
    return it == rows.end() ? nullptr : &*it;
}

// Translates at each call, so the text follows the translation installed at that time. It gives
// the row's fixed text only: kConnect also has a shownText, which needs the window and is not
// consulted here.
QString MenuText(const Command& command) {
    // A row without a menu text, such as kSnapshot or kNextActivity, gives an empty string. When
    // no translation is found Qt returns the source, so the unmarked "640 x 448" can pass through
    // as it is. A tab and the key after it, as in "\tCtrl+G", belong to the text and are not
    // stripped.
    return command.menuText ? QCoreApplication::translate("CMainDlg", command.menuText) : QString();
}

// Uses another context than MenuText, so one source word can be translated differently on a button
// and in a menu: "Пауза" is marked in both.
QString ButtonTooltip(const Command& command) {
    const char* text = command.button.tooltip;
    // Null and "" both count as no tooltip; the window icon's row has "", and WindowIconName
    // supplies its name instead. Menu marks stay in the result: that of kClose still holds its "&"
    // and the tab before Alt+F4, so a caller that wants plain words must remove them, as
    // ButtonDescription does for the DVR keys through PlainControlText.
    return text && text[0] ? QCoreApplication::translate("quorvan::CMainDlg", text) : QString();
}

}  // namespace quorvan

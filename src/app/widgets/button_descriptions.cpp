// SPDX-License-Identifier: GPL-3.0-or-later
#include "button_descriptions.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <utility>

#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"

namespace quorvan {
namespace {

// Composes the sentence a screen reader reads for a command's button. ButtonDescription takes one
// of two paths, a common phrase around the tooltip for keys of the DVR or a lookup by id in a
// table, and then appends the shortcut that KeyOf finds. The Russian source texts are translated
// at each call, under this context. The QT_TRANSLATE_NOOP marks repeat the context as a literal
// and must match it, or the lookup fails and the Russian text is shown.
constexpr const char* kContext = "quorvan::ButtonDescriptions";

QString Translated(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

using namespace control;

// The marks leave plain literals, which is why the table can be constexpr; Translated does the
// lookup once a row is chosen.
constexpr std::pair<int, const char*> kDescriptions[] = {
    {kWindowIcon,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Двойной щелчок закрывает программу")},
    {kMinimize, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Свернуть окно")},
    {kClose,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Закрыть программу, сохранив настройки")},
    {kPlayerMode, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Перейти в режим плеера")},
    {kClientMode, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Перейти в режим клиента")},
    {kOpenFile, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Открыть файл записи")},
    {kRewind, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Быстрая перемотка назад")},
    {kReversePlay,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Воспроизведение в обратную сторону")},
    {kPreviousFrame, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Один кадр назад")},
    {kPause, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Остановить на текущем кадре")},
    {kNextFrame, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Один кадр вперёд")},
    {kPlay,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Воспроизведение с обычной скоростью")},
    {kFastForward, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Быстрая перемотка вперёд")},
    {kSnapshot,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Сохранить кадр в папку для файлов")},
    {kAvi, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Начать или завершить запись в AVI")},
    {kOneCamera, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Показать одну камеру")},
    {kFourCameras, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Показать четыре камеры")},
    {kNineCameras, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Показать девять камер")},
    {kSixteenCameras,
     QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Показать шестнадцать камер")},
    {kSound, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Выключить или включить звук")},
    {kConnect, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions",
                                 "Подключиться к DVR или отключиться от него")},
};

// The key a user would press instead, as the menus write it.
QString KeyOf(const Command& command) {
    // The first usable key wins, so the order in the command's row matters: kPreviousFrame lists
    // Ctrl+V before the comma and is described with Ctrl+V. A key of scope WindowSystem, such as
    // Alt+F4 of kExit, is passed over.
    for (const CommandKey& key : command.keys)
        if (key.scope != KeyScope::None && key.scope != KeyScope::WindowSystem)
            return QKeySequence(key.keys).toString(QKeySequence::NativeText);
    return {};
}

}  // namespace

QString WindowIconName() {
    return QCoreApplication::translate(
        kContext, QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Значок окна"));
}

QString ButtonDescription(const Command& command) {
    QString text;
    if (CommandKeyCode(command.id)) {
        text =
            Translated(QT_TRANSLATE_NOOP("quorvan::ButtonDescriptions", "Клавиша пульта DVR: %1"))
                .arg(PlainControlText(ButtonTooltip(command)));
    } else {
        // An id without a row leaves the text empty.
        for (const auto& [id, description] : kDescriptions)
            if (id == command.id) text = Translated(description);
    }
    const QString key = KeyOf(command);
    // An empty description stays empty instead of becoming a lone key. For kOpenFile the
    // untranslated result is "Открыть файл записи (Ctrl+O)" where Qt writes the key that way.
    if (!text.isEmpty() && !key.isEmpty()) text += QStringLiteral(" (%1)").arg(key);
    return text;
}

}  // namespace quorvan

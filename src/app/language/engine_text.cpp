// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language/engine_text.h"

#include <QCoreApplication>
#include <string>

#include "engine/avi_capture.h"
#include "media/local_recorder.h"

namespace quorvan {
namespace {

// The layers' Russian texts, listed here for lupdate; the checks keep them the same.
constexpr const char* kListed[] = {
    QT_TRANSLATE_NOOP("EngineText", "Сохранить в AVI"),
    QT_TRANSLATE_NOOP("EngineText", "Завершить AVI"),
    QT_TRANSLATE_NOOP("EngineText", "Запись остановлена"),
    QT_TRANSLATE_NOOP("EngineText", "Запись AVI не начата: не удалось создать файл"),
    QT_TRANSLATE_NOOP("EngineText", "Запись AVI остановлена: не удалось записать файл"),
};
// Each line ties one entry to the layer's constant by position, so a new entry needs its own
// assertion. The string_view makes == compare characters, not addresses; a text reworded on one
// side only stops the build.
static_assert(std::string_view(kListed[0]) == kAviStartText);
static_assert(std::string_view(kListed[1]) == kAviFinishText);
static_assert(std::string_view(kListed[2]) == kRecordingStoppedText);
static_assert(std::string_view(kListed[3]) == kAviCreateFailedMessage);
static_assert(std::string_view(kListed[4]) == kAviWriteStoppedMessage);

}  // namespace

QString EngineText(std::string_view text) {
    // A string_view need not end in a null, which translate requires; the copy adds one and
    // outlives the call.
    const std::string terminated(text);
    return QCoreApplication::translate("EngineText", terminated.c_str());
}

}  // namespace quorvan

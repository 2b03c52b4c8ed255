// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language/ui_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <memory>

namespace quorvan {
namespace {

// Keeps one process-wide record of the installed language and owns the translators that serve it.
// InstallUiLanguage drops both old translators, then loads the one the new language needs;
// InstallUiLanguageFor picks the language first and reports the outcome.
struct Installed {
    UiLanguage language = UiLanguage::Russian;
    std::unique_ptr<QTranslator> ours;
    std::unique_ptr<QTranslator> qts;
};

Installed& State() {
    static Installed state;
    return state;
}

// The application keeps only a plain pointer, so the translator is withdrawn before it is
// destroyed.
void Remove(std::unique_ptr<QTranslator>& translator) {
    if (!translator) return;
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

// Installs the file's translation, or nothing when it cannot be loaded.
std::unique_ptr<QTranslator> Load(const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // Installing does not pass ownership; on failure the unique_ptr frees the translator here.
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

}  // namespace

std::string SystemLocaleName() {
    const std::string fromEnvironment =
        MessagesLocale([](const char* name) { return std::getenv(name); });
    return fromEnvironment.empty() ? QLocale::system().name().toStdString() : fromEnvironment;
}

bool InstallUiLanguage(UiLanguage language) {
    if (language == UiLanguage::Auto) language = ChooseUiLanguage(language, SystemLocaleName());
    Installed& state = State();
    Remove(state.ours);
    Remove(state.qts);
    // Set before loading, so a failed English load leaves Russian recorded.
    state.language = UiLanguage::Russian;
    if (language == UiLanguage::Russian) {
        // May be null without changing the result: Qt's own texts then stay untranslated.
        state.qts =
            Load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return true;
    }
    state.ours = Load(QStringLiteral("quorvan_en"), QStringLiteral(":/translations"));
    if (!state.ours) return false;
    state.language = UiLanguage::English;
    return true;
}

UiLanguage InstallUiLanguageFor(UiLanguage setting) {
    InstallUiLanguage(ChooseUiLanguage(setting, SystemLocaleName()));
    // Asks the record, not the setting: English chosen but not loaded returns Russian.
    return InstalledUiLanguage();
}

UiLanguage InstalledUiLanguage() {
    return State().language;
}

}  // namespace quorvan

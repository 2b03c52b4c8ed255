// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui_language.h"

#include <cctype>

namespace quorvan {

namespace {

// Turns the saved setting and the environment's locale into one of two interface languages.
// ParseUiLanguage and UiLanguageValue convert between the stored words and the enum;
// ChooseUiLanguage lets a forced setting win and otherwise hands the locale name, which
// MessagesLocale can supply, to IsRussianLocale. Nothing is kept between calls.
constexpr std::string_view kAuto = "auto";
constexpr std::string_view kRussian = "ru";
constexpr std::string_view kEnglish = "en";

}  // namespace

UiLanguage ParseUiLanguage(std::string_view value) {
    if (value == kRussian) return UiLanguage::Russian;
    if (value == kEnglish) return UiLanguage::English;
    return UiLanguage::Auto;
}

std::string_view UiLanguageValue(UiLanguage language) {
    switch (language) {
        case UiLanguage::Russian:
            return kRussian;
        case UiLanguage::English:
            return kEnglish;
        case UiLanguage::Auto:
            break;
    }
    return kAuto;
}

const char* NativeLanguageName(UiLanguage language) {
    switch (language) {
        case UiLanguage::Russian:
            return "Русский";
        case UiLanguage::English:
            return "English";
        case UiLanguage::Auto:
            break;
    }
    return "";
}

bool IsRussianLocale(std::string_view localeName) {
    // Guards the reads of characters 0 and 1 below.
    if (localeName.size() < 2) return false;
    const auto lower = [&](size_t i) {
        // tolower is undefined for a negative char, hence the cast.
        return std::tolower(static_cast<unsigned char>(localeName[i]));
    };
    if (lower(0) != 'r' || lower(1) != 'u') return false;
    // The language part ends at the territory, the code set or the modifier.
    if (localeName.size() == 2) return true;
    const char next = localeName[2];
    return next == '_' || next == '-' || next == '.' || next == '@';
}

std::string MessagesLocale(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        // A variable set to nothing is skipped: with LC_ALL="" and LANG="ru_RU.UTF-8" the result
        // is the latter, but LC_ALL="C" would end the search.
        if (value && *value) return value;
    }
    return {};
}

UiLanguage ChooseUiLanguage(UiLanguage setting, std::string_view localeName) {
    if (setting != UiLanguage::Auto) return setting;
    return IsRussianLocale(localeName) ? UiLanguage::Russian : UiLanguage::English;
}

}  // namespace quorvan

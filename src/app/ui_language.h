// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which language the windows speak: Russian (the source texts) or English (the translation).
// The "Language" setting can force either; "auto" follows the system locale, Russian for a
// Russian locale and English for any other.

#include <functional>
#include <string>
#include <string_view>

namespace quorvan {

enum class UiLanguage { Auto, Russian, English };

// The setting's value as it stands in the file: "auto", "ru" or "en". Anything else, an
// empty value among them, reads as Auto.
UiLanguage ParseUiLanguage(std::string_view value);
std::string_view UiLanguageValue(UiLanguage language);

// True for a locale name of the Russian language: "ru", "ru_RU", "ru_UA.UTF-8", "ru-RU",
// "ru@latin". Case does not matter; "rue" (another language) and "C" are not Russian.
bool IsRussianLocale(std::string_view localeName);

// The locale that picks the language of messages, as the C library does: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; empty when none is. The lookup
// stands for getenv, so that a test can give the environment.
std::string MessagesLocale(const std::function<const char*(const char*)>& getenv);

// The language's name in itself ("Русский", "English"), so that a user finds their own
// language whatever the windows speak; "" for Auto.
const char* NativeLanguageName(UiLanguage language);

// The language to install: the setting when it forces one, else Russian when the locale
// is, English otherwise. Never Auto.
UiLanguage ChooseUiLanguage(UiLanguage setting, std::string_view localeName);

}  // namespace quorvan

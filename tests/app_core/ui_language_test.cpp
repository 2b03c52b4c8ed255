// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quorvan {
namespace {

using enum UiLanguage;

// An explicit setting wins whatever the locale says; the locale counts only under Auto. There the
// language part has to be exactly "ru", in either case, ended by the end of the string, "_", "-"
// or "@", so "rue_SK" and "run" give English although they begin with the same letters.
TEST(UiLanguage, TheSettingForcesOneAndAutoFollowsTheLocale) {
    struct Case {
        UiLanguage setting;
        const char* locale;
        UiLanguage chosen;
    };
    const Case cases[] = {
        {Auto, "ru_RU.UTF-8", Russian},
        {Auto, "ru_UA", Russian},
        {Auto, "RU_ru.KOI8-R", Russian},
        {Auto, "ru", Russian},
        {Auto, "ru-RU", Russian},
        {Auto, "ru@latin", Russian},
        {Auto, "en_US.UTF-8", English},
        {Auto, "de_DE", English},
        {Auto, "uk_UA.UTF-8", English},
        {Auto, "rue_SK", English},  // Rusyn, not Russian
        {Auto, "run", English},
        {Auto, "C", English},
        {Auto, "POSIX", English},
        {Auto, "", English},
        {Russian, "en_US.UTF-8", Russian},
        {Russian, "", Russian},
        {Russian, "ru_RU", Russian},
        {English, "ru_RU.UTF-8", English},
        {English, "en_GB", English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseUiLanguage(c.setting, c.locale), c.chosen)
            << "setting " << UiLanguageValue(c.setting) << ", locale \"" << c.locale << '"';
}

// Matching is exact: a capital ("EN"), a trailing space ("ru ") or a full name ("english") is not
// recognised, and the result is then Auto rather than an error.
TEST(UiLanguage, TheSettingsValuesAndUnknownOnesAsAuto) {
    const std::pair<const char*, UiLanguage> cases[] = {
        {"auto", Auto},    {"ru", Russian}, {"en", English}, {"", Auto},  {"EN", Auto},
        {"english", Auto}, {"ru ", Auto},   {"de", Auto},    {"1", Auto},
    };
    for (const auto& [value, language] : cases)
        EXPECT_EQ(ParseUiLanguage(value), language) << value;
    for (UiLanguage language : {Auto, Russian, English})
        EXPECT_EQ(ParseUiLanguage(UiLanguageValue(language)), language);
    // The spellings are pinned apart from the round trip above, which would still pass if the
    // writer and the parser changed one together.
    EXPECT_EQ(UiLanguageValue(Auto), "auto");
    EXPECT_EQ(UiLanguageValue(Russian), "ru");
    EXPECT_EQ(UiLanguageValue(English), "en");
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. With none of them set the locale is empty,
// which Auto turns into English.
TEST(UiLanguage, TheMessagesLocaleIsTheFirstOfLcAllLcMessagesAndLang) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* locale;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"LANG", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
        {{{"LANG", "ru_RU"}, {"LC_MESSAGES", "ru_RU"}, {"LC_ALL", "en_US"}}, "en_US"},
        // Empty counts as unset; other categories do not choose the messages' language.
        {{{"LC_ALL", ""}, {"LANG", "ru_RU"}}, "ru_RU"},
        {{{"LC_TIME", "ru_RU"}, {"LANG", "de_DE"}}, "de_DE"},
    };
    for (const Case& c : cases) {
        // Plays the environment: null for a variable that is not set, otherwise a pointer into the
        // map's own string, valid while the case lives. LC_ALL set to "" gives a non-null empty
        // string, so MessagesLocale has to pass over both kinds.
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(MessagesLocale(lookup), c.locale);
    }
}

// Auto names no language, and its name is an empty string rather than null.
TEST(UiLanguage, EachLanguageIsNamedInItself) {
    EXPECT_STREQ(NativeLanguageName(Russian), "Русский");
    EXPECT_STREQ(NativeLanguageName(English), "English");
    EXPECT_STREQ(NativeLanguageName(Auto), "");
}

}  // namespace
}  // namespace quorvan

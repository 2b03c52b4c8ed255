// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Installing the windows' language in the running application. Russian is the language of
// the source texts and needs no translation of ours; English is the embedded translation.
// A window takes its texts when it is made, so the language is installed before the first
// window, at start.

#include <string>

#include "app/ui_language.h"

namespace quorvan {

// The system's locale for messages: the environment's (LC_ALL, LC_MESSAGES, LANG), else
// Qt's system locale.
std::string SystemLocaleName();

// Installs Russian or English (Auto is taken as the system's), replacing the language
// installed before. For Russian, Qt's own texts (standard buttons, the file dialog) are
// Russian too when the system has Qt's translation. False when English was asked for and
// its translation could not be loaded; the texts then stay Russian.
bool InstallUiLanguage(UiLanguage language);

// The setting and the system locale together, as at start; returns what was installed.
UiLanguage InstallUiLanguageFor(UiLanguage setting);

// Russian before any installation.
UiLanguage InstalledUiLanguage();

}  // namespace quorvan

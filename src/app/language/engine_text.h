// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts that reach the windows from the layers below them (the engine, media and net),
// which know no Qt and keep their own texts. The window translates each where it shows it,
// in the context "EngineText"; texts that have no translation, the English ones among
// them, show as they are.

#include <QString>
#include <string_view>

namespace quorvan {

QString EngineText(std::string_view text);

}  // namespace quorvan

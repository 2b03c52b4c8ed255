// SPDX-License-Identifier: GPL-3.0-or-later
// The window's log, one category per layer it drives. Quiet by default: only warnings pass.
// `--verbose` turns every category on; QT_LOGGING_RULES (for example
// "quorvan.net.debug=true") picks single ones and wins over both.
#pragma once

#include <QLoggingCategory>

namespace quorvan {

Q_DECLARE_LOGGING_CATEGORY(lcOpen)    // "quorvan.open": recordings opened, refused, closed
Q_DECLARE_LOGGING_CATEGORY(lcEngine)  // "quorvan.engine": play state and speed
Q_DECLARE_LOGGING_CATEGORY(lcNet)     // "quorvan.net": the connection's states and notices
Q_DECLARE_LOGGING_CATEGORY(lcExport)  // "quorvan.export": exports, clips, AVI capture
Q_DECLARE_LOGGING_CATEGORY(lcViewer)  // "quorvan.viewer": the programs' own failures

// The categories' names, for --verbose and for tests.
inline constexpr const char* kLogCategories[] = {"quorvan.open", "quorvan.engine", "quorvan.net",
                                                 "quorvan.export", "quorvan.viewer"};

// What --verbose asks for: every category at every level. QT_LOGGING_RULES still applies
// after it.
void EnableVerboseLogging();

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_categories.h"

namespace quorvan {

// Defines the log categories, which start at warnings until EnableVerboseLogging opens them.
Q_LOGGING_CATEGORY(lcOpen, "quorvan.open", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "quorvan.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "quorvan.net", QtWarningMsg)
Q_LOGGING_CATEGORY(lcExport, "quorvan.export", QtWarningMsg)
Q_LOGGING_CATEGORY(lcViewer, "quorvan.viewer", QtWarningMsg)

void EnableVerboseLogging() {
    // Without a level after the star, the rule covers debug and info too.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvan.*=true"));
}

}  // namespace quorvan

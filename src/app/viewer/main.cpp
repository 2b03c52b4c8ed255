// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan-viewer: the desktop program. "quorvan-viewer FILE" opens a recording; "/IP:" and
// "/PORT:" anywhere on the line connect to that DVR as soon as the window runs.

#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/language/ui_translation.h"
#include "app/session/log_categories.h"
#include "app/settings.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/quit_signals.h"
#include "app/widgets/viewer_app.h"
#include "platform/ini_profile.h"

int main(int argc, char** argv) {
    // Answered before Qt looks for a display, so that they work without one.
    switch (quorvan::FindInfoRequest(argc, argv)) {
        case quorvan::InfoRequest::Help:
            std::fputs(quorvan::UsageText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case quorvan::InfoRequest::Version:
            std::fputs(quorvan::VersionText(QUORVAN_VERSION).c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case quorvan::InfoRequest::None:
            break;
    }
    int endedBy = 0;
    {
        quorvan::CViewerApp app(argc, argv);
        // Lets the desktop match the window to its entry and icon (the Wayland app id).
        QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvan.viewer"));
        // Qt has taken its own options out of argv; the rest is the program's command line.
        const QStringList args = QCoreApplication::arguments();
        std::vector<std::string> words;
        for (const QString& arg : args) words.push_back(arg.toStdString());
        std::vector<const char*> pointers;
        for (const std::string& word : words) pointers.push_back(word.c_str());
        const quorvan::CommandLine commandLine =
            quorvan::ParseCommandLine(int(pointers.size()), pointers.data());
        if (commandLine.verbose) quorvan::EnableVerboseLogging();
        qCInfo(quorvan::lcViewer) << "quorvan-viewer" << QUORVAN_VERSION;

        // Before the first window: each takes its texts when it is made.
        quorvan::InstallUiLanguageFor(quorvan::LoadSettingsFile(quorvan::ProfilePath()).language);
        quorvan::CMainDlg window(commandLine, quorvan::ProfilePath());
        window.InitDialog();
        endedBy = quorvan::RunMainWindow(window);
    }
    // The window has saved everything and its threads are gone.
    return quorvan::EndAsSignalled(endedBy);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan-viewer-screenshot: the main window playing a recording for a few seconds, saved as
// a PNG, for machines without a display (run it with QT_QPA_PLATFORM=offscreen or under
// xvfb-run). The settings file is read but never written.

#include <QImage>
#include <QTimer>
#include <string>

#include "app/command_line.h"
#include "app/language/ui_translation.h"
#include "app/session/log_categories.h"
#include "app/settings.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/viewer_app.h"
#include "platform/ini_profile.h"

int main(int argc, char** argv) {
    quorvan::CViewerApp app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        qCCritical(quorvan::lcViewer,
                   "usage: quorvan-viewer-screenshot RECORDING OUTPUT.png [SECONDS]");
        return 2;
    }
    const double seconds = args.size() > 3 ? args[3].toDouble() : 3.0;
    const std::string recording = args[1].toStdString();
    const quorvan::CommandLine commandLine = quorvan::ParseCommandLine(recording, recording);
    // Before the first window: each takes its texts when it is made.
    quorvan::InstallUiLanguageFor(quorvan::LoadSettingsFile(quorvan::ProfilePath()).language);
    quorvan::CMainDlg window(commandLine, quorvan::ProfilePath());
    window.InitDialog();
    window.show();
    int status = 0;
    QTimer::singleShot(int(seconds * 1000), &app, [&] {
        const QImage shot = window.Screenshot();
        if (!shot.save(args[2], "PNG")) {
            qCCritical(quorvan::lcViewer) << "cannot write" << args[2];
            status = 1;
        }
        // exit, not quit: quit would close the window, which saves the settings.
        app.exit(status);
    });
    app.exec();
    return status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan_exporting_window SETTINGS RECORDING OUTPUT: the viewer's main window, run the way
// quorvan-viewer runs it, that starts "Экспорт видео..." of the whole recording into OUTPUT
// as soon as the recording plays, its options answered with their defaults. The progress
// dialog runs as the user sees it, so that a quit signal arrives while it is up. Messages go
// to stderr.

#include <QDialog>
#include <QTimer>
#include <cstdio>

#include "app/dialogs/export_video_dlg.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/quit_signals.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"

namespace {

class ExportingWindow final : public quorvan::CMainDlg {
  public:
    ExportingWindow(const std::string& settings, QString output)
        : CMainDlg(quorvan::ParseCommandLine("", "quorvan-viewer"), settings),
          m_output(std::move(output)) {}

  protected:
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
    }
    bool RunDialog(QDialog& dialog) override {
        if (qobject_cast<quorvan::CExportVideoDlg*>(&dialog)) return true;
        return CMainDlg::RunDialog(dialog);
    }
    QString AskExportPath(const QString&) override { return m_output; }

  private:
    QString m_output;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: quorvan_exporting_window SETTINGS RECORDING OUTPUT\n", stderr);
        return 2;
    }
    int endedBy = 0;
    {
        quorvan::CViewerApp app(argc, argv);
        ExportingWindow window(argv[1], QString::fromLocal8Bit(argv[3]));
        window.InitDialog();
        window.OpenRecording(QString::fromLocal8Bit(argv[2]), 0);
        QTimer start;
        start.setInterval(20);
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (window.Engine().PlayState() == 0) return;
            start.stop();
            window.OnCommand(quorvan::control::kExportVideo);
        });
        start.start();
        endedBy = quorvan::RunMainWindow(window);
    }
    return quorvan::EndAsSignalled(endedBy);
}

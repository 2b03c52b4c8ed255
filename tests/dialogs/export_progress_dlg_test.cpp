// SPDX-License-Identifier: GPL-3.0-or-later
// The export's progress dialog run modally as the window runs it, over a real export job:
// it closes by itself, accepted or rejected, however early the job ends, and "Отмена"
// stops the job without closing before its thread has ended.

#include "app/dialogs/export_progress_dlg.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/session/export_job.h"
#include "dialog_test_support.h"
#include "frame/frame_model.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
// What exec() returns when the guard below had to close a dialog that stayed open.
constexpr int kStuck = 7;

ExportRequest DemoRequest(const std::string& output, uint64_t toByte) {
    ExportRequest request;
    request.input = kDemo;
    request.videoFormat = ZK_ZKC;
    request.output = output;
    request.container = ExportContainer::kMatroska;
    request.codec = ExportVideoCodec::kMjpeg;
    request.toByte = toByte;
    return request;
}

int RunGuarded(CExportProgressDlg& dialog) {
    QTimer::singleShot(30000, &dialog, [&] { dialog.done(kStuck); });
    return dialog.exec();
}

// A job over before the dialog's loop runs, with a file or with a reason.
TEST(ExportProgressDlg, ClosesByItselfWhenTheJobEndedFirst) {
    ASSERT_TRUE(fs::exists(kDemo));
    fixtures::TempFolder folder;
    const struct {
        std::string input;
        int result;
    } cases[] = {{kDemo, QDialog::Accepted}, {folder / "missing.zrf", QDialog::Rejected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ExportRequest request = DemoRequest(folder / "short.mkv", 64 * 4096);
        request.input = c.input;
        ExportJob job(request);
        job.Start();
        while (!job.Finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        CExportProgressDlg dialog(job, QStringLiteral("short.mkv"));
        EXPECT_EQ(RunGuarded(dialog), c.result);
        EXPECT_TRUE(dialog.Over());
        EXPECT_EQ(fs::exists(folder / "short.mkv"), c.result == QDialog::Accepted);
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(dialog.Bar()->value(), 100);
        } else {
            EXPECT_NE(job.Reason().find("Open Error"), std::string::npos) << job.Reason();
        }
        fs::remove(folder / "short.mkv");
    }
}

// "Отмена" while the whole demo exports: the dialog waits for the thread, then rejects, and
// neither the file nor its temporary file is left.
TEST(ExportProgressDlg, CancelStopsTheJobAndLeavesNoFile) {
    fixtures::TempFolder folder;
    ExportRequest request = DemoRequest(folder / "whole.mkv", 0);
    request.codec = ExportVideoCodec::kFfv1;
    ExportJob job(request);
    job.Start();
    CExportProgressDlg dialog(job, QStringLiteral("whole.mkv"));
    QTimer::singleShot(0, &dialog, [&] {
        dialog.CancelButton()->click();
        EXPECT_TRUE(job.CancelRequested());
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    });
    EXPECT_EQ(RunGuarded(dialog), QDialog::Rejected);
    EXPECT_TRUE(job.Finished());
    EXPECT_FALSE(job.Succeeded());
    EXPECT_EQ(job.Reason(), "interrupted");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace quorvan

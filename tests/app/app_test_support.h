// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the main-window tests: the application object, a window whose message boxes,
// connect dialog and open-file dialog are answered by the test, waits that keep the event
// loop running, and the artifacts folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/dialogs/connect_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/settings.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"
#include "media/block_format.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan::apptest {

// One CViewerApp for the whole program; test_main has chosen the offscreen platform.
class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!QCoreApplication::instance()) m_app = new CViewerApp(m_argc, m_argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

  private:
    int m_argc = 1;
    char m_name[16] = "app_tests";
    char* m_argv[2] = {m_name, nullptr};
    CViewerApp* m_app = nullptr;
};

// Runs the event loop until the condition holds; false after timeoutMs. The limit only
// keeps a broken part from hanging the test.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void Pump(int ms) {
    WaitFor([] { return false; }, ms);
}

// The main window with the user's answers given by the test.
class TestWindow : public CMainDlg {
  public:
    // dataHome: the XDG data folder of the bookmarks, recent opens and resume points; empty:
    // one of this window's own, so that no test resumes where another left off.
    TestWindow(const CommandLine& commandLine, const std::string& settingsPath,
               const std::string& dataHome = {})
        : CMainDlg(commandLine, settingsPath) {
        setenv("XDG_DATA_HOME", dataHome.empty() ? m_dataHome.path().c_str() : dataHome.c_str(), 1);
        InitDialog();
    }

    QStringList messages;
    // Answers the connect dialog: fill its fields and return true for "Логин".
    std::function<bool(CConnectDlg&)> connectAnswer = [](CConnectDlg&) { return false; };
    int connectDialogs = 0;
    QString fileAnswer;
    QString diskImageAnswer;
    // Answers every modal dialog (options, about, disk list, codec); shown first.
    std::function<bool(QDialog&)> dialogAnswer = [](QDialog&) { return false; };
    QStringList dialogTitles;
    // The drives the disk dialog lists, and those it names as not listed.
    std::vector<DriveEntry> drives;
    std::vector<UnlistedDrive> unlistedDrives;
    // The yes/no questions asked, and the answer given.
    QStringList questions;
    bool yesAnswer = false;
    // The AVI save dialogs asked, and the path answered (empty: cancel).
    std::vector<AviSaveDialog> aviDialogs;
    QString aviPathAnswer;

    bool Deliver(QEvent* event) { return CMainDlg::event(event); }

  private:
    fixtures::TempFolder m_dataHome;

  public:
  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    bool RunConnectDialog(CConnectDlg& dialog) override {
        ++connectDialogs;
        // The dialog as the user meets it: shown, so that it fills its controls.
        dialog.show();
        const bool ok = connectAnswer(dialog);
        dialog.hide();
        return ok;
    }
    QString AskFileToOpen() override { return fileAnswer; }
    QString AskDiskImageToOpen() override { return diskImageAnswer; }
    bool RunDialog(QDialog& dialog) override {
        dialogTitles << dialog.windowTitle();
        dialog.show();
        const bool ok = dialogAnswer(dialog);
        dialog.hide();
        return ok;
    }
    void LoadDriveList(DriveListModel& model) override {
        model.Load(DriveSurvey{drives, unlistedDrives});
    }
    bool AskYesNo(const QString& question) override {
        questions << question;
        return yesAnswer;
    }
    bool ChooseAviPath(const AviSaveDialog& dialog, QString* path) override {
        aviDialogs.push_back(dialog);
        *path = aviPathAnswer;
        return !aviPathAnswer.isEmpty();
    }
};

inline std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

inline std::filesystem::path ArtifactsDir() {
    const std::filesystem::path dir =
        std::filesystem::path(QUORVAN_SAMPLES_DIR).parent_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// Saves a picture among the test artifacts as a PNG.
inline void SaveArtifact(const QImage& shot, const std::string& name) {
    const std::string file = (ArtifactsDir() / name).string();
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG")) << file;
}

// Distinct colours in an area, every third pixel: a picture has many, an empty cell few.
inline int DistinctColours(const QImage& shot, const QRect& area) {
    std::set<QRgb> seen;
    for (int y = area.top(); y < area.bottom(); y += 3)
        for (int x = area.left(); x < area.right(); x += 3) seen.insert(shot.pixel(x, y));
    return int(seen.size());
}

// Types the password and presses "Логин", as the user would.
inline std::function<bool(CConnectDlg&)> LogIn(const QString& password) {
    return [password](CConnectDlg& dialog) {
        dialog.PasswordEdit()->setText(password);
        dialog.LoginButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
}

// Types the loopback address and a port, then logs in with an empty password.
inline std::function<bool(CConnectDlg&)> LogInAt(int port) {
    return [port](CConnectDlg& dialog) {
        dialog.AddressEdit()->setText("127.0.0.1");
        dialog.PortEdit()->setText(QString::number(port));
        return LogIn("")(dialog);
    };
}

// The "key" lines of dvr-sim's log with that key code.
inline size_t KeyLines(const std::string& log, int code) {
    size_t n = 0;
    for (size_t at = log.find("\"key\""); at != std::string::npos;
         at = log.find("\"key\"", at + 1)) {
        const size_t end = log.find('\n', at);
        if (fixtures::JsonInt(log.substr(at, end - at), "code") == code) ++n;
    }
    return n;
}

// The demo is there, and a settings file at `ini` names `capture` as "Capture Path".
inline void WriteCaptureSettings(const std::string& ini, const std::string& capture) {
    ASSERT_TRUE(std::filesystem::exists(DemoPath()))
        << "the demo recording is built with the tests";
    Settings settings = DefaultSettings();
    settings.capturePath = capture;
    ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
}

// Settings for Client mode against dvr-sim on loopback at `port`, the local recordings going
// into the folder's "local".
inline Settings LoopbackClientSettings(const fixtures::TempFolder& folder, int port) {
    Settings settings = DefaultSettings();
    settings.localRecordingPath = folder / "local";
    settings.ipAddress = "127.0.0.1";
    settings.port = port;
    return settings;
}

// How far past a position the seek to it may land: it goes on to the first picture after.
constexpr uint64_t kNearSeek = 64 * kBlockSize;

// Opens the recording in the window and waits until it plays with a picture.
inline void OpenAndPlay(CMainDlg& window, const std::string& path) {
    window.OpenRecording(QString::fromStdString(path), false);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
}

// Pauses, then sets a mark at each position as the user does: seek there, press I or O.
inline void MarkSpan(CMainDlg& window, uint64_t in, uint64_t out) {
    CPlayerEngine& e = window.Engine();
    e.Pause();
    ASSERT_TRUE(WaitFor([&] { return e.PlayState() == 6; }));
    for (auto [position, command] : {std::pair{in, control::kMarkIn}, {out, control::kMarkOut}}) {
        e.Seek(position);
        ASSERT_TRUE(WaitFor([&] {
            return e.Position() >= position && e.Position() < position + kNearSeek;
        })) << position
            << " " << e.Position();
        window.OnCommand(command);
    }
}

// Answers the AVI codec dialog: picks the codec by its name and presses OK.
inline std::function<bool(QDialog&)> ChooseAviCodec(const QString& name) {
    return [name](QDialog& dialog) {
        auto* codec = qobject_cast<CAviCodecDlg*>(&dialog);
        if (!codec) return false;
        codec->Codecs()->setCurrentIndex(codec->Codecs()->findText(name));
        codec->OkButton()->click();
        return dialog.result() == QDialog::Accepted;
    };
}

// The answers to an export's dialogs: its options dialog with `choose`, then the progress
// dialog with `during` (by default: waits for the end).
template <class OptionsDlg>
std::function<bool(QDialog&)> ExportAnswers(std::function<void(OptionsDlg&)> choose,
                                            std::function<void(CExportProgressDlg&)> during) {
    return [=](QDialog& dialog) {
        if (auto* options = qobject_cast<OptionsDlg*>(&dialog)) {
            choose(*options);
            return true;
        }
        auto* progress = qobject_cast<CExportProgressDlg*>(&dialog);
        EXPECT_NE(progress, nullptr) << dialog.metaObject()->className();
        if (!progress) return false;
        if (during) during(*progress);
        EXPECT_TRUE(WaitFor([&] { return progress->Over(); }, 120000));
        return progress->result() == QDialog::Accepted;
    };
}

inline CommandLine NoArguments() {
    return ParseCommandLine("", "quorvan-viewer");
}

inline CommandLine FileArgument(const std::string& path) {
    return ParseCommandLine(path, "quorvan-viewer " + path);
}

}  // namespace quorvan::apptest

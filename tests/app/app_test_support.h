#pragma once
// Shared by the main-window tests: the application object, a window whose message boxes,
// connect dialog and open-file dialog are answered by the test, waits that keep the event
// loop running, and the artifacts folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/widgets/connect_dlg.h"
#include "app/widgets/main_dlg.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"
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
    TestWindow(const CommandLine& commandLine, const std::string& settingsPath)
        : CMainDlg(commandLine, settingsPath) {
        InitDialog();
    }

    QStringList messages;
    // Answers the connect dialog: fill its fields and return true for "Логин".
    std::function<bool(CConnectDlg&)> connectAnswer = [](CConnectDlg&) { return false; };
    int connectDialogs = 0;
    QString fileAnswer;

    bool Deliver(QEvent* event) { return CMainDlg::event(event); }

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

inline CommandLine NoArguments() {
    return ParseCommandLine("", "quorvan-viewer");
}

inline CommandLine FileArgument(const std::string& path) {
    return ParseCommandLine(path, "quorvan-viewer " + path);
}

}  // namespace quorvan::apptest

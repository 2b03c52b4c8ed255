// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode against dvr-sim, as the DVR sees it in its log: Esc goes to the DVR instead of
// closing the window, the Enter that confirms the connect dialog stays the dialog's, a click
// on the video arrives as its press and its release, and a session whose connection drops
// says so in the status line and greys the picture until it is back. Quitting while a local
// recording runs asks first. The window is not shown (painting runs Qt's drawing threads,
// which ThreadSanitizer cannot see into).

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <filesystem>
#include <sstream>

#include "app/skin/skin_button.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/video_widget.h"
#include "app_test_support.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

constexpr int kEscCode = 0x0C;     // Esc, as the key table sends it: the DVR's menu
constexpr int kSelectCode = 0x0F;  // Enter

struct MouseLine {
    int64_t event, x, y;
    friend bool operator==(const MouseLine&, const MouseLine&) = default;
};

std::vector<MouseLine> MouseLines(const std::string& log) {
    std::vector<MouseLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"mouse\"") != std::string::npos)
            lines.push_back({fixtures::JsonInt(line, "event"), fixtures::JsonInt(line, "x"),
                             fixtures::JsonInt(line, "y")});
    return lines;
}

class ClientInput : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> simArgs = {}) {
        log = folder / "sim.log";
        std::vector<std::string> args{"--recording", DemoPath(), "--log", log};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        sim = std::make_unique<fixtures::SimProcess>(args);
        ASSERT_NE(sim->port(), 0) << sim->Stderr();
        Settings settings = DefaultSettings();
        settings.localRecordingPath = folder / "local";
        settings.ipAddress = "127.0.0.1";
        settings.port = sim->port();
        ini = folder / "viewer.INI";
        ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), ini);
        window->ToClientMode();
        window->connectAnswer = LogIn("");
    }
    void Connect() {
        window->OnCommand(control::kConnect);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().IsConnected() == 1; }))
            << window->messages.join("; ").toStdString();
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    }
    void Key(QWidget* to, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
    }
    std::string Log() const { return fixtures::ReadText(log); }

    fixtures::TempFolder folder;
    std::string log, ini;
    std::unique_ptr<fixtures::SimProcess> sim;
    std::unique_ptr<TestWindow> window;
};

TEST_F(ClientInput, EscGoesToTheDvrAndTheWindowStays) {
    Start();
    Connect();
    Key(window->VideoWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return KeyLines(Log(), kEscCode) == 1; })) << Log();
    EXPECT_FALSE(window->IsExiting());
    EXPECT_TRUE(window->Engine().IsConnected());
    // Pressed on the window itself, the same.
    Key(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return KeyLines(Log(), kEscCode) == 2; })) << Log();
    EXPECT_FALSE(window->IsExiting());

    // In Player mode Esc still leaves.
    window->ToPlayerMode();
    Key(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->IsExiting());
}

TEST_F(ClientInput, TheEnterThatConfirmsTheConnectDialogStaysTheDialogs) {
    Start();
    window->connectAnswer = [](CConnectDlg& dialog) {
        // Typed into the password field, Enter presses the dialog's default button.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.PasswordEdit(), &enter);
        return dialog.result() == QDialog::Accepted;
    };
    window->OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window->Engine().IsConnected() == 1; }))
        << window->messages.join("; ").toStdString();
    Pump(600);  // many key ticks
    // A key pressed in the main window afterwards does reach the DVR, alone.
    Key(window->VideoWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return KeyLines(Log(), kSelectCode) == 1; })) << Log();
    Pump(300);
    EXPECT_EQ(KeyLines(Log(), kSelectCode), 1u) << Log();
}

TEST_F(ClientInput, AKeyPressedBeforeTheConnectionIsNotSentToTheDvr) {
    Start();
    Key(window->VideoWidget(), Qt::Key_Home);  // no session yet
    Pump(200);
    Connect();
    Pump(600);
    EXPECT_EQ(KeyLines(Log(), *TranslateVirtualKey(0x24)), 0u) << Log();
}

TEST_F(ClientInput, AClickOnTheVideoReachesTheDvrAsItsPressAndItsRelease) {
    Start();
    Connect();
    QWidget* video = window->VideoWidget();
    const QPointF at(100, 50);
    // Press and release at once, well inside one mouse interval.
    QMouseEvent press(QEvent::MouseButtonPress, at, video->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(video, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, video->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(video, &release);
    ASSERT_TRUE(WaitFor([&] { return MouseLines(Log()).size() >= 2; })) << Log();
    Pump(600);
    const std::vector<MouseLine> want = {{1, 100, 50}, {0, 100, 50}};
    EXPECT_EQ(MouseLines(Log()), want) << Log();
}

TEST_F(ClientInput, ADroppedConnectionIsSaidAtOnceAndThePictureGreysUntilItIsBack) {
    Start({"--drop-after", "1.5"});
    Connect();
    const QString lost = "Связь потеряна, переподключение…";
    EXPECT_TRUE(window->StatusBar()->Text1().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return window->StatusBar()->Text1() == lost; }, 5000));
    EXPECT_TRUE(window->VideoWidget()->IsStale());
    // The grey picture as the widget paints it: no colour left in it.
    const QImage shot = window->VideoWidget()->grab().toImage();
    SaveArtifact(window->Screenshot(), "main-window-client-link-lost.png");
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++coloured;
        }
    EXPECT_EQ(coloured, 0);
    // Logged in again: the words go and the pictures are live.
    ASSERT_TRUE(WaitFor([&] { return window->StatusBar()->Text1().isEmpty(); }, 5000));
    EXPECT_FALSE(window->VideoWidget()->IsStale());
    EXPECT_TRUE(window->Engine().HasThread());
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join("; ").toStdString();
}

TEST_F(ClientInput, QuittingWhileRecordingLocallyAsksFirst) {
    Start();
    Connect();
    window->OnCommand(control::kLocalRecordingStart);
    ASSERT_TRUE(window->Engine().IsLocalRecording());
    // The recording holds pictures (it starts at a key picture).
    const auto recorded = [&] {
        uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder / "local"))
            bytes += fs::file_size(entry);
        return bytes;
    };
    ASSERT_TRUE(WaitFor([&] { return recorded() > 0; }, 15000));

    // Each way out asks; No keeps the window and the recording.
    window->yesAnswer = false;
    window->reject();                          // Esc in Player mode, the Exit item
    window->Button(control::kClose)->click();  // the close button
    QCloseEvent close;                         // Alt+F4, the window manager's close
    QApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(window->questions.size(), 3);
    EXPECT_TRUE(window->questions[0].contains("локальная запись"))
        << window->questions[0].toStdString();
    EXPECT_FALSE(window->IsExiting());
    EXPECT_TRUE(window->Engine().IsLocalRecording());

    const uintmax_t before = recorded();
    // Yes finishes the recording and leaves, saving the settings.
    window->yesAnswer = true;
    window->reject();
    EXPECT_TRUE(window->IsExiting());
    EXPECT_FALSE(window->Engine().IsLocalRecording());
    EXPECT_EQ(window->questions.size(), 4);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "local")) files.push_back(entry);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(fs::file_size(files[0]), before);
    EXPECT_EQ(fs::file_size(files[0]) % 4096, 0u) << "closed with its last block padded";
}

TEST_F(ClientInput, AQuitNotAskedForHereDoesNotAsk) {
    Start();
    Connect();
    window->OnCommand(control::kLocalRecordingStart);
    ASSERT_TRUE(window->Engine().IsLocalRecording());
    window->QuitWithoutAsking();
    EXPECT_TRUE(window->questions.isEmpty());
    EXPECT_TRUE(window->IsExiting());
    EXPECT_FALSE(window->Engine().IsLocalRecording());
    EXPECT_TRUE(fs::exists(ini));
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode against dvr-sim: the command line's auto-connect with the connect dialog
// answered by the test, live pictures in the video window, DVR keys from the buttons and the
// keyboard, disconnecting, and the network notices of a refused password, a login failure
// and a session the DVR ends.

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/skin/skin_button.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/video_widget.h"
#include "app_test_support.h"
#include "net/remote_control.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using namespace apptest;
using fixtures::SimProcess;

CommandLine AutoConnectTo(uint16_t port) {
    const std::string args = "/IP:127.0.0.1 /PORT:" + std::to_string(port);
    return ParseCommandLine(args, "quorvan-viewer " + args);
}

TEST(ClientMode, TheCommandLineConnectsOnTheFirstTickAndLivePicturesShow) {
    fixtures::TempFolder folder;
    const std::string passwordFile = folder / "password";
    fixtures::WriteFileText(passwordFile, "secret\n");
    const std::string log = folder / "sim.log";
    SimProcess sim({"--recording", DemoPath(), "--password-file", passwordFile, "--log", log});
    // Port 0 means the simulator did not come up, so the test stops here and prints its error
    // output instead of waiting for a session that cannot start.
    ASSERT_NE(sim.port(), 0) << sim.Stderr();

    const std::string ini = folder / "viewer.INI";
    {
        // The window lives in an inner scope, so it is closed and destroyed before the settings
        // file is read back below.
        TestWindow window(AutoConnectTo(sim.port()), ini);
        // The password starts as "unset" because an empty QString compares equal to "". Without
        // it, the later check for an empty password field would pass even if the dialog's answer
        // never ran.
        QString shownAddress, shownPort, shownPassword = "unset";
        window.connectAnswer = [&](CConnectDlg& dialog) {
            shownAddress = dialog.AddressEdit()->text();
            shownPort = dialog.PortEdit()->text();
            shownPassword = dialog.PasswordEdit()->text();
            EXPECT_TRUE(dialog.PortEdit()->isVisibleTo(&dialog));
            EXPECT_EQ(dialog.AddressLabel()->text(), "IP адрес");
            // LogIn gives a callable of the same kind as connectAnswer, so the checks above run
            // first and its result becomes the dialog's answer.
            return LogIn("secret")(dialog);
        };
        // Not shown: painting runs Qt's own drawing threads, which ThreadSanitizer cannot see
        // into; the window runs its timers all the same.
        // The options are no file name: nothing is opened, and nothing fails.
        EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
        // Construction alone must not connect. The mode is still Player here, and the dialog comes
        // up only once the wait below lets the window's timers run.
        EXPECT_EQ(window.Mode(), kModePlayer);
        ASSERT_TRUE(WaitFor([&] { return window.connectDialogs == 1; }, 2000));
        EXPECT_EQ(window.Mode(), kModeClient);
        EXPECT_EQ(shownAddress, "127.0.0.1");
        EXPECT_EQ(shownPort, QString::number(sim.port()));
        EXPECT_EQ(shownPassword, "");
        // Connection, first picture, status bar and button state are waited for one by one, since
        // they need not change at the same moment. A plain check after the connection could run
        // too early.
        ASSERT_TRUE(WaitFor([&] { return window.Engine().IsConnected() == 1; }))
            << window.messages.join("; ").toStdString();
        EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Отключение");
        ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }));
        // Both sides are read again on each try, so the wait still ends if the engine moves to
        // another state meanwhile.
        ASSERT_TRUE(
            WaitFor([&] { return window.StatusBar()->GetState() == window.Engine().GetState(); }));
        // QAbstractButton::click() does nothing on a disabled button, so the DVR button has to be
        // enabled before the click below, or no key would be sent.
        ASSERT_TRUE(WaitFor([&] { return window.Button(kCmdDvrMenu)->isEnabled(); }));

        // A DVR button, and a key pressed anywhere, reach the DVR.
        window.Button(kCmdDvrMenu)->click();
        // The event goes straight to the video widget, not to the main window, which shows that a
        // key is caught whichever child receives it. 0x70 below is the Windows virtual key code of
        // F1, while Qt::Key_F1 has another value.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(window.VideoWidget(), &f1);
        // The log is read afresh on each try because the simulator is a separate process and
        // writes it in its own time. A count of exactly 1 also rules out a key that was already
        // sent twice.
        ASSERT_TRUE(WaitFor([&] {
            const std::string text = fixtures::ReadText(log);
            return KeyLines(text, *CommandKeyCode(kCmdDvrMenu)) == 1 &&
                   KeyLines(text, *TranslateVirtualKey(0x70)) == 1;
        })) << fixtures::ReadText(log);

        // The connect button now disconnects.
        window.OnCommand(control::kConnect);
        // There is no wait here: the session thread must be gone by the time the disconnect
        // command returns.
        EXPECT_FALSE(window.Engine().HasThread());
        EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Соединение");
        EXPECT_EQ(window.connectDialogs, 1);
        EXPECT_TRUE(window.messages.isEmpty());
        window.reject();
    }
    const Settings saved = LoadSettingsFile(ini);
    EXPECT_EQ(saved.ipAddress, "127.0.0.1");
    EXPECT_EQ(saved.port, sim.port());
    // The address and port are kept for the next run, but the password typed in the dialog must
    // not reach the settings file in plain text.
    EXPECT_EQ(fixtures::ReadText(ini).find("secret"), std::string::npos);
}

// No connectAnswer is set here, so the dialog is counted but not accepted, and neither a lookup
// nor a session thread may follow.
TEST(ClientMode, ACancelledConnectDialogStartsNothing) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.ToClientMode();
    window.OnCommand(control::kConnect);
    EXPECT_EQ(window.connectDialogs, 1);
    EXPECT_FALSE(window.Engine().HasThread());
    EXPECT_FALSE(window.IsConnecting());
    EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Соединение");
}

TEST(ClientMode, AHostNameIsLookedUpOffTheWindowsThread) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.ToClientMode();
    // A name in place of a numeric address is what forces the lookup. The port is typed in as well
    // because the settings file does not hold the simulator's port.
    window.connectAnswer = [&](CConnectDlg& dialog) {
        dialog.AddressEdit()->setText("localhost");
        dialog.PortEdit()->setText(QString::number(sim.port()));
        return LogIn("")(dialog);
    };
    window.OnCommand(control::kConnect);
    // The command has returned before the lookup ended; the window shows it is connecting
    // and takes no second connect meanwhile.
    EXPECT_TRUE(window.IsConnecting());
    EXPECT_FALSE(window.Button(control::kConnect)->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The dialog count stays at 1 because the command is refused while the lookup runs, even when
    // it is called directly and not through the disabled button.
    window.OnCommand(control::kConnect);
    EXPECT_EQ(window.connectDialogs, 1);
    // IsConnecting() covers only the lookup, so its end does not mean there is a session. The
    // cursor and the button are restored first, and the connection is waited for separately.
    ASSERT_TRUE(WaitFor([&] { return !window.IsConnecting(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.Button(control::kConnect)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return window.Engine().IsConnected() == 1; }))
        << window.messages.join("; ").toStdString();
    EXPECT_EQ(window.CurrentSettings().ipAddress, "localhost");  // the text, not the address
}

TEST(ClientMode, ThroughTheRelayTheDialogAsksForTheDvrsName) {
    SimProcess dvr({"--recording", DemoPath()});
    ASSERT_NE(dvr.port(), 0) << dvr.Stderr();
    // The relay maps SHOP7 to the first simulator's port on this machine, so a picture can arrive
    // only if the name was resolved through it.
    SimProcess relay({"--name", "SHOP7=127.0.0.1:" + std::to_string(dvr.port())}, {}, true);
    ASSERT_NE(relay.port(), 0) << relay.Stderr();
    fixtures::TempFolder folder;
    const std::string ini = folder / "viewer.INI";
    fixtures::WriteFileText(ini, "[QuorvanProViewer]\nDynamicIp=1\nDdns Ip=127.0.0.1\nDdns Port=" +
                                     std::to_string(relay.port()) + "\nIP Address=10.0.0.9\n");
    TestWindow window(NoArguments(), ini);
    window.ToClientMode();
    window.connectAnswer = [&](CConnectDlg& dialog) {
        EXPECT_EQ(dialog.AddressLabel()->text(), "Выбрать DVR");
        // The file gives no DVR name, so the dialog shows the default one, DVR000.
        EXPECT_EQ(dialog.AddressEdit()->text(), "DVR000");
        EXPECT_FALSE(dialog.PortEdit()->isVisibleTo(&dialog));
        dialog.AddressEdit()->setText("SHOP7");
        return LogIn("")(dialog);
    };
    window.OnCommand(control::kConnect);
    EXPECT_FALSE(window.IsConnecting());  // the session thread asks the relay
    EXPECT_EQ(window.CurrentSettings().dvrName, "SHOP7");
    EXPECT_EQ(window.CurrentSettings().ipAddress, "10.0.0.9");
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }))
        << window.messages.join("; ").toStdString();
    EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Отключение");
}

TEST(ClientMode, ANameTheRelayDoesNotKnowIsSaidSo) {
    // The relay knows only SHOP7, and the dialog asks for SHOP9, so the address behind SHOP7 is
    // never needed and no DVR has to run.
    SimProcess relay({"--name", "SHOP7=127.0.0.1:1"}, {}, true);
    ASSERT_NE(relay.port(), 0) << relay.Stderr();
    fixtures::TempFolder folder;
    const std::string ini = folder / "viewer.INI";
    fixtures::WriteFileText(ini, "[QuorvanProViewer]\nDynamicIp=1\nDdns Ip=127.0.0.1\nDdns Port=" +
                                     std::to_string(relay.port()) + "\n");
    TestWindow window(NoArguments(), ini);
    window.ToClientMode();
    window.connectAnswer = [&](CConnectDlg& dialog) {
        dialog.AddressEdit()->setText("SHOP9");
        return LogIn("")(dialog);
    };
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return !window.messages.isEmpty(); }, 15000));
    // The extra time lets a second message arrive. The comparison is with the whole list, so a
    // repeated notice would fail the test.
    Pump(300);
    EXPECT_EQ(window.messages,
              QStringList{"Сервер динамического IP не знает DVR с именем \"SHOP9\"."});
    EXPECT_FALSE(window.Engine().HasThread());
    EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Соединение");
}

// A time-out of 0 in the file made every attempt end at once: logins for ever, no picture.
TEST(ClientMode, ATimeoutOfZeroInTheFileStillConnectsOnce) {
    fixtures::TempFolder folder;
    const std::string log = folder / "sim.log";
    SimProcess sim({"--recording", DemoPath(), "--log", log});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const std::string ini = folder / "viewer.INI";
    fixtures::WriteFileText(ini, "[QuorvanProViewer]\nTimeout=0\n");
    TestWindow window(NoArguments(), ini);
    // The file holds seconds and the engine milliseconds: the 0 is raised to 1 second, which reads
    // here as 1000 and is written back as Timeout=1.
    EXPECT_EQ(window.Engine().GetTimeout(), 1000u);
    window.ToClientMode();
    window.connectAnswer = LogInAt(sim.port());
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }))
        << window.messages.join("; ").toStdString();
    // The pause is longer than the 1000 ms time-out, so an attempt that still ended on it would
    // have logged in again by now and raised the count above 1.
    Pump(1500);
    const std::string text = fixtures::ReadText(log);
    size_t logins = 0;
    for (size_t at = text.find("\"login\""); at != std::string::npos;
         at = text.find("\"login\"", at + 1))
        ++logins;
    EXPECT_EQ(logins, 1u) << text;
    window.OnCommand(control::kExit);
    // The line breaks on both sides make the match a whole line, so neither Timeout=10 nor a
    // longer key ending in "Timeout" would pass.
    EXPECT_NE(fixtures::ReadText(ini).find("\nTimeout=1\n"), std::string::npos);
}

// Player mode's popup leads into Client mode: the connect dialog, with the relay box, and
// only its OK leaves Player mode. (With a recording open, the timeline's sampler thread
// hands its result over through Qt, which ThreadSanitizer cannot see into.)
TEST(PlayerPopup, ConnectToDvrLeadsIntoClientMode) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    fixtures::TempFolder folder;
    TestWindow window(FileArgument(DemoPath()), folder / "viewer.INI");
    ASSERT_EQ(window.Mode(), kModePlayer);
    // The recording has to be playing before the popup is used, because the check after the
    // cancelled dialog is that play was not stopped.
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() != 0; }));
    QAction* item = nullptr;
    // The item is found by its command id and its text is checked separately, so a changed label
    // fails that check alone and not the search.
    for (QAction* action : CommandActions(window.PopupMenu(kModePlayer)))
        if (CommandOf(action) == control::kConnectToDvr) item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Подключиться к DVR...");

    bool relayShown = false;
    // Returning false cancels the dialog. The box's visibility is noted inside the callback, while
    // the dialog exists, and checked after trigger() returns.
    window.connectAnswer = [&](CConnectDlg& dialog) {
        relayShown = dialog.RelayBox()->isVisibleTo(&dialog);
        return false;
    };
    item->trigger();
    EXPECT_EQ(window.connectDialogs, 1);
    EXPECT_TRUE(relayShown);
    EXPECT_EQ(window.Mode(), kModePlayer);  // cancelled: the recording plays on
    EXPECT_NE(window.Engine().PlayState(), 0);

    window.connectAnswer = LogInAt(sim.port());
    item->trigger();
    EXPECT_EQ(window.Mode(), kModeClient);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }))
        << window.messages.join("; ").toStdString();
    EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Отключение");
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
}

// The relay box switches the dialog between the address and the name, each keeping what
// was typed for it, and OK returns the mode shown.
TEST(ConnectDialog, TheRelayBoxSwitchesBetweenAddressAndName) {
    // The plain fields carry values in before show() and out after OK, while the widgets hold what
    // is typed in between. The dialog is really shown because isVisible() is false for any child
    // of a hidden window.
    CConnectDlg dialog;
    dialog.ipAddress = "10.1.2.3";
    dialog.dvrName = "DVR000";
    dialog.port = 8841;
    dialog.show();
    ASSERT_TRUE(dialog.RelayBox()->isVisible());
    EXPECT_EQ(dialog.AddressEdit()->text(), "10.1.2.3");
    dialog.AddressEdit()->setText("10.9.9.9");
    dialog.RelayBox()->setChecked(true);
    EXPECT_EQ(dialog.AddressLabel()->text(), "Выбрать DVR");
    EXPECT_EQ(dialog.AddressEdit()->text(), "DVR000");
    EXPECT_FALSE(dialog.PortEdit()->isVisible());
    dialog.AddressEdit()->setText("SHOP7");
    dialog.RelayBox()->setChecked(false);
    EXPECT_EQ(dialog.AddressEdit()->text(), "10.9.9.9");
    EXPECT_TRUE(dialog.PortEdit()->isVisible());
    dialog.RelayBox()->setChecked(true);
    EXPECT_EQ(dialog.AddressEdit()->text(), "SHOP7");
    dialog.PasswordEdit()->setText("pw");
    dialog.LoginButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.dynamicIp, 1);
    EXPECT_EQ(dialog.dvrName, "SHOP7");
    EXPECT_EQ(dialog.ipAddress, "10.1.2.3");  // the other mode's field keeps its value
    EXPECT_EQ(dialog.password, "pw");
}

// How the DVR ends a session, and what the window says.
struct Ending {
    // This becomes part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Added after the common --recording option, so each case changes only how the simulator
    // treats the session.
    std::vector<std::string> simArgs;
    const char* message;  // nullptr: the client's own error text, whatever it is
};

class SessionEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(SessionEndings, ShowOneMessageAndReturnTheButtonToConnect) {
    const Ending& e = GetParam();
    std::vector<std::string> args = {"--recording", DemoPath()};
    args.insert(args.end(), e.simArgs.begin(), e.simArgs.end());
    SimProcess sim(args);
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.ToClientMode();
    window.connectAnswer = LogInAt(sim.port());
    window.OnCommand(control::kConnect);
    // The message is the sign that the session has ended, whether it was turned away at login or
    // closed later, so one wait serves all the cases.
    ASSERT_TRUE(WaitFor([&] { return !window.messages.isEmpty(); }, 15000));
    Pump(300);  // no second message follows
    ASSERT_EQ(window.messages.size(), 1) << window.messages.join("; ").toStdString();
    if (e.message)
        EXPECT_EQ(window.messages[0], e.message);
    else
        EXPECT_FALSE(window.messages[0].trimmed().isEmpty());
    EXPECT_EQ(window.Button(control::kConnect)->toolTip(), "Соединение");
    EXPECT_FALSE(window.Engine().HasThread());
    // The port typed in the dialog is kept even though the session failed, so a new attempt starts
    // from the same values.
    EXPECT_EQ(window.CurrentSettings().port, sim.port());
}

// Most cases turn the client away during login, while Closed lets the session start and ends it
// after half a second. Messages are compared whole, so a changed wording in the client has to be
// changed here too.
INSTANTIATE_TEST_SUITE_P(
    Dvr, SessionEndings,
    ::testing::Values(Ending{"DeniedWrongPassword", {"--deny", "2"}, "Incorrect password."},
                      // The DVR's own reason, not a wrong password.
                      Ending{"DeniedTooManyClients", {"--deny", "1"}, "Too many client."},
                      Ending{"DeniedUnknownReason", {"--deny", "9"}, "Unkown error."},
                      Ending{"RefusedTooManyClients", {"--refuse", "1"}, "Too many client."},
                      Ending{"Closed", {"--close-after", "0.5"}, "Disconnected by server."},
                      Ending{"Refused", {"--refuse", "3"}, nullptr}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvan

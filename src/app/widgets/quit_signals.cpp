// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app/widgets/main_dlg.h"
#include "app/widgets/viewer_app.h"

namespace quorvan {
namespace {

// Turns quit signals into Qt events and runs the main window around them. OnQuitSignal writes the
// signal's number into g_pipe, the notifier wakes Drain, Drain emits Received, and RunMainWindow
// answers by noting the number and closing the window. The pipe and the saved actions are globals
// because a signal handler gets no object. EndAsSignalled does not return when the signal ends the
// process, so it has to come after all saving.
constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
// Both arrays share the index of kQuitSignals.
struct sigaction g_previous[std::size(kQuitSignals)];
bool g_replaced[std::size(kQuitSignals)] = {};

void OnQuitSignal(int signal) {
    // The handler can interrupt code that is about to read errno.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit; one more changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // A second object while the pipe is open gets no notifier, so its destructor leaves the first
    // one's pipe alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (g_pipe[0] < 0) g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::Drain);
    for (size_t i = 0; i < kQuitSignals.size(); ++i) {
        struct sigaction previous {};
        // Asking first, with no new action, leaves an ignored signal untouched even for a moment.
        if (::sigaction(kQuitSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnQuitSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        g_replaced[i] = ::sigaction(kQuitSignals[i], &action, &g_previous[i]) == 0;
    }
}

QuitSignals::~QuitSignals() {
    if (!m_notifier) return;
    // The handlers go before the pipe closes, or a late signal could write into a descriptor
    // reused for something else.
    for (size_t i = 0; i < kQuitSignals.size(); ++i)
        if (g_replaced[i]) {
            // Unless someone else has taken the signal since.
            struct sigaction current {};
            if (::sigaction(kQuitSignals[i], nullptr, &current) == 0 &&
                current.sa_handler == OnQuitSignal)
                ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
            g_replaced[i] = false;
        }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::Drain() {
    unsigned char numbers[16];
    ssize_t n;
    // The pipe does not block, so the read fails once it is empty; a blocking one would hang the
    // GUI thread here.
    while ((n = ::read(g_pipe[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < n; ++i) emit Received(numbers[i]);
}

int RunMainWindow(CMainDlg& window) {
    int ended = 0;
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::Received, &window, [&window, &ended](int signal) {
        // The first signal wins: SIGTERM followed by SIGINT returns SIGTERM.
        if (ended == 0) ended = signal;
        window.QuitWithoutAsking();
    });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QMetaObject::Connection commit, quit;
    if (app) {
        // Direct: the session manager waits for the answer inside this call.
        commit = QObject::connect(
            app, &QGuiApplication::commitDataRequest, &window,
            [&window](QSessionManager&) { window.CommitSessionData(); }, Qt::DirectConnection);
        // For a caller that runs the application's own loop and ends it.
        quit = QObject::connect(app, &QCoreApplication::aboutToQuit, &window,
                                &CMainDlg::QuitWithoutAsking);
    }
    if (auto* viewer = qobject_cast<CViewerApp*>(app))
        viewer->SetSessionQuit([&window] { window.QuitWithoutAsking(); });
    window.show();
    window.exec();
    // The callback refers to the window, so it must not outlast this call.
    if (auto* viewer = qobject_cast<CViewerApp*>(app)) viewer->SetSessionQuit(nullptr);
    QObject::disconnect(commit);
    QObject::disconnect(quit);
    return ended;
}

int EndAsSignalled(int signal) {
    if (signal <= 0) return 0;
    // Death by a signal skips the flush that a normal exit does.
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A blocked signal would stay pending and raise would simply return.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    return 128 + signal;
}

}  // namespace quorvan

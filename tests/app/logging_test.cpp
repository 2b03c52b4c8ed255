// SPDX-License-Identifier: GPL-3.0-or-later
// The window's log: nothing at all while a recording opens, plays and closes by default;
// with --verbose's rules, what happened, each under its layer's category.

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <filesystem>
#include <fstream>

#include "app/session/log_categories.h"
#include "app_test_support.h"
#include "engine/play_control.h"
#include "engine/player_engine.h"

namespace quorvan {
namespace {

using namespace apptest;

// Every message of our categories while it lives, "category: text".
class LogRecord {
  public:
    // The pointer is set before the handler goes in, so the first message handled already finds
    // its record. There is one static pointer, so two records must not live at the same time.
    LogRecord() {
        s_record = this;
        m_previous = qInstallMessageHandler(&LogRecord::Handle);
    }
    // The handler goes back before the pointer is cleared. Filter rules belong to the whole
    // process, so they are reset here and verbose rules from one test do not reach the next.
    ~LogRecord() {
        qInstallMessageHandler(m_previous);
        s_record = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    // Returns a copy taken under the lock, so a caller can walk the lines while another thread
    // logs.
    QStringList Lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The colon and space after the category make it match whole: "quorvan.open" does not find a
    // line of "quorvan.opening". The text may stand anywhere in the line.
    bool Has(const QString& category, const QString& text) const {
        for (const QString& line : Lines())
            if (line.startsWith(category + ": ") && line.contains(text)) return true;
        return false;
    }

  private:
    // Qt calls the handler on whichever thread logs, hence the mutex around the list. Messages of
    // other categories, or with none, go on to the handler that was installed before.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        if (category.startsWith(QLatin1String("quorvan.")) && s_record) {
            QMutexLocker lock(&s_record->m_mutex);
            s_record->m_lines << category + ": " + text;
        } else if (s_record && s_record->m_previous) {
            s_record->m_previous(type, context, text);
        }
    }
    static inline LogRecord* s_record = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

const QLoggingCategory* Categories[] = {&lcOpen(), &lcEngine(), &lcNet(), &lcExport(), &lcViewer()};

// Opens the demo, lets it play until the status shows it, refuses a file that is no
// recording, and closes.
void OpenPlayAndClose(TestWindow& window, const fixtures::TempFolder& folder) {
    window.OpenRecording(QString::fromStdString(DemoPath()), false);
    // A failed wait returns from this helper only; the calling test still runs its own checks.
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == kStateForward; }));
    Pump(700);  // two status ticks
    const std::filesystem::path notes = folder / "notes.zrf";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the window opens it.
    std::ofstream(notes) << "no recording in here\n";
    window.OpenRecording(QString::fromStdString(notes), false);
    window.CloseRecording();
}

TEST(WindowLog, QuietByDefault) {
    // Declared before the window, so it is destroyed after it and still takes what the window logs
    // while closing down.
    LogRecord log;
    for (const QLoggingCategory* category : Categories) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isInfoEnabled()) << category->categoryName();
        // Warnings stay on, so the empty log expected below also means that refusing notes.zrf
        // warns of nothing.
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
    }
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    OpenPlayAndClose(window, folder);
    EXPECT_EQ(log.Lines(), QStringList()) << log.Lines().join('\n').toStdString();
}

TEST(WindowLog, VerboseTellsEachLayerUnderItsCategory) {
    LogRecord log;
    EnableVerboseLogging();
    for (const char* name : kLogCategories) {
        QLoggingCategory category(name);
        EXPECT_TRUE(category.isDebugEnabled()) << name;
    }
    // These categories were registered before the rules changed; Qt applies new filter rules to
    // existing categories too.
    for (const QLoggingCategory* category : Categories)
        EXPECT_TRUE(category->isInfoEnabled()) << category->categoryName();

    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    OpenPlayAndClose(window, folder);
    const QString demo = QString::fromStdString(DemoPath());
    EXPECT_TRUE(log.Has("quorvan.open", "opened " + demo)) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Has("quorvan.open", "not a recording"));
    EXPECT_TRUE(log.Has("quorvan.open", "closed"));
    EXPECT_TRUE(log.Has("quorvan.engine", "play state 0 -> 2"))
        << log.Lines().join('\n').toStdString();
    // No line lands in another layer's category.
    for (const QString& line : log.Lines())
        EXPECT_FALSE(line.startsWith("quorvan.net") || line.startsWith("quorvan.viewer"))
            << line.toStdString();
}

}  // namespace
}  // namespace quorvan

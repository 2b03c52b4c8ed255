// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: a skinned, frameless dialog around the video window, with the button
// strip of the mode, the status bar, the position bar and the volume slider. It embeds the
// engine for its whole life, drives it with the user's commands and learns its state on
// three timers. Everything here runs on the GUI thread; the engine's threads reach it only
// through queued notices.

#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/clip_marks.h"
#include "app/command_line.h"
#include "app/dialogs/avi_codec_dlg.h"
#include "app/session/bookmark_store.h"
#include "app/settings.h"
#include "app/skin/skin_dialog.h"
#include "engine/avi_capture.h"
#include "media/drive_list.h"
#include "platform/message_sink.h"
#include "platform/notify.h"
#include "present/video_wnd.h"

class QDateTime;
class QDialog;
class QMenu;
class QShortcut;
class QTimer;

namespace quorvan {

class CPlayerEngine;
class CSkinButton;
class CSkinSlider;
class CStatusPanel;
class CTimelineBar;
class OpenRecording;
class TimelineSampler;
class CTransparentStatic;
class CVideoWidget;
class CConnectDlg;
class BackgroundJob;
class CActivityDlg;
class CRegionOverlay;
struct ActivityHit;
struct ActivityPanel;
struct SpanFacts;
struct Command;
enum class PlayerKey;

constexpr const char* kProductTitle = "QuorvanPro Viewer " QUORVAN_VERSION;
constexpr const char* kWindowText = "QuorvanProViewer";
constexpr int kTimerSlow = 3;    // 1000 ms: pending relayout
constexpr int kTimerStatus = 4;  // 300 ms
constexpr int kTimerFast = 5;    // 40 ms
constexpr int kPositionUnit = 4096;
constexpr int kMaxDroppedPath = 260;

class CMainDlg : public CSkinDialog {
    Q_OBJECT
  public:
    // settingsPath: the profile file read at start-up and written on every way out.
    CMainDlg(const CommandLine& commandLine, std::string settingsPath, QWidget* parent = nullptr);
    ~CMainDlg() override;

    bool IsExiting() const { return m_exiting; }

    // The start-up: controls, the engine's configuration, settings, layout, timers, Player
    // mode, the file to open and the auto-connect request. Call once, after construction,
    // so that the messages it may show go through the most derived window.
    void InitDialog();

    // The play-state text of the status bar ("Воспроизведение x 2.0" and three spaces).
    static QString PlayStateText(int playState, double speed);

    // A command by its id, as a button, a key or the menu gives it: its row's action, when
    // its row enables it (commands.h).
    void OnCommand(int id);
    // A file (not isDrive) none of whose first 4 MiB holds a block of a recording is refused
    // with "Not a recording", and what was open stays open.
    void OpenRecording(const QString& path, bool isDrive);
    void CloseRecording();
    void ToPlayerMode();
    void ToClientMode();
    // With setSize, first gives the window the size for a w x h video area, centred.
    void Relayout(bool setSize, int w, int h);
    // The controls laid out again in the window's present size.
    void Relayout() { Relayout(false, 0, 0); }
    // The window's size for a w x h video area, centred, then the controls laid out in it.
    void RelayoutForVideo(int w, int h) { Relayout(true, w, h); }
    void OnTimer(int id);
    void OnNotify(uint32_t message, intptr_t wParam, intptr_t lParam);
    void OnSlider(uint32_t message, int controlId, int position);
    void OpenDroppedFiles(const QStringList& paths);
    // The end of the program from outside (a quit signal, the end of the session): stops an
    // export, an AVI capture and a local recording as their own commands do, saves the
    // settings and closes the window and any dialog open over it, asking nothing.
    void QuitWithoutAsking();
    // The session asks for everything to be saved before it may end: the same stops and the
    // settings; the window stays, since the session may yet go on.
    void CommitSessionData();
    // The snapshot button: the shown picture into "Capture Path" and onto the clipboard.
    void OnSnapshot();
    // A key players share that is no command; Player mode only, where no DVR takes keys.
    void OnPlayerKey(PlayerKey key);
    // The bytes Left and Right jump: about 10 s at the open recording's mean rate; 0 while
    // it is measured, when the jumps asked for wait for it.
    uint64_t JumpBytes() const { return m_jumpBytes; }
    // The jump to a local time over the open recording's blocks; a time after the last block
    // is said in a message.
    void GoToTime(const QDateTime& when);
    // The open recording's path, drive flag and format, and its queries off the GUI thread.
    quorvan::OpenRecording& Recording() { return *m_recording; }
    // A query of the recording or a clip being saved is awaited; Esc cancels it.
    bool IsBusy() const { return m_awaiting || m_export; }
    // The clip marks of the open recording; cleared when it closes or another opens.
    const ClipMarks& Marks() const { return m_marks; }

    // The command table's enabling and check rules in the current mode; ids that are no
    // command are enabled and never checked. Applied to the menu items and the buttons of the
    // same id.
    bool CommandEnabled(int id) const;
    bool CommandChecked(int id) const;
    void UpdateCommandStates();
    // The popup of the current mode, refreshed, at a global position.
    void ShowPopupMenu(const QPoint& globalPos);
    QMenu* PopupMenu(int mode) const { return mode == 2 ? m_clientMenu : m_playerMenu; }

    // The bookmarks, recent opens and positions left at, read when first needed; a damaged
    // file is said then.
    BookmarkStore& Bookmarks();
    // The open recording as the store knows it; empty while none is open.
    const std::optional<RecordingIdentity>& OpenedRecording() const { return m_opened; }

    // For tests and the screenshot.
    int Mode() const;
    CPlayerEngine& Engine() { return *m_engine; }
    CVideoWnd& VideoWindow() { return m_videoWnd; }
    CSkinButton* Button(int id) const;
    CSkinSlider* PositionBar() const { return m_position; }
    // Drawn over the position bar: the sampled timeline, its scale and the clip marks.
    CTimelineBar* TimelineBar() const { return m_timeline; }
    CSkinSlider* VolumeSlider() const { return m_volume; }
    CStatusPanel* StatusBar() const { return m_status; }
    CVideoWidget* VideoWidget() const { return m_video; }
    // F11's state: the video area alone on the whole screen.
    bool IsFullScreenView() const { return m_fullScreen; }
    QString TitleText() const;
    QRect VideoArea() const { return m_videoArea; }
    const Settings& CurrentSettings() const { return m_settings; }
    bool IsConnecting() const { return m_connecting; }
    bool AutoConnectPending() const { return m_autoConnect; }
    // What the screen shows of the window: cut to its rounded region.
    QImage Screenshot();
    // "Поиск движения...": its dialog and the region drawn over the picture while it is open
    // (null before the first search), the last search's events and the one gone to last.
    CActivityDlg* ActivityDialog() const;
    CRegionOverlay* RegionOverlay() const;
    const std::vector<ActivityHit>& ActivityHits() const;
    int CurrentActivity() const;
    bool ActivitySearching() const;

  protected:
    // What the user sees and answers; tests replace them.
    virtual void ShowMessage(const QString& text);
    virtual bool RunConnectDialog(CConnectDlg& dialog);
    virtual QString AskFileToOpen();
    virtual QString AskDiskImageToOpen();
    // Runs a modal dialog (options, about, disk list, AVI codec); true for OK.
    virtual bool RunDialog(QDialog& dialog);
    // The PC's drives for the disk dialog.
    virtual void LoadDriveList(DriveListModel& model);
    virtual bool AskYesNo(const QString& question);
    // The AVI save dialog; false when cancelled.
    virtual bool ChooseAviPath(const AviSaveDialog& dialog, QString* path);
    // The clip's save dialog (its default name and "Name|*.x|" filter); false when cancelled.
    virtual bool ChooseClipPath(const QString& defaultName, const QString& filter, QString* path);
    // The video export's save dialog, starting at the suggested path; empty when cancelled.
    virtual QString AskExportPath(const QString& suggested);
    // The end of an evidence export: true when the user asks to open the folder.
    virtual bool AskOpenFolder(const QString& text);
    virtual void OpenFolder(const QString& folder);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    // Esc: back to the whole picture when zoomed, out of full screen when there, and
    // otherwise exit path A.
    void reject() override;

  private:
    // The command table's rows read the window's state and run its steps.
    friend struct CommandTable;

    // Reports of the engine's parts, shown in a message box on the GUI thread.
    class WindowMessages final : public MessageSink {
      public:
        explicit WindowMessages(CMainDlg& owner) : m_owner(owner) {}
        void Show(const UserMessage& message) override;

      private:
        CMainDlg& m_owner;
    };
    // Notices of the network client and the video window, queued to the GUI thread.
    class WindowNotifier final : public Notifier {
      public:
        explicit WindowNotifier(CMainDlg& owner) : m_owner(owner) {}
        void Post(uint32_t message, intptr_t wParam, intptr_t lParam) override;

      private:
        CMainDlg& m_owner;
    };

    // What the AVI command asks and shows, through the window.
    class WindowAviUi final : public AviCaptureUi {
      public:
        explicit WindowAviUi(CMainDlg& owner) : m_owner(owner) {}
        bool AskYesNo(const std::string& question) override;
        bool ChooseSavePath(const AviSaveDialog& dialog, std::string* path) override;
        void ShowAviButton(const std::string& text) override;

      private:
        CMainDlg& m_owner;
    };

    bool LooksLikeRecording(const QString& path) const;
    void CreateControls();
    void CreateMenus();
    // The commands' keys and the keys players share, as shortcuts of the window.
    void CreateKeys();
    void ReadRunningValues(Settings& s) const;
    void PlayerOptions();
    void NetOptions();
    void OpenDisk();
    void GoToTimeCommand();
    // "Сохранить фрагмент...": the blocks between the marks into a new recording.
    void SaveClipCommand();
    // The open recording's timeline, sampled on a thread of its own, and its end.
    void StartTimeline();
    void StopTimeline();
    // "Экспорт видео...": the span between the marks exported to a video file.
    void ExportVideoCommand();
    // "Экспорт доказательств...": the span between the marks as an evidence package.
    void ExportEvidenceCommand();
    // Cancels a running video export or clip save and waits for its thread; every way out
    // does this.
    void StopExport();
    // The span between the marks (the whole recording without marks) that an export takes,
    // and what is known of it; false when nothing is open, a job runs, the span is empty
    // (said) or the wait left the player.
    bool MarkedExportSpan(ByteSpan* span, SpanFacts* facts);
    // What the recording's thread knows of a span (its times, its cameras); false when the
    // wait was left or took the window out of the player.
    bool AwaitSpanFacts(const ByteSpan& span, SpanFacts* facts);
    // "С ... по ... (N МБ)" for the export dialogs, or the span's blocks without block times.
    QString SpanText(const ByteSpan& span, const SpanFacts& facts) const;
    // Starts a job that writes a file and runs `showProgress` (its progress dialog), then
    // waits for the job's end; true when it was cancelled or the dialog closed before then.
    bool RunExportJob(BackgroundJob& job, const std::function<void()>& showProgress);
    // "Поиск движения...": the dialog (and the region over the picture) shown; the search
    // on a thread of its own, polled; its events on the position bar and in the list.
    void FindActivityCommand();
    void StartActivitySearch();
    void PollActivitySearch();
    // Cancels a running search and waits for its thread; every way out does this.
    void StopActivity();
    // The events gone with the recording they were found in.
    void ForgetActivity();
    void ActivityDialogClosed();
    // To an event's peak, its camera shown; N and Shift+N step from the one shown.
    void JumpToActivity(int index);
    void StepActivity(int step);
    // Runs the event loop, under a wait cursor, until the query has answered (answered is
    // set by its callback); false, with the query cancelled, for Esc, the recording closed
    // or the way out.
    bool Await(uint64_t query, const bool& answered);
    // Runs the event loop, under a wait cursor, until over() holds or the way out comes.
    void RunEventsUntil(const std::function<bool()>& over);
    // Left (negative) or Right: steps of JumpBytes from the current position.
    void Jump(int steps);
    // F11: the video area alone on the whole screen, and back.
    void ToggleFullScreen();
    // The single view's digital zoom back to the whole picture.
    void ResetZoom();
    // The video widget on the whole screen, keeping the video area's proportions.
    void LayOutFullScreen();
    void StartLocalRecording();
    void EnablePlayerKeys();
    // Estimates JumpBytes from the first and last blocks' times, off the GUI thread.
    void MeasureJump();
    CSkinButton* AddButton(const Command& command);
    void LoadSettings();
    void SaveSettings();
    void AutoConnect();
    void ConnectCommand();
    // "Подключиться к DVR...": the connect dialog, then Client mode and the connection.
    void ConnectToDvrCommand();
    // The connect dialog filled from the settings; on OK its values are the settings' and
    // the password is given back.
    bool AskConnection(std::string* password);
    // A session to the settings' DVR, directly or through the relay.
    void StartConnection(std::string password);
    void FinishConnect(const std::string& address, int port, std::string password);
    // A host-name lookup that has ended goes on to FinishConnect.
    void CheckLookup();
    void ShowConnectButton(bool connected);
    // Connect's popup text: "&Соединение...", or "Отключение" while a session runs.
    QString ConnectMenuText() const;
    // Client mode's status line and picture while the session reopens a lost connection.
    void ShowLinkState(bool lost);
    // What a refused login or a failed relay lookup tells the user: its own reason.
    static QString DeniedText(const std::string& lastError, const std::string& dvrName);
    void Maximize();
    void Restore();
    // The exit paths: A (Exit, Alt+F4, Esc in Player mode), B (close button), C (window
    // icon). Each asks first while a local recording or an AVI capture runs (ConfirmExit).
    void ExitA();
    void ExitB();
    void ExitC();
    // False when the user chose to stay: asked only while something is being recorded.
    bool ConfirmExit();
    void Finish();
    // An export, an AVI capture and a local recording, each stopped the way it stops itself.
    void StopWritingWork();
    void ApplyTopmost();
    // Bookmarks and what is remembered of the recordings (main_dlg_bookmarks.cpp).
    bool BookmarksWritable();  // a damaged file set aside when the user agrees
    void NoteRecordingOpened(const QString& path, bool isDrive);
    void RememberPosition();  // before every close of the recording
    void AddBookmarkCommand();
    void BookmarksCommand();
    // "Экспорт закладок...": every bookmark's span, one file per camera, into "Capture Path".
    void ExportBookmarksCommand();
    void FillRecentMenu();
    // The status bar's sign of a running local recording or AVI capture (main_dlg_capture).
    void UpdateRecordingIndicator();
    // "QuorvanPro Viewer 2.8.1", and while a session runs, the DVR it is to.
    void ShowClientTitle(bool connected);

    std::string m_settingsPath;
    Settings m_settings;
    CommandLine m_commandLine;
    bool m_autoConnect = false;

    WindowMessages m_messages{*this};
    WindowNotifier m_notifier{*this};
    WindowAviUi m_aviUi{*this};
    DialogAviCodecChooser m_codecChooser;
    CVideoWnd m_videoWnd;
    std::unique_ptr<CPlayerEngine> m_engine;

    std::map<int, CSkinButton*> m_buttons;
    CTransparentStatic* m_title = nullptr;
    QString m_titleText;
    CStatusPanel* m_status = nullptr;
    // The status texts as last made: a tick with the state, speed and time of the last one
    // formats nothing.
    struct StatusTexts {
        int playState = -1;
        double speed = 0;
        QString state;
        bool haveTime = false;
        FrameTime time;
        std::string format;
        QString timeText;
    } m_statusTexts;
    CSkinSlider* m_position = nullptr;
    CSkinSlider* m_volume = nullptr;
    CVideoWidget* m_video = nullptr;
    QTimer* m_timers[3] = {};
    QMenu* m_playerMenu = nullptr;
    QMenu* m_clientMenu = nullptr;
    std::vector<QShortcut*> m_playerKeys;
    std::unique_ptr<quorvan::OpenRecording> m_recording;
    uint64_t m_awaiting = 0;  // the query Await waits for
    uint64_t m_jumpBytes = 0;
    int m_pendingJumps = 0;  // asked for before JumpBytes was known
    ClipMarks m_marks;
    CTimelineBar* m_timeline = nullptr;
    std::unique_ptr<TimelineSampler> m_sampler;
    // The running video export or clip save, owned by its command.
    BackgroundJob* m_export = nullptr;
    std::unique_ptr<ActivityPanel> m_activity;

    QRect m_videoArea{0, 0, 640, 448};
    QRect m_standardRect;
    bool m_maximized = false;
    bool m_standardSize = true;
    bool m_resizing = false;
    // Full screen, and the window to go back to.
    bool m_fullScreen = false;
    bool m_windowedMaximized = false;
    QRect m_windowedGeometry;
    QSize m_windowedVideo;
    QPoint m_resizeOffset;
    bool m_laidOut = false;
    bool m_relayoutPending = false;
    bool m_topmost = false;
    bool m_connecting = false;
    // The host-name lookup of a connection, shared with the thread that makes it; read
    // under its lock, so that no Qt event crosses from that thread.
    struct HostLookup {
        std::mutex lock;
        bool done = false;
        std::string address;
        int port = 0;
        std::string password;
        ~HostLookup() { std::fill(password.begin(), password.end(), '\0'); }
    };
    std::shared_ptr<HostLookup> m_lookup;
    bool m_exiting = false;
    bool m_initialised = false;
    std::unique_ptr<BookmarkStore> m_bookmarks;  // its file as the environment named it at start
    bool m_bookmarksRead = false;
    std::optional<RecordingIdentity> m_opened;
    QMenu* m_recentMenu = nullptr;  // the Player popup's recent opens
    // When the window first saw the local recording and the AVI capture run; -1: not running.
    int64_t m_localSinceMs = -1;
    int64_t m_aviSinceMs = -1;
    // The window's copy of the AVI capture's "Internet low speed?" answer.
    bool m_aviLowSpeed = false;
};

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life: making it, the settings it starts and ends with, the two modes,
// the timers that learn the engine's state, the recording opened, closed and dropped, the
// keys players share with the 10 s jump, the jump to a time, and the sliders. The rest of
// CMainDlg is in the main_dlg_*.cpp files, each named after what it holds.
#include "main_dlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <span>

#include "app/build_configuration.h"
#include "app/dialogs/go_to_time_dlg.h"
#include "app/session/log_categories.h"
#include "app/session/open_recording.h"
#include "app/session/timeline_sampler.h"
#include "app/skin/skin_resources.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/commands.h"
#include "app/widgets/frame_time_qt.h"
#include "app/widgets/main_dlg_activity.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/save_dialog.h"
#include "app/widgets/timeline_bar.h"
#include "app/widgets/video_widget.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"
#include "engine/video_wnd_display.h"
#include "media/block_format.h"
#include "media/block_probe.h"
#include "media/record_reader.h"
#include "media/time_seek.h"
#include "net/net_client.h"
#include "net/remote_control.h"
#include "platform/file.h"
#include "present/labels.h"

namespace quorvan {
namespace {

constexpr int kNoVideoBitmap = 347;
constexpr uint32_t kLabelTextColour = 0x0080FFFF;  // RGB(255, 255, 128) as 0x00BBGGRR

}  // namespace

CMainDlg::CMainDlg(const CommandLine& commandLine, std::string settingsPath, QWidget* parent)
    : CSkinDialog(parent),
      m_settingsPath(std::move(settingsPath)),
      m_settings(DefaultSettings()),
      m_commandLine(commandLine),
      m_codecChooser(this, [this](QDialog& dialog) { return RunDialog(dialog); }),
      m_videoWnd(&m_messages),
      m_recording(std::make_unique<quorvan::OpenRecording>()),
      m_sampler(std::make_unique<TimelineSampler>()),
      m_activity(std::make_unique<ActivityPanel>()) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProperty(kDvrKeysProperty, true);
    m_engine = std::make_unique<CPlayerEngine>(EngineParts{
        .display = std::make_unique<VideoWndDisplay>(m_videoWnd),
        .net = nullptr,
        .ownNetClient = true,
        .recorder = nullptr,
        .ownRecorder = true,
        .waveDevice = nullptr,
        .messages = &m_messages,
    });
    m_engine->SetAviCaptureUi(&m_aviUi);
    m_engine->SetAviCodecChooser(&m_codecChooser);
}

void CMainDlg::InitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    // The skin and the controls first: everything below sizes, fills or labels them.
    SetBackground(skin::kBackground);
    QIcon icon;
    for (const char* name : {"130_16", "130_32", "130_48", "130"})
        icon.addFile(QStringLiteral(":/skin/%1.png").arg(name));
    setWindowIcon(icon);
    setAcceptDrops(true);
    CreateControls();
    CreateMenus();
    // The task bar shows the program's fixed name; the skin draws the title itself.
    setWindowTitle(QString::fromLatin1(kWindowText));
    // The engine is configured before anything is drawn: the build's formats, and the
    // video window it paints into.
    const BuildConfiguration build = ResolveBuildConfiguration(m_messages);
    m_engine->Configure(&m_notifier, DisplayRect{0, 0, 640, 448}, build.videoFormat,
                        build.audioFormat, build.channelCount, build.sampleRate, build.spare);
    m_video = new CVideoWidget(m_videoWnd, this);
    m_video->setGeometry(VideoAreaOf(645, 550));
    m_video->setAccessibleName(tr("Видео"));
    // The channel labels' look, before the first picture.
    m_videoWnd.SetNoVideoBitmap(kNoVideoBitmap);
    m_engine->SetFont(LabelFont{.height = 16, .weight = 500, .face = "Arial"});
    m_engine->SetTextColour(kLabelTextColour);
    m_engine->SetOutlineColour(0);
    // The saved settings go to the engine, so they come once it is configured.
    LoadSettings();
    m_bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::DefaultPath());
    // The volume slider shows what the settings gave the engine.
    m_volume->SetPos(int(m_engine->Volume()));
    m_titleText = tr(kProductTitle);
    m_title->SetText(m_titleText);
    SetCornerEllipse(12, 12);
    RelayoutForVideo(640, 448);
    // The window polls the engine: a pending relayout each second, the status every 300 ms,
    // the position and the capture's pace every 40 ms.
    const int periods[3] = {1000, 300, 40};
    for (int i = 0; i < 3; ++i) {
        m_timers[i] = new QTimer(this);
        m_timers[i]->setInterval(periods[i]);
        const int id = kTimerSlow + i;
        connect(m_timers[i], &QTimer::timeout, this, [this, id] { OnTimer(id); });
        m_timers[i]->start();
    }
    // Player mode first, so that a recording named on the command line opens into it.
    ToPlayerMode();
    if (!m_commandLine.fileToOpen.empty())
        OpenRecording(QString::fromStdString(m_commandLine.fileToOpen), false);
    // Not capturing: both "low speed" answers are No.
    m_aviLowSpeed = false;
    // Connecting on its own is left to the timers, once the window is set up.
    m_autoConnect = m_commandLine.autoConnect;
    CreateKeys();
}

CMainDlg::~CMainDlg() {
    StopTimeline();
    StopExport();
    StopActivity();
    m_recording.reset();
    // The worker first, so nothing presents any more; then the video widget, which
    // unhooks itself from the video window before that member goes.
    m_engine.reset();
    delete m_video;
    m_video = nullptr;
}

// ---- settings ----

void CMainDlg::LoadSettings() {
    // The loaded values end up in different places: the ones below go to the engine and the mouse
    // mode, and the others, such as the paths and the connection data, stay in m_settings. A value
    // that moves out of m_settings here also has to be read back in ReadRunningValues; otherwise
    // SaveSettings would write the old one.
    m_settings = LoadSettingsFile(m_settingsPath);
    const Settings& s = m_settings;
    m_engine->SetShowTime(s.showTime);
    m_engine->SetRepeat(s.repeat);
    m_engine->SetTimeFormat(s.timeFormat);
    m_engine->SetVolume(uint32_t(s.volume));
    m_engine->SetMute(s.mute);
    m_engine->SetUseDirectDraw(s.useDDraw);
    m_engine->SetAutoReconnect(s.autoReconnection);
    m_engine->SetTimeout(s.timeoutMs);
    SetMouseMode(s.mouseMode);
}

void CMainDlg::SaveSettings() {
    // Each value read back from where it lives while the program runs.
    ReadRunningValues(m_settings);
    std::string reason;
    SaveSettingsFile(m_settings, m_settingsPath, &reason);  // a failed write loses the changes
}

// ---- modes ----

int CMainDlg::Mode() const {
    // The status panel is where the window keeps its mode; there is no second copy in this class.
    // It therefore needs CreateControls to have run, and a switch takes effect here as soon as the
    // panel's SetMode is called.
    return m_status->GetMode();
}

void CMainDlg::ToPlayerMode() {
    m_engine->SetMode(kModePlayer, -1);
    m_video->SetStale(false);
    m_status->SetMode(CStatusPanel::Player);
    m_titleText = tr(kProductTitle);
    m_title->SetText(m_titleText);
    m_engine->SetLayout(4, 0);
    Relayout();
    Relayout();
    EnablePlayerKeys();
}

void CMainDlg::ToClientMode() {
    RememberPosition();
    m_opened.reset();
    m_engine->SetMode(kModeClient, -1);
    m_status->SetMode(CStatusPanel::Client);
    m_status->SetTexts(QString(), QString());
    m_titleText = tr(kProductTitle);
    m_title->SetText(m_titleText);
    m_engine->SetLayout(1, 0);
    Relayout();
    Relayout();
    EnablePlayerKeys();
}

// ---- timers ----

namespace {

// One decimal at least, and as many as the speed has: 0.25 and 0.125 are not rounded away.
QString SpeedText(double speed) {
    QString text = QString::asprintf("%.3f", speed);
    while (text.endsWith('0') && text.indexOf('.') < text.size() - 2) text.chop(1);
    return text;
}

}  // namespace

QString CMainDlg::PlayStateText(int playState, double speed) {
    // The states' words differ from the buttons' in English ("Playing", not "Play").
    switch (playState) {
        case kStateStopped:
            return tr("СТОП", "play state");
        case 1:  // a code no loop enters, with a word of its own
            return tr("Стоп", "play state");
        case kStateForward:
        case kStateBackward:
            return tr("Воспроизведение", "play state") + " x " + SpeedText(speed) + "   ";
        case kStateStepForward:
            return tr("СЛЕДУЮЩИЙ КАДР ", "play state");
        case kStateStepBackward:
            return tr("ПРЕДЫДУЩИЙ КАДР", "play state");
        case kStatePaused:
            return tr("Пауза", "play state");
        case kStateSeek:
            return tr("ПОИСК", "play state");
        default:
            return QString();
    }
}

void CMainDlg::OnTimer(int id) {
    if (m_autoConnect) AutoConnect();
    CheckLookup();
    if (id == kTimerStatus || id == kTimerFast) {
        // Taken on every tick: a key pressed while no session runs is not kept for the
        // DVR a later connection reaches.
        if (const auto vk = TakeLastKey()) {
            if (m_engine->HasThread())
                if (const auto code = TranslateVirtualKey(*vk)) m_engine->SendKey(*code);
        }
        const int state = m_engine->GetState();
        if (state != m_status->GetState()) {
            qCInfo(lcNet) << "network state" << m_status->GetState() << "->" << state;
            m_status->SetState(state);
            m_status->update();
        }
        const int playState = m_engine->PlayState();
        if (playState != m_status->GetPlayState())
            qCInfo(lcEngine) << "play state" << m_status->GetPlayState() << "->" << playState
                             << "at speed" << m_engine->Speed();
        m_status->SetPlayState(playState);
        StatusTexts& texts = m_statusTexts;
        const double speed = m_engine->Speed();
        if (playState != texts.playState || speed != texts.speed) {
            texts.playState = playState;
            texts.speed = speed;
            texts.state = PlayStateText(playState, speed);
        }
        const QString& stateText = texts.state;
        if (Mode() == kModePlayer) {
            // A bar being dragged belongs to the user until it is let go.
            if (!m_position->IsDragging())
                m_position->SetPos(int(m_engine->Position() / kPositionUnit));
            FrameTime time;
            const bool haveTime = m_engine->CurrentTime(&time);
            time = LabelTimeKey(time);  // what the text is made of
            std::string format = m_engine->TimeFormat();
            if (haveTime != texts.haveTime ||
                (haveTime && (time != texts.time || format != texts.format)) ||
                texts.timeText.isEmpty()) {
                texts.haveTime = haveTime;
                texts.time = time;
                texts.timeText = haveTime ? QString::fromStdString(FormatLabelTime(time, format))
                                          : QStringLiteral(" ");
                texts.format = std::move(format);
                m_position->SetTooltipText(texts.timeText);
            }
            const QString& timeText = texts.timeText;
            m_status->SetTexts(stateText, timeText);
        } else {
            ShowLinkState(m_engine->IsLinkLost() != 0);
        }
        if (id == kTimerFast && m_engine->AviActive() && m_aviLowSpeed) m_engine->AviTick().Set();
        if (id == kTimerStatus) {
            m_engine->CheckAviCapture();
            UpdateRecordingIndicator();
            UpdateCommandStates();
        }
    }
    if (id == kTimerSlow && m_relayoutPending) {
        m_relayoutPending = false;
        Relayout();
    }
}

// ---- the keys players share and the jump to a time ----

namespace {

// How often a wait looks whether what it waits for has come.
constexpr int kAwaitPollMs = 10;

bool IsPlaying(int playState) {
    return playState == kStateForward || playState == kStateBackward;
}

// The next speed of the ladder above (up) or below the current one; the ends stay.
double NextSpeed(double speed, bool up) {
    // Needs a ladder that is not empty and is sorted upwards. With steps 0.5, 1 and 2 a speed of 1
    // goes up to 2 and down to 0.5, and a speed of 1.5, which lies between steps, goes to 2 or 1.
    // At the top step, up gives the top step again.
    const std::span<const double> speeds = PlayerKeySpeeds();
    if (up) {
        for (double s : speeds)
            if (s > speed) return s;
        return speeds.back();
    }
    for (auto it = speeds.rbegin(); it != speeds.rend(); ++it)
        if (*it < speed) return *it;
    return speeds.front();
}

}  // namespace

void CMainDlg::MeasureJump() {
    m_jumpBytes = 0;
    m_pendingJumps = 0;
    const uint64_t size = m_engine->Size();
    if (!m_engine->IsRecordingOpen()) {
        m_jumpBytes = MeasureJumpBytes(nullptr, {}, size);
        return;
    }
    m_recording->MeasureJump(size, [this](uint64_t bytes) {
        m_jumpBytes = bytes;
        const int steps = std::exchange(m_pendingJumps, 0);
        if (steps) Jump(steps);
    });
}

void CMainDlg::Jump(int steps) {
    CPlayerEngine& e = *m_engine;
    if (Mode() != kModePlayer || e.PlayState() == kStateStopped) return;
    if (m_jumpBytes == 0) {
        m_pendingJumps += steps;  // measured still: done when the size comes
        return;
    }
    const uint64_t size = e.Size();
    const uint64_t position = e.Position();
    const uint64_t distance = m_jumpBytes * uint64_t(std::abs(steps));
    if (steps < 0)
        e.Seek(position > distance ? position - distance : 0);
    else if (size >= kBlockSize)
        // Past the end the reader refuses the target; stop at the last block instead.
        e.Seek(std::min(position + distance, (size - 1) / kBlockSize * kBlockSize));
}

void CMainDlg::OnPlayerKey(PlayerKey key) {
    CPlayerEngine& e = *m_engine;
    if (Mode() != kModePlayer) return;
    if (key == PlayerKey::KeyList) {
        ShowMessage(
            tr("Пробел: воспроизведение или пауза\n"
               ". и ,: кадр вперёд и назад\n"
               "[ и ]: медленнее и быстрее\n"
               "Влево и вправо: около 10 секунд назад и вперёд\n"
               "Home и End: в начало и в конец (запись продолжается с места, где её оставили)\n"
               "S: фото\n"
               "I и O: метки начала и конца фрагмента\n"
               "Ctrl+G: перейти ко времени\n"
               "N и Shift+N: следующее и предыдущее найденное движение\n"
               "B: закладка, Ctrl+B: список закладок\n"
               "Колесо мыши в режиме 1 камеры: увеличение, Esc: сброс\n"
               "F11: полноэкранный режим\n"
               "F1: этот список"));
        return;
    }
    // The rest move playback: they need a recording playing or paused.
    if (e.PlayState() == kStateStopped) return;
    const uint64_t size = e.Size();
    switch (key) {
        case PlayerKey::PlayPause:
            if (IsPlaying(e.PlayState()))
                e.Pause();
            else
                e.Play(e.Speed());
            return;
        case PlayerKey::Slower:
        case PlayerKey::Faster: {
            const double speed = NextSpeed(e.Speed(), key == PlayerKey::Faster);
            if (e.PlayState() == kStateBackward)
                e.PlayBackward(speed);
            else if (IsPlaying(e.PlayState()))
                e.Play(speed);
            else
                e.SetSpeed(speed);  // paused: the next play goes at it
            return;
        }
        case PlayerKey::JumpBack:
            Jump(-1);
            return;
        case PlayerKey::JumpForward:
            Jump(1);
            return;
        case PlayerKey::ToStart:
            e.Seek(0);
            return;
        case PlayerKey::ToEnd:
            if (size >= kBlockSize) e.Seek((size - 1) / kBlockSize * kBlockSize);
            return;
        default:
            return;
    }
}

void CMainDlg::GoToTimeCommand() {
    if (IsBusy()) return;
    // The recording's first and last time, from a few block headers.
    RecordedSpan span;
    bool answered = false;
    const uint64_t query = m_recording->FindTimes([&](RecordedSpan found) {
        span = found;
        answered = true;
    });
    // The events of the wait may have changed the mode.
    if (!Await(query, answered) || Mode() != kModePlayer) return;
    RecordingTimes times;
    if (span.found) times = {DateTimeOf(span.oldest.time), DateTimeOf(span.newest.time)};
    FrameTime now;
    QDateTime start = times.IsKnown() ? times.first : QDateTime::currentDateTime();
    if (m_engine->CurrentTime(&now) && now.IsValid()) start = DateTimeOf(now);
    CGoToTimeDlg dialog(start, times, this);
    if (!RunDialog(dialog) || !dialog.Value().isValid()) return;
    GoToTime(dialog.Value());
}

void CMainDlg::GoToTime(const QDateTime& when) {
    if (m_engine->PlayState() == kStateStopped || IsBusy()) return;
    TimeSeekAnswer answer;
    bool answered = false;
    const uint64_t query = m_recording->SeekTime(FrameTimeOf(when), [&](TimeSeekAnswer found) {
        answer = std::move(found);
        answered = true;
    });
    if (!Await(query, answered) || Mode() != kModePlayer || m_engine->PlayState() == kStateStopped)
        return;
    if (!answer.opened) {
        ShowMessage(QString::fromStdString(answer.reason));
        return;
    }
    switch (answer.result.outcome) {
        case TimeSeekOutcome::Found:
            m_engine->Seek(answer.result.block.block * kBlockSize);
            return;
        case TimeSeekOutcome::AfterLast:
            ShowMessage(tr("%1 позже последнего записанного блока.").arg(FullTimeText(when)));
            return;
        case TimeSeekOutcome::NoRecording:
            ShowMessage(tr("В начале записи нет ни одного целого блока."));
            return;
    }
}

bool CMainDlg::Await(uint64_t query, const bool& answered) {
    const uint64_t outer = std::exchange(m_awaiting, query);
    RunEventsUntil([&] { return answered || !m_recording->Pending(query); });
    m_awaiting = outer;
    if (answered && !m_exiting) return true;
    m_recording->Cancel(query);  // so that no answer comes to a caller gone
    return false;
}

void CMainDlg::RunEventsUntil(const std::function<bool()>& over) {
    if (over() || m_exiting) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (over() || m_exiting) loop.quit();
    });
    poll.start(kAwaitPollMs);
    loop.exec();
    QApplication::restoreOverrideCursor();
}

// ---- recordings ----

QString CMainDlg::AskFileToOpen() {
    // The filter of the Windows program, as Qt writes it.
    return QFileDialog::getOpenFileName(
        this, QString(), ExistingFolder({m_settings.lastOpenFolder, m_settings.localRecordingPath}),
        tr("All Files (*.*)") + ";;" + tr("ZRF File Format (*.ZRF *.zrf)"));
}

bool CMainDlg::LooksLikeRecording(const QString& path) const {
    std::string reason;
    auto file = OpenRecordingFile(QFile::encodeName(path).toStdString(), false, &reason);
    // One that cannot be read is the reader's to report ("Open Error").
    if (!file) return true;
    return HoldsRecordingBlock(*file, BlockLayout{m_engine->ConfiguredVideoFormat(), false});
}

void CMainDlg::OpenRecording(const QString& path, bool isDrive) {
    // A disk or an image may begin with unused blocks; a file begins with the recording.
    if (!isDrive && !LooksLikeRecording(path)) {
        qCInfo(lcOpen).noquote() << "refused, not a recording:" << path;
        ShowMessage(tr("Это не запись: %1").arg(path));
        return;  // what was open stays open
    }
    if (m_engine->IsRecordingOpen()) CloseRecording();
    ForgetActivity();
    m_marks.Clear();
    m_engine->SetSpeed(1.0);
    m_engine->OpenRecording(QFile::encodeName(path).toStdString(), isDrive);
    const uint64_t size = m_engine->Size();
    if (m_engine->IsRecordingOpen())
        qCInfo(lcOpen).noquote().nospace()
            << "opened " << path << (isDrive ? " as a disk" : "") << ", " << size << " bytes";
    else
        qCInfo(lcOpen).noquote() << "could not open" << path;
    m_position->SetRange(0, size <= 1 ? 0 : int(size / kPositionUnit));
    if (m_engine->IsRecordingOpen())
        m_recording->Open(m_engine->RecordingPath(), isDrive, m_engine->ConfiguredVideoFormat());
    else
        m_recording->Close();
    MeasureJump();
    const std::string opened = m_engine->RecordingPath();
    // The Open dialogs start where the last recording file came from.
    if (!opened.empty() && QFileInfo(path).isFile())
        m_settings.lastOpenFolder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    m_titleText = opened.empty() ? tr(kProductTitle) : QFile::decodeName(opened.c_str());
    m_title->SetText(m_titleText);
    update();
    StartTimeline();
    NoteRecordingOpened(path, isDrive);
}

void CMainDlg::CloseRecording() {
    if (m_engine->IsRecordingOpen())
        qCInfo(lcOpen).noquote() << "closed"
                                 << QFile::decodeName(m_engine->RecordingPath().c_str());
    RememberPosition();
    m_opened.reset();
    StopTimeline();
    ForgetActivity();
    m_recording->Close();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    m_videoWnd.Clear();
    m_marks.Clear();
    m_position->SetRange(0, 0);
    m_titleText = tr(kProductTitle);
    m_title->SetText(m_titleText);
    update();
}

void CMainDlg::OpenDroppedFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (Mode() == kModeClient) ToPlayerMode();
    OpenRecording(paths.first().left(kMaxDroppedPath), false);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Links that are not local files are left out; if nothing remains, OpenDroppedFiles returns
    // without changing the mode.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OpenDroppedFiles(paths);
    event->acceptProposedAction();
}

// ---- sliders ----

void CMainDlg::OnSlider(uint32_t message, int controlId, int position) {
    // Volume follows both slider messages, while the position bar acts on tracking alone. Its test
    // compares in slider units, so a drag message for the unit the engine is already in causes no
    // seek.
    if (controlId == control::kVolume) {
        m_engine->SetVolume(uint32_t(position));
        return;
    }
    // The position bar seeks while it is dragged; letting it go seeks no more.
    if (controlId == control::kPositionBar && message == WM_SLIDER_TRACK &&
        uint64_t(position) != m_engine->Position() / kPositionUnit)
        m_engine->Seek(uint64_t(position) * kPositionUnit);
}

// ---- queries ----

CSkinButton* CMainDlg::Button(int id) const {
    const auto it = m_buttons.find(id);
    // Null for an id without a button, which Relayout relies on. Code that uses the result
    // directly does so for ids that CreateControls has added.
    return it == m_buttons.end() ? nullptr : it->second;
}

QString CMainDlg::TitleText() const {
    return m_titleText;
}

QImage CMainDlg::Screenshot() {
    QImage shot = grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion region = mask();
    if (region.isEmpty()) return shot;
    // The mask is in the window's coordinates, the picture in the screen's pixels.
    const qreal ratio = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!region.contains(QPoint(int(x / ratio), int(y / ratio)))) shot.setPixel(x, y, 0);
    return shot;
}

}  // namespace quorvan

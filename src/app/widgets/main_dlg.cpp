#include "main_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <span>
#include <thread>

#include "app/build_configuration.h"
#include "app/dialogs/about_dlg.h"
#include "app/dialogs/drive_list_dlg.h"
#include "app/dialogs/go_to_time_dlg.h"
#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "app/language/engine_text.h"
#include "app/session/capture_path.h"
#include "app/session/open_recording.h"
#include "app/session/timeline_sampler.h"
#include "app/skin/skin_button.h"
#include "app/skin/skin_image.h"
#include "app/skin/skin_resources.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/connect_dlg.h"
#include "app/widgets/frame_time_qt.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/save_dialog.h"
#include "app/widgets/timeline_bar.h"
#include "app/widgets/video_widget.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"
#include "engine/video_wnd_display.h"
#include "media/block_format.h"
#include "media/block_probe.h"
#include "media/record_reader.h"
#include "media/recording_name.h"
#include "media/time_seek.h"
#include "net/commands.h"
#include "net/net_client.h"
#include "net/remote_control.h"
#include "platform/file.h"
#include "present/labels.h"

namespace quorvan {
namespace {

constexpr int kNoVideoBitmap = 347;
constexpr uint32_t kLabelTextColour = 0x0080FFFF;  // RGB(255, 255, 128) as 0x00BBGGRR
constexpr int kTitleWidthEnd = 356;                // the title stops short of the AVI button

bool IsPlayControl(int id) {
    switch (id) {
        case control::kPlay:
        case control::kReversePlay:
        case control::kPause:
        case control::kFastForward:
        case control::kRewind:
        case control::kNextFrame:
        case control::kPreviousFrame:
            return true;
        default:
            return false;
    }
}

// False for a control placed only in the other mode; true for the rest.
bool InModeStrip(int id, int mode) {
    const Placement* placement = FindPlacement(id);
    return !placement || (placement->modes & (mode == kModePlayer ? kInPlayer : kInClient));
}

bool HasCheckRule(int id) {
    using namespace control;
    for (int checked : {kShowTime, kAlwaysOnTop, kStandardSize, kMaximize, kSize448, kSize544,
                        kPlayerMode, kClientMode, kSound, kFullScreen})
        if (id == checked) return true;
    return false;
}

}  // namespace

void CMainDlg::WindowMessages::Show(const UserMessage& message) {
    QString text = EngineText(message.text);
    if (!message.subject.empty()) text += "\n\n" + QString::fromStdString(message.subject);
    if (!message.detail.empty()) text += " (" + QString::fromStdString(message.detail) + ")";
    if (QThread::currentThread() == m_owner.thread()) {
        m_owner.ShowMessage(text);
        return;
    }
    QPointer<CMainDlg> owner(&m_owner);
    QMetaObject::invokeMethod(
        qApp,
        [owner, text] {
            if (owner) owner->ShowMessage(text);
        },
        Qt::QueuedConnection);
}

void CMainDlg::WindowNotifier::Post(uint32_t message, intptr_t wParam, intptr_t lParam) {
    QPointer<CMainDlg> owner(&m_owner);
    QMetaObject::invokeMethod(
        qApp,
        [owner, message, wParam, lParam] {
            if (owner) owner->OnNotify(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

CMainDlg::CMainDlg(const CommandLine& commandLine, std::string settingsPath, QWidget* parent)
    : CSkinDialog(parent),
      m_settingsPath(std::move(settingsPath)),
      m_settings(DefaultSettings()),
      m_commandLine(commandLine),
      m_codecChooser(this, [this](QDialog& dialog) { return RunDialog(dialog); }),
      m_videoWnd(&m_messages),
      m_recording(std::make_unique<quorvan::OpenRecording>()),
      m_sampler(std::make_unique<TimelineSampler>()) {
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
    // The channel labels' look, before the first picture.
    m_videoWnd.SetNoVideoBitmap(kNoVideoBitmap);
    m_engine->SetFont(LabelFont{.height = 16, .weight = 500, .face = "Arial"});
    m_engine->SetTextColour(kLabelTextColour);
    m_engine->SetOutlineColour(0);
    // The saved settings go to the engine, so they come once it is configured.
    LoadSettings();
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

    for (const Accelerator& a : AcceleratorTable()) {
        auto* shortcut = new QShortcut(QKeySequence(a.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, id = a.command] { OnCommand(id); });
    }
    // F11 works in both modes, as F10 does: in Client mode it is the viewer's, not the
    // DVR's (its folded code 'Z' is the Z key's own).
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(fullScreen, &QShortcut::activated, this, [this] { OnCommand(control::kFullScreen); });
    for (const PlayerKeyBinding& k : PlayerKeyTable()) {
        auto* shortcut = new QShortcut(QKeySequence(k.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, key = k.key] { OnPlayerKey(key); });
        m_playerKeys.push_back(shortcut);
    }
    EnablePlayerKeys();
}

void CMainDlg::EnablePlayerKeys() {
    // Off in Client mode, so that the keys reach the key hook and go to the DVR as before.
    for (QShortcut* shortcut : m_playerKeys) shortcut->setEnabled(Mode() == kModePlayer);
}

CMainDlg::~CMainDlg() {
    StopTimeline();
    StopExport();
    m_recording.reset();
    // The worker first, so nothing presents any more; then the video widget, which
    // unhooks itself from the video window before that member goes.
    m_engine.reset();
    delete m_video;
    m_video = nullptr;
}

CSkinButton* CMainDlg::AddButton(int id, int bitmap, const QString& tooltip, int kind) {
    auto* button = new CSkinButton(id, CSkinButton::Kind(kind), this);
    button->SetBitmap(bitmap, {.masked = true});
    button->SetTooltipText(tooltip);
    button->setFocusPolicy(Qt::NoFocus);
    m_buttons[id] = button;
    if (id == control::kWindowIcon) {
        // Only a double-click on the window icon leaves.
        button->installEventFilter(this);
    } else {
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    return button;
}

void CMainDlg::CreateControls() {
    using namespace control;
    namespace s = skin;
    struct Row {
        int id;
        int bitmap;
        const char* tooltip;
        int kind;
    };
    const Row rows[] = {
        {kWindowIcon, s::kWindowIcon, "", 0},
        {kMinimize, s::kMinimize, QT_TR_NOOP("Минимальное"), 0},
        {kClose, s::kClose, QT_TR_NOOP("&Выход\tAlt+F4"), 0},
        {kPlayerMode, s::kPlayerMode, QT_TR_NOOP("Player"), 0},
        {kClientMode, s::kClientMode, QT_TR_NOOP("Просмотр"), 0},
        {kOpenFile, s::kOpen, QT_TR_NOOP("Открыть"), 0},
        {kRewind, s::kRewind, QT_TR_NOOP("Перемотка назад"), 0},
        {kReversePlay, s::kReversePlay, QT_TR_NOOP("Обраное воспроизведение"), 0},
        {kPreviousFrame, s::kPreviousFrame, QT_TR_NOOP("Предыдущий кадр"), 0},
        {kPause, s::kPause, QT_TR_NOOP("Пауза"), 0},
        {kNextFrame, s::kNextFrame, QT_TR_NOOP("Следущий кадр"), 0},
        {kPlay, s::kPlay, QT_TR_NOOP("Воспроизведение"), 0},
        {kFastForward, s::kFastForward, QT_TR_NOOP("Быстрая перемотка"), 0},
        {kSnapshot, s::kSnapshot, QT_TR_NOOP("Фото"), 0},
        {kAvi, s::kAviStart, QT_TR_NOOP("Сохранить в AVI"), 0},
        {kOneCamera, s::kOneCamera, QT_TR_NOOP("1 камера"), 0},
        {kFourCameras, s::kFourCameras, QT_TR_NOOP("4 камеры"), 0},
        {kNineCameras, s::kNineCameras, QT_TR_NOOP("9 камер"), 0},
        {kSixteenCameras, s::kSixteenCameras, QT_TR_NOOP("16 камер"), 0},
        {kSound, s::kSound, QT_TR_NOOP("Звук вкл./откл."), CSkinButton::Toggle},
        {kConnect, s::kConnect, QT_TR_NOOP("Соединение"), 0},
        {kCmdDvrPause, s::kPause, QT_TR_NOOP("Пауза"), 0},
        {kCmdDvrRewind, s::kRewind, QT_TR_NOOP("Перемотка"), 0},
        {kCmdDvrPlay, s::kPlay, QT_TR_NOOP("Воспроизведение"), 0},
        {kCmdDvrFastForward, s::kFastForward, QT_TR_NOOP("Быстрая перемотка"), 0},
        {kCmdDvrStop, s::kDvrStop, QT_TR_NOOP("Стоп"), 0},
        {kCmdDvrRecord, s::kDvrRecord, QT_TR_NOOP("Запись"), 0},
        {kCmdDvrChannel1, s::kDvrChannel1, QT_TR_NOOP("Канал 1"), 0},
        {kCmdDvrChannel1 + 1, s::kDvrChannel1 + 1, QT_TR_NOOP("Канал 2"), 0},
        {kCmdDvrChannel1 + 2, s::kDvrChannel1 + 2, QT_TR_NOOP("Канал 3"), 0},
        {kCmdDvrChannel1 + 3, s::kDvrChannel1 + 3, QT_TR_NOOP("Канал 4"), 0},
        {kCmdDvrMultiView, s::kFourCameras, QT_TR_NOOP("4 камеры"), 0},
        {kCmdDvrMenu, s::kDvrMenu, QT_TR_NOOP("Меню"), 0},
        {kCmdDvrUp, s::kDvrUp, QT_TR_NOOP("Вверх"), 0},
        {kCmdDvrDown, s::kDvrDown, QT_TR_NOOP("Вниз"), 0},
        {kCmdDvrSelect, s::kDvrSelect, QT_TR_NOOP("Выбор"), 0},
    };
    for (const Row& row : rows)
        AddButton(row.id, row.bitmap, row.tooltip[0] ? tr(row.tooltip) : QString(), row.kind);
    // The template's further DVR keys stay hidden.
    const Row hidden[] = {
        {kCmdDvrChannel5, s::kDvrChannel5, QT_TR_NOOP("Канал 5"), 0},
        {kCmdDvrChannel5 + 1, s::kDvrChannel5 + 1, QT_TR_NOOP("Канал 6"), 0},
        {kCmdDvrChannel5 + 2, s::kDvrChannel5 + 2, QT_TR_NOOP("Канал 7"), 0},
        {kCmdDvrChannel5 + 3, s::kDvrChannel5 + 3, QT_TR_NOOP("Канал 8"), 0},
        {kCmdDvrChannel5 + 4, s::kDvrChannel5 + 4, QT_TR_NOOP("Канал 9"), 0},
        {kCmdDvrSequence, s::kDvrSequence, QT_TR_NOOP("Sequence"), 0},
        {kCmdDvrFourOfNine, s::kFourCameras, QT_TR_NOOP("4 камеры"), 0},
    };
    for (const Row& row : hidden) AddButton(row.id, row.bitmap, tr(row.tooltip))->hide();

    m_title = new CTransparentStatic(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->SetTextColour(QColor(220, 228, 238));

    m_status = new CStatusPanel(this);
    m_status->SetSprite(skin::kStatusSprite);

    m_position = new CSkinSlider(kPositionBar, this);
    m_position->SetFillMode(true);
    m_position->SetTrackBitmaps(skin::kPositionTrack, skin::kPositionTrackFilled, false, 0, 0, 0);
    m_position->SetThumbBitmaps(skin::kPositionThumb, skin::kPositionThumbPressed, false, 0, 0, 0);
    m_position->SetRange(0, 0);
    m_position->setFocusPolicy(Qt::NoFocus);
    m_timeline = new CTimelineBar(m_position, &m_marks, this);
    m_timeline->SetTimeText([this](const FrameTime& time) {
        return QString::fromStdString(FormatLabelTime(time, m_engine->TimeFormat()));
    });

    m_volume = new CSkinSlider(kVolume, this);
    m_volume->SetTrackBitmaps(skin::kVolumeTrack, skin::kVolumeTrackFilled, true, kKeyFromPixel, 0,
                              0);
    m_volume->SetThumbBitmaps(skin::kVolumeThumb, skin::kVolumeThumbPressed, true, kKeyFromPixel, 0,
                              0);
    m_volume->SetMargins(4, 1, 4, 0);
    m_volume->SetRange(0, kMaxVolume);
    m_volume->SetTooltipText(tr("Уровень"));
    m_volume->setFocusPolicy(Qt::NoFocus);
    for (CSkinSlider* slider : {m_position, m_volume})
        connect(slider, &CSkinSlider::Notify, this, &CMainDlg::OnSlider);
}

// ---- settings ----

void CMainDlg::LoadSettings() {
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

// ---- geometry ----

void CMainDlg::Relayout(bool setSize, int w, int h) {
    if (m_fullScreen) {
        LayOutFullScreen();
        return;
    }
    int W = width(), H = height();
    if (setSize) {
        W = WindowSizeFor(w, h).width();
        H = WindowSizeFor(w, h).height();
        const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = scr ? scr->geometry() : QRect(0, 0, W, H);
        const QRect fitted = FitWindowRect(w, h, area, scr ? scr->availableGeometry() : area);
        setGeometry(fitted);
        W = fitted.width();
        H = fitted.height();
    }
    m_videoArea = QRect(0, 0, W - 5, H - 102);
    ApplyTopmost();
    m_video->setGeometry(VideoAreaOf(W, H));

    m_title->show();
    const int mode = Mode();
    for (const Placement& row : PlacementTable()) {
        QWidget* widget = Button(row.id);
        if (row.id == control::kTitle) widget = m_title;
        if (row.id == control::kStatusBar) widget = m_status;
        if (row.id == control::kPositionBar) widget = m_position;
        if (row.id == control::kVolume) widget = m_volume;
        if (!widget) continue;
        if (!IsShown(row, mode, W)) {
            widget->hide();
            continue;
        }
        if (row.id == control::kStatusBar) {
            widget->setGeometry(StatusBarRect(W, H));
        } else if (row.id == control::kPositionBar) {
            widget->setGeometry(PositionBarRect(W, H, widget->height()));
        } else if (row.id == control::kTitle) {
            widget->setGeometry(row.x, row.y, kTitleWidthEnd - row.x, 20);
        } else {
            widget->move(PlaceOf(row, W, H));
        }
        widget->show();
    }
    update();
    if (setSize) m_standardRect = geometry();
    m_laidOut = true;
}

void CMainDlg::ApplyTopmost() {
    const bool on = m_settings.alwaysOnTop != 0;
    if (on == m_topmost) return;
    m_topmost = on;
    // Changing a flag hides the window; show it again where it was.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    CSkinDialog::resizeEvent(event);
    if (m_fullScreen) LayOutFullScreen();  // at once: nothing else is on the screen
    if (m_laidOut) m_relayoutPending = true;
}

void CMainDlg::Maximize() {
    showMaximized();
    m_maximized = true;
    m_standardSize = false;
}

void CMainDlg::Restore() {
    showNormal();
    m_standardSize = true;
    m_maximized = false;
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    if (m_fullScreen) return;  // the black around the picture neither moves nor sizes
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && p.x() > width() - kCornerGrip &&
        p.y() > height() - kCornerGrip) {
        m_resizing = true;
        m_resizeOffset = QPoint(width() - p.x(), height() - p.y());
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_fullScreen) return;
    const QPoint p = event->position().toPoint();
    const bool inCorner = p.x() > width() - kCornerGrip && p.y() > height() - kCornerGrip;
    if (inCorner || m_resizing)
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
    if (!m_resizing) return;
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize minimum = MinimumWindowSize(scr ? scr->availableGeometry() : QRect());
    const int W = std::max(minimum.width(), p.x() + m_resizeOffset.x());
    const int H = std::max(minimum.height(), p.y() + m_resizeOffset.y());
    resize(W, H);
    Relayout();
}

void CMainDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (m_resizing && event->button() == Qt::LeftButton) m_resizing = false;
    CSkinDialog::mouseReleaseEvent(event);
}

void CMainDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_fullScreen) return;
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (scr && width() < scr->geometry().width())
        Maximize();
    else
        Restore();
}

// ---- modes ----

int CMainDlg::Mode() const {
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
            m_status->SetState(state);
            m_status->update();
        }
        const int playState = m_engine->PlayState();
        m_status->SetPlayState(playState);
        const QString stateText = PlayStateText(playState, m_engine->Speed());
        if (Mode() == kModePlayer) {
            // A bar being dragged belongs to the user until it is let go.
            if (!m_position->IsDragging())
                m_position->SetPos(int(m_engine->Position() / kPositionUnit));
            FrameTime time;
            const QString timeText =
                m_engine->CurrentTime(&time)
                    ? QString::fromStdString(FormatLabelTime(time, m_engine->TimeFormat()))
                    : QStringLiteral(" ");
            m_position->SetTooltipText(timeText);
            m_status->SetTexts(stateText, timeText);
        } else {
            ShowLinkState(m_engine->IsLinkLost() != 0);
        }
        if (id == kTimerFast && m_engine->AviActive() && m_aviLowSpeed) m_engine->AviTick().Set();
        if (id == kTimerStatus) {
            m_engine->CheckAviCapture();
            UpdateCommandStates();
        }
    }
    if (id == kTimerSlow && m_relayoutPending) {
        m_relayoutPending = false;
        Relayout();
    }
}

bool CMainDlg::CommandEnabled(int id) const {
    using namespace control;
    const CPlayerEngine& e = *m_engine;
    const int mode = Mode();
    // A button of the other mode's strip is hidden in this one, and its command is off with
    // it. Ctrl+O is an accelerator, and those work in both modes.
    if (id != kOpenFile && !InModeStrip(id, mode)) return false;
    if (IsPlayControl(id)) return e.PlayState() != kStateStopped;
    // DVR keys, the hidden buttons' among them, are for a connected DVR in client mode only.
    if (CommandKeyCode(id)) return mode == kModeClient && e.IsConnected() != 0;
    switch (id) {
        case kCloseRecording:
            return e.IsRecordingOpen();
        case kGoToTime:
        case kMarkIn:
        case kMarkOut:
        case kSaveClip:
        case kExportVideo:
            // The file stays open after closing; playing or paused is what counts as open.
            return mode == kModePlayer && e.PlayState() != kStateStopped;
        case kClearMarks:
            return mode == kModePlayer && m_marks.Any();
        case kResetZoom:
            return m_videoWnd.IsZoomed();
        case kLocalRecordingStart:
            return e.IsConnected() && !e.IsLocalRecording();
        case kLocalRecordingStop:
            return e.IsLocalRecording() != 0;
        case kConnect:
        case kConnectToDvr:
            return !m_connecting;  // a name lookup is running
        default:
            return true;
    }
}

bool CMainDlg::CommandChecked(int id) const {
    using namespace control;
    switch (id) {
        case kShowTime:
            return m_engine->ShowTime() != 0;
        case kAlwaysOnTop:
            return m_settings.alwaysOnTop != 0;
        case kStandardSize:
            return m_standardSize;
        case kMaximize:
            return m_maximized;
        case kSize448:
            return m_videoArea.size() == QSize(640, 448);
        case kSize544:
            return m_videoArea.size() == QSize(640, 544);
        case kPlayerMode:
            return Mode() == kModePlayer;
        case kClientMode:
            return Mode() == kModeClient;
        case kSound:
            return m_engine->Mute() != 0;
        case kFullScreen:
            return m_fullScreen;
        default:
            return false;
    }
}

void CMainDlg::UpdateCommandStates() {
    for (auto& [id, button] : m_buttons) {
        button->setEnabled(CommandEnabled(id));
        if (id == control::kSound) button->SetCheck(CommandChecked(id));
    }
    const QString connectText = m_engine->HasThread() ? tr("Отключение") : tr("&Соединение...");
    for (QMenu* menu : {m_playerMenu, m_clientMenu}) {
        if (!menu) continue;
        for (QAction* action : CommandActions(menu)) {
            const int id = CommandOf(action);
            action->setEnabled(CommandEnabled(id));
            if (action->isCheckable()) action->setChecked(CommandChecked(id));
            if (id == control::kConnect) action->setText(connectText);
        }
    }
}

void CMainDlg::CreateMenus() {
    m_playerMenu = BuildPopupMenu(PlayerMenuLines(), this);
    m_clientMenu = BuildPopupMenu(ClientMenuLines(), this);
    for (QMenu* menu : {m_playerMenu, m_clientMenu}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainDlg::UpdateCommandStates);
        for (QAction* action : CommandActions(menu)) {
            const int id = CommandOf(action);
            // Items with a check rule show a check mark while it holds.
            action->setCheckable(HasCheckRule(id));
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            // A selection moving over the items refreshes them too.
            connect(action, &QAction::hovered, this, &CMainDlg::UpdateCommandStates);
        }
    }
}

void CMainDlg::ShowPopupMenu(const QPoint& globalPos) {
    QMenu* menu = PopupMenu(Mode());
    UpdateCommandStates();
    menu->popup(globalPos);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowPopupMenu(event->globalPos());
    event->accept();
}

// ---- commands ----

void CMainDlg::OnCommand(int id) {
    using namespace control;
    CPlayerEngine& e = *m_engine;
    // A disabled command is ignored whichever way it came (an accelerator among them), and
    // so is every command once the window is leaving.
    if (m_exiting || !CommandEnabled(id)) return;
    switch (id) {
        case kOpenFile: {
            const QString path = AskFileToOpen();
            if (!path.isEmpty()) OpenRecording(path, 0);
            return;
        }
        case kCloseRecording:
            CloseRecording();
            return;
        case kOpenDisk:
            OpenDisk();
            return;
        case kOpenDiskImage: {
            const QString path = AskDiskImageToOpen();
            if (!path.isEmpty()) OpenRecording(path, 1);
            return;
        }
        case kGoToTime:
            GoToTimeCommand();
            return;
        case kMarkIn:
            m_marks.SetIn(e.Position());
            m_timeline->update();  // the marks are drawn over the bar
            return;
        case kMarkOut:
            m_marks.SetOut(e.Position());
            m_timeline->update();
            return;
        case kClearMarks:
            m_marks.Clear();
            m_timeline->update();
            return;
        case kSaveClip:
            SaveClipCommand();
            return;
        case kExportVideo:
            ExportVideoCommand();
            return;
        case kFullScreen:
            ToggleFullScreen();
            return;
        case kResetZoom:
            ResetZoom();
            return;
        case kShowTime:
            e.SetShowTime(e.ShowTime() ? 0 : 1);
            return;
        case kAlwaysOnTop:
            m_settings.alwaysOnTop = m_settings.alwaysOnTop ? 0 : 1;
            ApplyTopmost();
            return;
        case kPlayerOptions:
            PlayerOptions();
            return;
        case kNetOptions:
            NetOptions();
            return;
        case kAbout: {
            CAboutDlg about(this);
            RunDialog(about);
            return;
        }
        case kLocalRecordingStart:
            StartLocalRecording();
            return;
        case kLocalRecordingStop:
            e.StopLocalRecording();
            return;
        case kSnapshot:
            OnSnapshot();
            return;
        case kAvi:
            e.AviCommand();
            return;
        case kStandardSize:
            Restore();
            return;
        case kMaximize:
            Maximize();
            return;
        case kSize448:
            RelayoutForVideo(640, 448);
            return;
        case kSize544:
            RelayoutForVideo(640, 544);
            return;
        case kPlay:
            e.Play(1);
            return;
        case kReversePlay:
            e.PlayBackward(1);
            return;
        case kPause:
            e.Pause();
            return;
        case kFastForward:
            e.FastForward();
            return;
        case kRewind:
            e.FastBackward();
            return;
        case kNextFrame:
            e.StepForward();
            return;
        case kPreviousFrame:
            e.StepBackward();
            return;
        case kOneCamera:
            e.SetLayout(1, -1);
            return;
        case kFourCameras:
            e.SetLayout(4, -1);
            return;
        case kNineCameras:
            e.SetLayout(9, -1);
            return;
        case kSixteenCameras:
            e.SetLayout(16, -1);
            return;
        case kSound:
            e.SetMute(e.Mute() ? 0 : 1);
            Button(kSound)->SetCheck(e.Mute());
            return;
        case kConnect:
            ConnectCommand();
            return;
        case kConnectToDvr:
            ConnectToDvrCommand();
            return;
        case kPlayerMode:
            ToPlayerMode();
            return;
        case kClientMode:
            ToClientMode();
            return;
        case kMinimize:
            showMinimized();
            return;
        case kClose:
            ExitB();
            return;
        case kExit:
            ExitA();
            return;
        default:
            break;
    }
    if (const auto code = CommandKeyCode(id)) e.SendKey(*code);
}

void CMainDlg::ReadRunningValues(Settings& s) const {
    const CPlayerEngine& e = *m_engine;
    s.showTime = e.ShowTime();
    s.repeat = e.Repeat();
    s.timeFormat = e.TimeFormat();
    s.volume = int(e.Volume());
    s.mute = e.Mute();
    s.useDDraw = e.UseDirectDraw();
    s.autoReconnection = e.AutoReconnect();
    s.timeoutMs = e.GetTimeout();
    s.mouseMode = GetMouseMode();
}

void CMainDlg::PlayerOptions() {
    Settings running = m_settings;
    ReadRunningValues(running);
    CPlayerOptionsDlg dialog(running, this);
    if (!RunDialog(dialog)) return;
    const Settings& v = dialog.Values();
    m_settings.alwaysOnTop = v.alwaysOnTop;
    ApplyTopmost();
    m_engine->SetShowTime(v.showTime);
    m_settings.capturePath = v.capturePath;
    m_settings.snapshotFormat = v.snapshotFormat;
    m_engine->SetRepeat(v.repeat);
    m_engine->SetTimeFormat(v.timeFormat);
    m_engine->SetUseDirectDraw(v.useDDraw);
    if (v.language != m_settings.language) {
        m_settings.language = v.language;
        // The windows take their texts when they are made.
        ShowMessage(tr("Язык сменится при следующем запуске программы."));
    }
}

void CMainDlg::NetOptions() {
    Settings running = m_settings;
    ReadRunningValues(running);
    CNetOptionsDlg dialog(running, this);
    if (!RunDialog(dialog)) return;
    const Settings& v = dialog.Values();
    m_settings.alwaysOnTop = v.alwaysOnTop;
    ApplyTopmost();
    m_engine->SetAutoReconnect(v.autoReconnection);
    m_engine->SetUseDirectDraw(v.useDDraw);
    m_engine->SetRepeat(v.repeat);
    m_settings.ddnsIp = v.ddnsIp;
    m_settings.ddnsPort = v.ddnsPort;
    m_settings.localRecordingPath = v.localRecordingPath;
    m_engine->SetTimeout(v.timeoutMs);
    SetMouseMode(v.mouseMode);
}

void CMainDlg::OpenDisk() {
    DriveListModel model;
    LoadDriveList(model);
    CDriveListDlg dialog(model, this);
    // With no drive listed nothing is opened, and the open recording stays.
    if (!RunDialog(dialog) || model.ChosenPath().empty()) return;
    OpenRecording(QString::fromStdString(model.ChosenPath()), true);
}

void CMainDlg::StartLocalRecording() {
    // The recorder reports a file it cannot make itself.
    m_engine->StartLocalRecording(
        PrepareLocalRecording(m_settings.localRecordingPath, std::time(nullptr)));
}

void CMainDlg::OnSnapshot() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string& folder = m_settings.capturePath;
    // One level only; a failure shows as no file, and nothing is said either way.
    if (folder.size() >= 2) QDir().mkdir(QFile::decodeName(folder.c_str()));
    m_engine->Snapshot(FreeSnapshotPath(folder, std::time(nullptr), m_settings.snapshotFormat));
    QApplication::restoreOverrideCursor();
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
    using namespace control;
    CPlayerEngine& e = *m_engine;
    if (Mode() != kModePlayer) return;
    if (key == PlayerKey::KeyList) {
        ShowMessage(
            tr("Пробел: воспроизведение или пауза\n"
               ". и ,: кадр вперёд и назад\n"
               "[ и ]: медленнее и быстрее\n"
               "Влево и вправо: около 10 секунд назад и вперёд\n"
               "Home и End: в начало и в конец\n"
               "S: фото\n"
               "I и O: метки начала и конца фрагмента\n"
               "Ctrl+G: перейти ко времени\n"
               "Колесо мыши в режиме 1 камеры: увеличение, Esc: сброс\n"
               "F11: полноэкранный режим\n"
               "F1: этот список"));
        return;
    }
    if (key == PlayerKey::GoToTime) {
        OnCommand(kGoToTime);
        return;
    }
    if (key == PlayerKey::Snapshot) {
        OnCommand(kSnapshot);
        return;
    }
    if (key == PlayerKey::MarkIn || key == PlayerKey::MarkOut) {
        OnCommand(key == PlayerKey::MarkIn ? kMarkIn : kMarkOut);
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
        case PlayerKey::StepForward:
            OnCommand(kNextFrame);
            return;
        case PlayerKey::StepBackward:
            OnCommand(kPreviousFrame);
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

// ---- the AVI command's questions ----

bool CMainDlg::WindowAviUi::AskYesNo(const std::string& question) {
    const bool yes = m_owner.AskYesNo(EngineText(question));
    m_owner.m_aviLowSpeed = yes;
    return yes;
}

bool CMainDlg::WindowAviUi::ChooseSavePath(const AviSaveDialog& dialog, std::string* path) {
    QString chosen;
    if (!m_owner.ChooseAviPath(dialog, &chosen) || chosen.isEmpty()) return false;
    *path = QFile::encodeName(chosen.left(int(dialog.capacity))).toStdString();
    return true;
}

void CMainDlg::WindowAviUi::ShowAviButton(const std::string& text) {
    const bool finishing = text == kAviFinishText;
    if (!finishing) m_owner.m_aviLowSpeed = false;
    CSkinButton* button = m_owner.Button(control::kAvi);
    button->SetBitmap(finishing ? skin::kAviStop : skin::kAviStart, {.masked = true});
    button->SetTooltipText(EngineText(text));
    button->update();
}

bool CMainDlg::AskYesNo(const QString& question) {
    if (m_exiting) return false;
    return QMessageBox::question(this, QString::fromLatin1(kWindowText), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool CMainDlg::ChooseAviPath(const AviSaveDialog& dialog, QString* path) {
    if (m_exiting) return false;
    // The file chosen last time, else the default name in the capture folder.
    const QString initial = dialog.initialPath.empty()
                                ? QDir(ExistingFolder({m_settings.capturePath}))
                                      .filePath(QFile::decodeName(dialog.defaultName.c_str()))
                                : QFile::decodeName(dialog.initialPath.c_str());
    return RunSaveDialog(this, dialog.filter, QString::fromStdString(dialog.defaultExtension),
                         initial, path);
}

// ---- dialogs ----

bool CMainDlg::RunDialog(QDialog& dialog) {
    if (m_exiting) return false;
    return dialog.exec() == QDialog::Accepted;
}

void CMainDlg::LoadDriveList(DriveListModel& model) {
    model.Load();
}

QString CMainDlg::AskDiskImageToOpen() {
    return QFileDialog::getOpenFileName(this, tr("Открыть образ диска"),
                                        ExistingFolder({m_settings.lastOpenFolder}),
                                        tr("All Files (*.*)"));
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
        ShowMessage(tr("Это не запись: %1").arg(path));
        return;  // what was open stays open
    }
    if (m_engine->IsRecordingOpen()) CloseRecording();
    m_marks.Clear();
    m_engine->SetSpeed(1.0);
    m_engine->OpenRecording(QFile::encodeName(path).toStdString(), isDrive);
    const uint64_t size = m_engine->Size();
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
}

void CMainDlg::CloseRecording() {
    StopTimeline();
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
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OpenDroppedFiles(paths);
    event->acceptProposedAction();
}

// ---- sliders ----

void CMainDlg::OnSlider(uint32_t message, int controlId, int position) {
    if (controlId == control::kVolume) {
        m_engine->SetVolume(uint32_t(position));
        return;
    }
    // The position bar seeks while it is dragged; letting it go seeks no more.
    if (controlId == control::kPositionBar && message == WM_SLIDER_TRACK &&
        uint64_t(position) != m_engine->Position() / kPositionUnit)
        m_engine->Seek(uint64_t(position) * kPositionUnit);
}

// ---- connecting ----

bool CMainDlg::RunConnectDialog(CConnectDlg& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void CMainDlg::AutoConnect() {
    m_autoConnect = false;
    if (Mode() != kModeClient) ToClientMode();
    m_settings.ipAddress = m_commandLine.ipValue;
    m_settings.port = m_commandLine.Port();
    ConnectCommand();
}

void CMainDlg::ShowLinkState(bool lost) {
    const QString text = lost ? tr("Связь потеряна, переподключение…") : QString();
    if (m_status->Text1() != text) m_status->SetTexts(text, QString());
    m_video->SetStale(lost);
}

void CMainDlg::ShowConnectButton(bool connected) {
    CSkinButton* button = Button(control::kConnect);
    button->SetBitmap(connected ? skin::kDisconnect : skin::kConnect, {.masked = true});
    button->SetTooltipText(connected ? tr("Отключение") : tr("Соединение"));
    button->update();
}

void CMainDlg::ConnectCommand() {
    if (m_connecting) return;  // a name lookup is still running
    if (m_engine->HasThread()) {
        m_engine->Disconnect();
        ShowConnectButton(false);
        m_status->update();
        return;
    }
    std::string password;
    if (!AskConnection(&password)) return;
    StartConnection(std::move(password));
}

void CMainDlg::ConnectToDvrCommand() {
    if (m_connecting) return;
    if (Mode() == kModeClient) {
        ConnectCommand();
        return;
    }
    // Player mode stays as it is, the recording playing, until the user confirms.
    std::string password;
    if (!AskConnection(&password)) return;
    ToClientMode();
    StartConnection(std::move(password));
}

bool CMainDlg::AskConnection(std::string* password) {
    CConnectDlg dialog(this);
    dialog.ipAddress = QString::fromStdString(m_settings.ipAddress);
    dialog.port = m_settings.port;
    dialog.dynamicIp = m_settings.dynamicIp;
    dialog.dvrName = QString::fromStdString(m_settings.dvrName);
    if (!RunConnectDialog(dialog)) return false;
    m_settings.ipAddress = dialog.ipAddress.toStdString();
    m_settings.port = dialog.port;
    m_settings.dynamicIp = dialog.dynamicIp;
    m_settings.dvrName = dialog.dvrName.toStdString();
    *password = dialog.password.toStdString();
    return true;
}

void CMainDlg::StartConnection(std::string password) {
    if (m_settings.dynamicIp) {
        // The session thread asks the relay server; nothing here waits on the network.
        if (!m_engine->ConnectByName(m_settings.ddnsIp, m_settings.ddnsPort, m_settings.dvrName,
                                     password)) {
            ShowMessage(QString::fromStdString(m_engine->LastError()));
            return;
        }
        ShowConnectButton(true);
        m_status->update();
        return;
    }
    // A host name can take seconds to look up: do it off this thread, and show meanwhile
    // that the window is connecting.
    m_connecting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Button(control::kConnect)->setEnabled(false);
    // The window's timer collects the answer (CheckLookup). A lookup that outlives the
    // window keeps its record alive itself and is forgotten.
    auto lookup = std::make_shared<HostLookup>();
    lookup->port = m_settings.port;
    lookup->password = std::move(password);
    m_lookup = lookup;
    std::thread([lookup, address = m_settings.ipAddress] {
        std::string resolved = ResolveHost(address);
        std::lock_guard lock(lookup->lock);
        lookup->address = std::move(resolved);
        lookup->done = true;
    }).detach();
}

void CMainDlg::CheckLookup() {
    if (!m_lookup) return;
    std::string address, password;
    {
        std::lock_guard lock(m_lookup->lock);
        if (!m_lookup->done) return;
        address = m_lookup->address;
        password.swap(m_lookup->password);
    }
    const int port = m_lookup->port;
    m_lookup.reset();
    FinishConnect(address, port, std::move(password));
}

void CMainDlg::FinishConnect(const std::string& address, int port, std::string password) {
    m_connecting = false;
    QApplication::restoreOverrideCursor();
    Button(control::kConnect)->setEnabled(true);
    if (m_exiting) return;
    const int ok = m_engine->Connect(address, port, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!ok) {
        ShowMessage(QString::fromStdString(m_engine->LastError()));
        return;
    }
    ShowConnectButton(true);
    m_status->update();
}

QString CMainDlg::DeniedText(const std::string& lastError, const std::string& dvrName) {
    if (lastError == kRelayUnknownNameText)
        return tr("Сервер динамического IP не знает DVR с именем \"%1\".")
            .arg(QString::fromStdString(dvrName));
    if (lastError.empty()) return tr("Incorrect password.");
    return QString::fromStdString(lastError);
}

void CMainDlg::OnNotify(uint32_t message, intptr_t, intptr_t) {
    switch (message) {
        case WM_NET_STATUS:
            break;
        case WM_NET_CLOSED:
            // Late notices of a session already ended here are dropped. The session may have
            // seen the connection close just after the notice and be reopening it: it is
            // still the DVR's ending.
            if (!m_engine->IsConnected() && !(Mode() == kModeClient && m_engine->HasThread()))
                break;
            m_engine->Disconnect();
            ShowConnectButton(false);
            m_status->update();
            ShowMessage(tr("Disconnected by server."));
            break;
        case WM_NET_DENIED: {
            // The DVR's own reason ("Too many client." is no wrong password), or what the
            // relay lookup ran into.
            const QString reason = DeniedText(m_engine->LastError(), m_settings.dvrName);
            m_engine->Disconnect();
            ShowConnectButton(false);
            ShowMessage(reason);
            break;
        }
        case WM_NET_LOGINFAILED: {
            // The session has ended without a word; say why, and end the live loop too so
            // that the button's Connect state is what the next press does.
            const QString reason = QString::fromStdString(m_engine->LastError());
            m_engine->Disconnect();
            ShowConnectButton(false);
            m_status->update();
            ShowMessage(reason);
            break;
        }
        case WM_VIDEO_DBLCLK: {
            const DisplayLayout layout = m_engine->Layout();
            m_engine->SetLayout(layout.cells, layout.page);
            break;
        }
        default:
            break;
    }
}

void CMainDlg::ShowMessage(const QString& text) {
    if (m_exiting) return;  // nobody is there to read it
    QMessageBox::information(this, QString::fromLatin1(kWindowText), text);
}

// ---- ways out ----

bool CMainDlg::ConfirmExit() {
    const bool local = m_engine->IsLocalRecording() != 0;
    const bool avi = m_engine->AviActive() != 0;
    if (!local && !avi) return true;
    const QString running = local && avi ? tr("Идут локальная запись и запись в AVI.")
                            : local ? tr("Идёт локальная запись.")
                                    : tr("Идёт запись в AVI.");
    return AskYesNo(running + "\n" + tr("Завершить запись и выйти из программы?"));
}

void CMainDlg::ExitA() {
    if (m_exiting || !ConfirmExit()) return;
    m_exiting = true;
    SaveSettings();
    StopWritingWork();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    Finish();
}

void CMainDlg::ExitB() {
    if (m_exiting || !ConfirmExit()) return;
    m_exiting = true;
    StopWritingWork();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    SaveSettings();
    Finish();
}

void CMainDlg::ExitC() {
    if (m_exiting || !ConfirmExit()) return;
    m_exiting = true;
    StopWritingWork();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    SaveSettings();
    Finish();
}

void CMainDlg::StopWritingWork() {
    StopExport();
    if (m_engine->AviActive()) {
        m_engine->AviFinish();
        m_videoWnd.SetCompositeCapture(false);
    }
    if (m_engine->IsLocalRecording()) m_engine->StopLocalRecording();
}

void CMainDlg::CommitSessionData() {
    if (m_exiting) return;
    StopWritingWork();
    SaveSettings();
}

void CMainDlg::QuitWithoutAsking() {
    if (m_exiting) return;
    m_exiting = true;
    // A second signal while this runs ends the program at once, still removing the
    // temporary files of unfinished writes.
    RemoveTemporaryFilesOnSignals();
    StopWritingWork();
    StopTimeline();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    SaveSettings();
    // Nobody is there to answer the dialogs still open: each one's command goes on as if
    // it had been cancelled, and finds the window leaving.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog != this && dialog->isVisible()) dialog->reject();
    }
    Finish();
}

void CMainDlg::Finish() {
    StopExport();
    for (QTimer* timer : m_timers)
        if (timer) timer->stop();
    done(0);
}

void CMainDlg::reject() {
    // Esc steps back one thing at a time: what is awaited or waits for the jump's size, the
    // zoom, then full screen, then the program.
    if (m_awaiting) {
        m_recording->Cancel(m_awaiting);
        return;
    }
    if (m_pendingJumps) {
        m_pendingJumps = 0;
        return;
    }
    if (m_videoWnd.IsZoomed()) {
        ResetZoom();
        return;
    }
    if (m_fullScreen) {
        ToggleFullScreen();
        return;
    }
    ExitA();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (!m_exiting) ExitA();
    // Answered No while recording: the window stays.
    if (!m_exiting) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // Enter does not close the window; Esc leaves through reject(). In Client mode Esc is
    // the DVR's menu key (the key hook has it), and the window is left by its close button
    // or Alt+F4.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    if (event->key() == Qt::Key_Escape && Mode() == kModeClient) {
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button(control::kWindowIcon) && event->type() == QEvent::MouseButtonDblClick) {
        ExitC();
        return true;
    }
    return CSkinDialog::eventFilter(watched, event);
}

// ---- queries ----

CSkinButton* CMainDlg::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QString CMainDlg::TitleText() const {
    return m_titleText;
}

QImage CMainDlg::Screenshot() {
    QImage shot = grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion region = mask();
    if (region.isEmpty()) return shot;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!region.contains(QPoint(x, y))) shot.setPixel(x, y, 0);
    return shot;
}

}  // namespace quorvan

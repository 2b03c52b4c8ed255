// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/video_wnd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "present/no_video_picture.h"
#include "present/snapshot.h"
#include "present/snapshot_png.h"

namespace quorvan {

// Holds the drawing lock; when the outermost scope ends and something was drawn, the
// lock is let go first and then the widget is asked to repaint.
class CVideoWnd::DrawScope {
  public:
    // The cast lets const getters take the lock too, since locking changes the depth counter.
    explicit DrawScope(const CVideoWnd& wnd) : m_wnd(const_cast<CVideoWnd&>(wnd)) {
        m_wnd.m_lock.lock();
        ++m_wnd.m_lockDepth;
    }
    ~DrawScope() {
        // Depth and dirty flag are read and reset while the lock is still held. An inner scope
        // leaves m_dirty for the outermost one: OnSize holds depth 1 and RedrawAll depth 2, so
        // drawing there asks for a repaint only when OnSize ends and the depth reaches 0.
        const bool fire = --m_wnd.m_lockDepth == 0 && m_wnd.m_dirty;
        if (fire) m_wnd.m_dirty = false;
        m_wnd.m_lock.unlock();
        if (fire) m_wnd.FireRepaint();
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

  private:
    CVideoWnd& m_wnd;
};

namespace {

// One luma byte per pixel, 143360 in all, followed by half as many chroma bytes, 71680: the same
// 3/2 bytes per pixel that StorePicture copies.
constexpr size_t kBlackLumaBytes = 640 * 224;
constexpr size_t kBlackChromaBytes = 640 * 224 / 2;

// Bounds the index by the size of the per-channel arrays, not by the current channel count.
// Getters therefore still answer for a channel above m_channels, while AcceptPicture is stricter.
bool ValidChannel(int channel) {
    return channel >= 0 && channel < kMaxChannels;
}

constexpr int kPaintBandRows = 64;

// The screen's pixel size for its colour depth. A screen of depth 24 keeps its pixels in 32
// bits (an X server's pixmap format for it, Wayland's buffers), and Qt draws windows on it
// from 32-bit images: pictures in packed 24-bit pixels would be widened on every repaint.
int ScreenBitsPerPixel(int depth) {
    return depth == 24 ? 32 : depth;
}

// A row of a 24-bit BGR picture (blue, green, red in that order) as opaque 32-bit pixels.
void Bgr24ToRgb32(const uint8_t* in, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
}

}  // namespace

// The sizes are set for all channels before any buffer is allocated, so a channel left without a
// buffer still has a valid size.
CVideoWnd::CVideoWnd(MessageSink* sink) : m_sink(sink) {
    InitColourTables();
    for (int i = 0; i < kMaxChannels; ++i) {
        m_pictureWidth[i] = 640;
        m_pictureHeight[i] = 224;
    }
    // Each channel starts with a black 640 x 224 picture. A channel whose buffer cannot be
    // had refuses its pictures; the user hears of it once.
    for (int i = 0; i < kMaxChannels; ++i) {
        // Each buffer has the full kChannelPictureBytes whatever size its pictures have, so
        // storing a picture never allocates. On failure nothrow gives a null pointer, which
        // AcceptPicture tests.
        m_pictures[i].reset(new (std::nothrow) uint8_t[kChannelPictureBytes]);
        if (!m_pictures[i]) {
            MessageSink& out = m_sink ? *m_sink : DefaultMessageSink();
            out.Show(UserMessage{std::string(kYuvBufAllocationFailedMessage), {}, {}});
            // Stopping at the first failure keeps the message to one; the channels after this one
            // stay without buffers as well.
            break;
        }
        uint8_t* p = m_pictures[i].get();
        std::memset(p, 0, kChannelPictureBytes);
        // 128 is neutral chroma. With zeros left here the picture would come out green instead of
        // black.
        std::memset(p + kBlackLumaBytes, 128, kBlackChromaBytes);
    }
    // May be null: PresentPlain then refuses pictures and RedrawAll leaves stored ones out on the
    // plain path. The accelerated path does not use this buffer.
    m_rgb.reset(new (std::nothrow) uint8_t[kPlainRgbBytes]);
    m_font = MakeLabelFont(16, 0, 500, false, QStringLiteral("Verdana"));
    // Needs m_font, so it comes after the line above.
    RebuildLabelStyles();
    m_noVideo = MakeNoVideoPicture();
    m_noVideoSwapped = m_noVideo.rgbSwapped();
    m_maps.Reserve(kMaxCompositeWidth);
    RefreshScreenFormat();
}

CVideoWnd::~CVideoWnd() {
    Destroy();
}

// ---------------------------------------------------------------------------------------
// Window

int CVideoWnd::Create(int width, int height) {
    {
        // OnSize returns early unless m_created is set, so this comes first. The scope ends before
        // the call, and OnSize asks for the screen format without the lock held.
        DrawScope scope(*this);
        m_created = true;
    }
    OnSize(width, height);
    return 1;
}

// Stored pictures, layout and label settings survive. m_ready and m_recreateRequest also stay as
// they were, and that is what lets RecreateSurfaces build the accelerated surfaces again if Create
// is called later.
void CVideoWnd::Destroy() {
    DrawScope scope(*this);
    ReleaseSurfaces();
    m_composite.Surface().Clear();
    m_composite.Canvas().Clear();
    m_window.Clear();
    m_created = false;
    m_width = m_height = 0;
}

bool CVideoWnd::IsWindow() const {
    DrawScope scope(*this);
    return m_created;
}

// Before Create this only refreshes the screen format. Afterwards the order matters: the window
// picture must have its new size before RecreateSurfaces, which needs it to exist, and the
// surfaces must be in place before RedrawAll draws on them.
void CVideoWnd::OnSize(int width, int height) {
    RefreshScreenFormat();
    DrawScope scope(*this);
    if (!m_created) return;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // An empty size, such as 0 x 300, drops the window picture, so Paint draws nothing and Grab
    // returns a null image until a real size arrives.
    if (m_width == 0 || m_height == 0) {
        m_window.Clear();
        return;
    }
    // The window picture follows the size; its old content is of no use at the new one.
    const int format = m_primary ? m_primaryFormat : m_screenFormat.load();
    if (m_window.width() != m_width || m_window.height() != m_height) {
        m_window.Create(m_width, m_height, format == Rgb24 ? Rgb24 : Rgb32);
        m_window.Fill(0);
        // The new window picture is black and no longer matches the back buffer, so the next
        // presentation has to copy the whole buffer and not just one cell.
        m_backShown = false;
        MarkDirty();
    }
    // The same maps serve window cells and composite cells, so room is kept for the wider of the
    // two.
    m_maps.Reserve(std::max(m_width, kMaxCompositeWidth));
    ComputeLayout();
    RecreateSurfaces();
    RedrawAll();
}

int CVideoWnd::ClientWidth() const {
    DrawScope scope(*this);
    return m_width;
}

int CVideoWnd::ClientHeight() const {
    DrawScope scope(*this);
    return m_height;
}

// Once this returns the old request is no longer called, because FireRepaint calls it under the
// same mutex. The pending flag is reset since drawing done before a request was installed sets it
// too, and the new request would otherwise never be called.
void CVideoWnd::SetRepaintRequest(std::function<void()> request) {
    std::lock_guard<std::mutex> hold(m_hookLock);
    m_repaintRequest = std::move(request);
    m_repaintPending = false;
}

// The pointer is kept, not owned, so the notifier must outlive its use here. Null turns the
// notices off.
void CVideoWnd::SetNotifier(Notifier* notifier) {
    m_notifier = notifier;
}

void CVideoWnd::FireRepaint() {
    // One request until the widget has painted: a fast stream of pictures must not
    // flood the GUI thread's queue.
    if (m_repaintPending.exchange(true)) return;
    // The request runs with this mutex held, so it must not call SetRepaintRequest, which would
    // block on the same mutex.
    std::lock_guard<std::mutex> hold(m_hookLock);
    if (m_repaintRequest) m_repaintRequest();
}

void CVideoWnd::MarkDirty() {
    m_dirty = true;
    m_changed = QRegion(0, 0, m_width, m_height);
}

void CVideoWnd::MarkDirty(const CellRect& area) {
    m_dirty = true;
    const QRect rect =
        QRect(area.left, area.top, area.Width(), area.Height()) & QRect(0, 0, m_width, m_height);
    if (!rect.isEmpty()) m_changed += rect;
}

QRegion CVideoWnd::TakeChangedRegion() {
    DrawScope scope(*this);
    m_repaintPending = false;  // under the lock: drawing after this asks again
    QRegion changed;
    changed.swap(m_changed);
    return changed;
}

void CVideoWnd::Paint(QPainter& painter, const QRegion& area) {
    m_repaintPending = false;  // before reading, so that later drawing asks again
    DrawScope scope(*this);
    if (!m_window.Exists()) return;
    const QImage& picture = m_window.image();
    const bool packed = picture.format() == QImage::Format_BGR888;
    // Qt spreads the drawing of an image of 96 rows or more over its thread pool, whose
    // wake-ups cost more than they save at a window's size: the picture goes in bands of
    // fewer rows. A picture of packed 24-bit pixels, which Qt would draw on a 32-bit screen
    // pixel by pixel, is widened to 32 bits here, a band at a time.
    for (const QRect& part : area) {
        const QRect r = part & picture.rect();
        if (r.isEmpty()) continue;
        if (packed && m_paintBand.width() < r.width())
            m_paintBand = QImage(r.width(), kPaintBandRows, QImage::Format_RGB32);
        for (int y = r.top(); y <= r.bottom(); y += kPaintBandRows) {
            const int rows = std::min(kPaintBandRows, r.bottom() + 1 - y);
            if (!packed) {
                painter.drawImage(QPoint(r.left(), y), picture,
                                  QRect(r.left(), y, r.width(), rows));
                continue;
            }
            for (int i = 0; i < rows; ++i)
                Bgr24ToRgb32(picture.constScanLine(y + i) + ptrdiff_t(r.left()) * 3,
                             reinterpret_cast<QRgb*>(m_paintBand.scanLine(i)), r.width());
            painter.drawImage(QPoint(r.left(), y), m_paintBand, QRect(0, 0, r.width(), rows));
        }
    }
    // Hints of the window, never part of the picture: a snapshot or a grab leaves them out.
    const int channel = ZoomableChannel();
    if (channel >= 0) DrawZoomHint(channel, painter, false);
}

QImage CVideoWnd::Grab() const {
    DrawScope scope(*this);
    if (!m_window.Exists()) return QImage();
    // A deep copy is needed: drawing writes through the raw pixel pointer, which bypasses QImage's
    // copy on write, so a shared image would change in the caller's hands.
    return m_window.image().copy();
}

// The result points into the slot's pixels and goes stale as soon as the slot is created anew or
// cleared, so callers build it just before use.
Target CVideoWnd::TargetOf(SurfaceSlot& slot) const {
    return Target{slot.bits(), slot.pitch(), slot.width(), slot.height(),
                  BytesPerPixel(slot.format())};
}

// ---------------------------------------------------------------------------------------
// Engine settings

void CVideoWnd::SetMode(int mode) {
    DrawScope scope(*this);
    // The drawing code tests only for the value 1, which together with composite capture turns the
    // composite on.
    m_mode = mode;
}

int CVideoWnd::Mode() const {
    DrawScope scope(*this);
    return m_mode;
}

void CVideoWnd::SetAviWriter(VideoFrameSink* sink) {
    DrawScope scope(*this);
    m_composite.SetSink(sink);
}

// ---------------------------------------------------------------------------------------
// Display format

void CVideoWnd::RefreshScreenFormat() {
    const int forced = m_formatOverride.load();
    if (forced >= 0) {
        m_screenFormat = forced;
        return;
    }
    // The screen is asked on the GUI thread only; elsewhere the last answer stands.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        m_screenFormat = Rgb32;  // no screen to ask: draw as on a 32-bit display
        return;
    }
    if (QThread::currentThread() != app->thread()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    m_screenFormat = screen ? PixelFormatForDepth(ScreenBitsPerPixel(screen->depth())) : Rgb32;
}

// Any negative value removes the override. Existing surfaces keep their format, since the new one
// is read when they are next built.
void CVideoWnd::SetSurfaceFormatOverride(int pixelFormat) {
    m_formatOverride = pixelFormat < 0 ? -1 : pixelFormat;
    RefreshScreenFormat();
}

int CVideoWnd::DisplayFormat() const {
    return m_screenFormat.load();
}

// m_primaryFormat can be set although a later step of the build failed, so it is reported only
// when the whole path is ready.
int CVideoWnd::SurfaceFormat() const {
    DrawScope scope(*this);
    return m_ready ? m_primaryFormat : kPixelNone;
}

void CVideoWnd::EnsureWindowPicture(int pixelFormat) {
    // Only two window formats exist, so a change from Rgb565 to Rgb32, both shown in 32 bits,
    // leaves the window picture alone.
    const int wanted = pixelFormat == Rgb24 ? Rgb24 : Rgb32;
    if (!m_window.Exists() || m_window.format() == wanted) return;
    // Keep what is shown while the screen's format changes under it.
    const QImage old = m_window.image().copy();
    // Create releases the old pixels, which is why they were copied first.
    m_window.Create(old.width(), old.height(), wanted);
    m_window.Painter().drawImage(0, 0, old);
    m_backShown = false;
    MarkDirty();
}

// ---------------------------------------------------------------------------------------
// Accelerated path state

void CVideoWnd::UseDirectDraw(bool on) {
    if (on) RefreshScreenFormat();
    DrawScope scope(*this);
    if (on) {
        m_useDirectDraw = true;
        // Allows a new attempt after an earlier build failed. If the path is already running, its
        // surfaces are simply built again.
        m_recreateRequest = true;
        // Redraw on success, so that the new path's back buffer holds every cell before
        // its first picture is copied to the screen.
        if (RecreateSurfaces()) RedrawAll();
    } else {
        // ReleaseSurfaces does not touch m_ready, so it is cleared here and the next picture takes
        // the plain path. The window picture keeps its content.
        m_ready = false;
        ReleaseSurfaces();
        m_useDirectDraw = false;
    }
}

bool CVideoWnd::UseDirectDrawFlag() const {
    DrawScope scope(*this);
    return m_useDirectDraw;
}

// The switch is tested first because turning the path off can leave m_recreateRequest set.
// Requested means that the build still waits for a window with a size; Failed lasts until
// UseDirectDraw(true) is called again.
DrawPathState CVideoWnd::PathState() const {
    DrawScope scope(*this);
    if (!m_useDirectDraw) return DrawPathState::Off;
    if (m_ready) return DrawPathState::Ready;
    return m_recreateRequest ? DrawPathState::Requested : DrawPathState::Failed;
}

// Returns 1 only when both the video surface and the back buffer were made. It goes ahead for a
// pending request or for a path that was ready, as after a resize. On a failed build m_ready ends
// up false, and pictures then go the plain way.
int CVideoWnd::RecreateSurfaces() {
    DrawScope scope(*this);
    if (!m_useDirectDraw) {
        m_ready = false;
        return 0;
    }
    // A failed build is not retried until the path is switched on again.
    if (!m_recreateRequest && !m_ready) return 0;
    m_video.Clear();
    m_back.Clear();
    m_backShown = false;
    m_primary = false;
    m_primaryFormat = kPixelNone;
    // Without a window (or with an empty one) the request stands until it has a size.
    if (!m_created || m_width == 0 || m_height == 0) return 0;
    // The request is used up before the steps that can fail, so a failing build is not repeated
    // for every picture.
    m_recreateRequest = false;
    m_ready = false;

    // The screen: the window picture in the display's format. A palette display (or any
    // other depth) has no surface format, and the plain path draws.
    const int format = m_screenFormat.load();
    if (format == kPixelNone || !m_window.Exists()) return 0;
    EnsureWindowPicture(format);
    // The primary has no surface of its own: m_window plays its part, and m_primaryFormat records
    // the display format that m_video and m_back must share.
    m_primary = true;
    m_primaryFormat = format;

    // 640 x 272 is only a starting size; ConvertIntoVideoSurface makes the surface again when a
    // picture differs, say at 640 x 224.
    if (!m_video.Create(640, 272, format)) return 0;
    if (!m_back.Create(m_width, m_height, format)) return 0;
    m_ready = true;
    return 1;
}

// Leaves m_ready and m_recreateRequest alone. PresentAccelerated relies on this: it releases the
// surfaces and then calls RecreateSurfaces, which would refuse if both were false.
int CVideoWnd::ReleaseSurfaces() {
    DrawScope scope(*this);
    m_video.Clear();
    m_back.Clear();
    m_backShown = false;
    m_primary = false;
    m_primaryFormat = kPixelNone;
    return 1;
}

void CVideoWnd::PresentBackBuffer() {
    if (!m_back.Exists() || !m_window.Exists()) return;
    const Target window = TargetOf(m_window);
    CopyToWindow(window, m_back.bits(), m_back.pitch(), m_back.width(), m_back.height(),
                 m_back.format());
    // From here on the window matches the back buffer, and PresentAccelerated may copy only the
    // parts that change.
    m_backShown = true;
    MarkDirty();
}

// An area of the back buffer to the window, for a window that shows all the rest already.
// The area may be empty.
void CVideoWnd::PresentBackBufferArea(const CellRect& area) {
    if (!m_back.Exists() || !m_window.Exists()) return;
    CopyToWindow(TargetOf(m_window), m_back.bits(), m_back.pitch(), m_back.width(), m_back.height(),
                 m_back.format(), area);
    MarkDirty(area);
}

// ---------------------------------------------------------------------------------------
// Pictures

bool CVideoWnd::AcceptPicture(int channel, const uint8_t* picture, int width, int height) const {
    // The range tests must come before m_pictures[channel] is read. Callers run this before
    // StorePicture, which copies without any check of its own.
    return picture && channel >= 0 && channel < m_channels && m_pictures[channel] &&
           IsPresentableSize(width, height);
}

void CVideoWnd::StorePicture(int channel, const FrameTime& time, const uint8_t* picture, int width,
                             int height) {
    // The size is stored with the picture, never before the checks: a refused size must
    // not make later redraws read past the buffer.
    std::memcpy(m_pictures[channel].get(), picture, size_t(width) * height * 3 / 2);
    m_pictureWidth[channel] = width;
    m_pictureHeight[channel] = height;
    m_hasPicture[channel] = true;
    m_frameTime[channel] = time;
}

int CVideoWnd::Present(int channel, const FrameTime& time, const uint8_t* picture, int width,
                       int height) {
    DrawScope scope(*this);
    // Capture builds its composite on the accelerated path where it can.
    if (m_composite.IsOn() && m_mode == 1 && !m_useDirectDraw) UseDirectDraw(true);
    // UseDirectDraw leaves its flag set even when the build fails, so capture tries the
    // accelerated path once and not at every picture. If it is not ready, the picture goes the
    // plain way.
    return m_ready ? PresentAccelerated(channel, time, picture, width, height)
                   : PresentPlain(channel, time, picture, width, height);
}

int CVideoWnd::PresentPlain(int channel, const FrameTime& time, const uint8_t* picture, int width,
                            int height) {
    if (!AcceptPicture(channel, picture, width, height) || !m_rgb) return 0;
    StorePicture(channel, time, picture, width, height);
    YuvToDib24(m_rgb.get(), m_pictures[channel].get(), width, height);
    ComputeLayout();
    if (m_visible[channel] && m_window.Exists()) {
        const CellRect& cell = m_rects[channel];
        ScaleDib24(TargetOf(m_window), cell, m_rgb.get(), width, height, m_maps, ViewOf(channel));
        const CellRect label = DrawChannelLabel(channel, time, cell.left + 4, cell.top + 2,
                                                cell.right, m_window.Painter());
        MarkDirty(cell);
        MarkDirty(label);
        if (m_composite.IsOn() && m_mode == 1) CompositeStepPlain(channel, width, height);
    }
    return 1;
}

int CVideoWnd::PresentAccelerated(int channel, const FrameTime& time, const uint8_t* picture,
                                  int width, int height) {
    if (!AcceptPicture(channel, picture, width, height)) return 0;
    StorePicture(channel, time, picture, width, height);
    if (!m_primary || !m_back.Exists() || !m_video.Exists()) {
        // Rebuild now; the stored picture shows at the next redraw.
        ReleaseSurfaces();
        RecreateSurfaces();
        return 0;
    }
    if (!ConvertIntoVideoSurface(channel)) return 0;
    ComputeLayout();
    if (m_visible[channel]) {
        const CellRect& cell = m_rects[channel];
        // The window shows the rest of the back buffer already: the cell goes across row
        // by row as it is scaled, then the label's area (it may reach past the cell). A
        // zoomed view (a single cell, the whole window) goes across whole.
        const SourceView* view = ViewOf(channel);
        const bool areaOnly = m_backShown && m_window.Exists() && !view;
        if (view)
            ScaleSame(TargetOf(m_back), cell, m_video.bits(), m_video.pitch(), m_video.width(),
                      m_video.height(), BytesPerPixel(m_video.format()), m_maps, view);
        else if (areaOnly)
            ScaleSameAndShow(TargetOf(m_back), TargetOf(m_window), m_video.format(), cell,
                             m_video.bits(), m_video.pitch(), m_video.width(), m_video.height(),
                             m_maps);
        else
            ScaleSame(TargetOf(m_back), cell, m_video.bits(), m_video.pitch(), m_video.width(),
                      m_video.height(), BytesPerPixel(m_video.format()), m_maps);
        const CellRect label =
            DrawChannelLabel(channel, time, cell.left + 4, cell.top + 2, cell.right,
                             m_back.Painter(), m_back.format() == Bgr565);
        if (areaOnly) {
            MarkDirty(cell);  // gone across with its scaling
            PresentBackBufferArea(label);
        } else {
            PresentBackBuffer();
        }
        if (m_composite.IsOn() && m_mode == 1) CompositeStepAccelerated(channel);
    }
    return 1;
}

// The channel's stored picture into the video surface, re-made when the size differs.
// False when it could not be re-made (the surface is then missing).
bool CVideoWnd::ConvertIntoVideoSurface(int channel) {
    const int w = m_pictureWidth[channel];
    const int h = m_pictureHeight[channel];
    if (!m_video.Exists() || m_video.width() != w || m_video.height() != h) {
        // Create releases the old surface before making the new one, so after a failure the slot
        // is empty and its old pixels are gone.
        if (!m_video.Create(w, h, m_primaryFormat)) return false;
    }
    YuvToSurface(m_video.format(), m_video.bits(), m_video.pitch(), m_pictures[channel].get(), w,
                 h);
    return true;
}

void CVideoWnd::CompositeStepAccelerated(int channel) {
    int w = 0, h = 0;
    if (!m_composite.FrameSize(&w, &h)) return;
    SurfaceSlot& avi = m_composite.Surface();
    // The surface is asked for in the video surface's format because ScaleSame copies pixels
    // without converting them.
    if (!m_composite.EnsureSurface(avi, w, h, m_video.format(), false)) return;
    // The surface is handed over before this channel's cell is drawn, and the channel is marked
    // only when cell and label are complete. The other order would put the new picture into the
    // frame that should still hold the previous one.
    m_composite.EmitIfDrawn(channel, avi);
    // Cells are computed for the capture frame's size, not the window's. The namespace has to be
    // written out because the member of the same name hides the free function.
    quorvan::LayoutCells(w, h, m_channels, m_cells, m_page, m_composite.cells, nullptr);
    const CellRect& cell = m_composite.cells[channel];
    ScaleSame(TargetOf(avi), cell, m_video.bits(), m_video.pitch(), m_video.width(),
              m_video.height(), BytesPerPixel(m_video.format()), m_maps);
    DrawCompositeLabel(channel, m_frameTime[channel], cell.left + 4, cell.top + 2, avi.Painter(),
                       avi.format() == Bgr565);
    m_composite.MarkDrawn(channel);
}

void CVideoWnd::CompositeStepPlain(int channel, int width, int height) {
    int w = 0, h = 0;
    if (!m_composite.FrameSize(&w, &h)) return;
    SurfaceSlot& canvas = m_composite.Canvas();
    // Re-made (black) when the frame size changes, so that a frame never reads past it.
    if (!m_composite.EnsureSurface(canvas, w, h, Rgb24, true)) return;
    m_composite.EmitIfDrawn(channel, canvas);
    quorvan::LayoutCells(w, h, m_channels, m_cells, m_page, m_composite.cells, nullptr);
    const CellRect& cell = m_composite.cells[channel];
    // width and height must be those of the picture last converted into m_rgb. The canvas is
    // Rgb24, so neither picture nor label needs swapped colours.
    ScaleDib24(TargetOf(canvas), cell, m_rgb.get(), width, height, m_maps);
    DrawCompositeLabel(channel, m_frameTime[channel], cell.left + 4, cell.top + 2,
                       canvas.Painter());
    m_composite.MarkDrawn(channel);
}

void CVideoWnd::DrawNoVideo(SurfaceSlot& target, const CellRect& cell, bool swapped) {
    const QImage& picture = swapped ? m_noVideoSwapped : m_noVideo;
    // The picture is null after SetNoVideoBitmap with an unknown id; the cell then keeps whatever
    // is already in it.
    if (picture.isNull() || !target.Exists()) return;
    const int x = cell.left + CentredOffset(cell.Width(), picture.width());
    const int y = cell.top + CentredOffset(cell.Height(), picture.height());
    target.Painter().drawImage(QPoint(x, y), picture);  // at its own size, not clipped
}

int CVideoWnd::RedrawAll() {
    DrawScope scope(*this);
    if (!m_created) return 0;
    if ((m_ready || (m_recreateRequest && m_useDirectDraw)) && !m_primary) RecreateSurfaces();
    ComputeLayout();

    bool composite = m_composite.IsOn() && m_mode == 1;
    int cw = 0, chh = 0;
    if (composite && !m_composite.FrameSize(&cw, &chh)) composite = false;
    const bool acceleratedAtStart = m_ready;
    SurfaceSlot& compositeTarget =
        acceleratedAtStart ? m_composite.Surface() : m_composite.Canvas();
    if (composite) {
        quorvan::LayoutCells(cw, chh, m_channels, m_cells, m_page, m_composite.cells, nullptr);
        // The AVI surface takes the video surface's pixels only in the same format.
        if (!compositeTarget.Exists() ||
            (acceleratedAtStart && compositeTarget.format() != m_primaryFormat)) {
            composite = false;
        } else if (acceleratedAtStart) {
            compositeTarget.Fill(0);
        }
    }

    bool accelerated = m_ready;
    if (accelerated) m_backShown = false;  // until the copy at the end
    for (int i = 0; i < m_channels; ++i) {
        if (!m_visible[i]) continue;
        const CellRect& cell = m_rects[i];
        if (m_hasPicture[i]) {
            if (accelerated && !ConvertIntoVideoSurface(i)) {
                m_ready = false;  // this and the following channels go the plain way
                accelerated = false;
            }
            if (accelerated) {
                const int bytes = BytesPerPixel(m_video.format());
                ScaleSame(TargetOf(m_back), cell, m_video.bits(), m_video.pitch(), m_video.width(),
                          m_video.height(), bytes, m_maps, ViewOf(i));
                if (composite && acceleratedAtStart)
                    ScaleSame(TargetOf(compositeTarget), m_composite.cells[i], m_video.bits(),
                              m_video.pitch(), m_video.width(), m_video.height(), bytes, m_maps);
            } else if (m_rgb && m_window.Exists()) {
                YuvToDib24(m_rgb.get(), m_pictures[i].get(), m_pictureWidth[i], m_pictureHeight[i]);
                ScaleDib24(TargetOf(m_window), cell, m_rgb.get(), m_pictureWidth[i],
                           m_pictureHeight[i], m_maps, ViewOf(i));
            }
        } else if (accelerated) {
            if (m_fill) m_back.FillRect(cell, 0);
            DrawNoVideo(m_back, cell, m_back.format() == Bgr565);
        } else {
            m_window.FillRect(cell, 0);
            DrawNoVideo(m_window, cell, false);
        }
        if (accelerated) {
            DrawChannelLabel(i, m_frameTime[i], cell.left + 4, cell.top + 2, cell.right,
                             m_back.Painter(), m_back.format() == Bgr565);
        } else if (m_window.Exists()) {
            DrawChannelLabel(i, m_frameTime[i], cell.left + 4, cell.top + 2, cell.right,
                             m_window.Painter());
        }
        if (composite) {
            const CellRect& c = m_composite.cells[i];
            DrawCompositeLabel(i, m_frameTime[i], c.left + 4, c.top + 2, compositeTarget.Painter(),
                               compositeTarget.format() == Bgr565);
        }
    }
    if (accelerated)
        PresentBackBuffer();
    else
        MarkDirty();
    return 1;
}

void CVideoWnd::Repaint() {
    DrawScope scope(*this);
    // On the accelerated path the back buffer is copied again as it stands and nothing is drawn
    // anew. The plain path has no such buffer, so the cells are drawn from the stored pictures.
    if (m_ready)
        PresentBackBuffer();
    else
        RedrawAll();
}

int CVideoWnd::Clear() {
    DrawScope scope(*this);
    m_fill = true;
    ResetZoomState();
    std::fill(std::begin(m_hasPicture), std::end(m_hasPicture), false);
    m_composite.ClearDrawnSet();
    const int result = RedrawAll();
    m_fill = false;
    return result;
}

void CVideoWnd::SetCompositeCapture(bool on) {
    DrawScope scope(*this);
    m_composite.SetOn(on);
}

bool CVideoWnd::CompositeCaptureOn() const {
    DrawScope scope(*this);
    return m_composite.IsOn();
}

// Affects only the plain path's canvas, not the surface of the accelerated path. Without a frame
// size the canvas is blacked at the size it has; with one it is first brought to that size.
void CVideoWnd::ClearCompositeCanvas() {
    DrawScope scope(*this);
    int w = 0, h = 0;
    if (!m_composite.FrameSize(&w, &h)) {
        m_composite.Canvas().Fill(0);
        return;
    }
    if (m_composite.EnsureSurface(m_composite.Canvas(), w, h, Rgb24, true))
        m_composite.Canvas().Fill(0);
}

uint16_t CVideoWnd::CompositeDrawnSet() const {
    DrawScope scope(*this);
    return m_composite.DrawnSet();
}

// Gives the cell as last computed by a composite step or a redraw; nothing is calculated here, so
// a later layout change does not show yet.
CellRect CVideoWnd::CompositeCellRect(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) ? m_composite.cells[channel] : CellRect{};
}

int CVideoWnd::SetNoVideoBitmap(int id) {
    {
        DrawScope scope(*this);
        m_noVideo = id == kNoVideoBitmapId ? MakeNoVideoPicture() : QImage();
        // Both versions must change together, because DrawNoVideo picks one of them by the
        // target's format and tests only that one.
        m_noVideoSwapped = m_noVideo.isNull() ? QImage() : m_noVideo.rgbSwapped();
    }
    Repaint();  // the whole window, so that empty cells show the new picture
    return 1;
}

QImage CVideoWnd::NoVideoPicture() const {
    DrawScope scope(*this);
    return m_noVideo;
}

int CVideoWnd::SaveSnapshot(const std::string& path) {
    std::vector<uint8_t> dib;
    QImage shown;
    const bool png = IsPngPath(path);
    {
        // A short hold: the copy is whole, never half of a picture being drawn.
        DrawScope scope(*this);
        if (m_window.Exists()) {
            const int bits = m_window.format() == Rgb24 ? 24 : 32;
            if (!png)
                dib = MakeDib(m_window.bits(), m_window.pitch(), m_window.width(),
                              m_window.height(), bits);
            shown = m_window.image().copy();
        }
    }
    if (shown.isNull() || (!png && dib.empty())) return 0;  // no window: nothing to save
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(shown);
    }
    // The user is told nothing either way; the caller learns whether the file is there.
    if (png) return WritePngFile(path, shown) ? 1 : 0;
    return WriteBmpFile(path, dib) ? 1 : 0;
}

bool CVideoWnd::HasPicture(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) && m_hasPicture[channel];
}

// Answers 640 for a channel that has had no picture yet; HasPicture tells the two cases apart.
int CVideoWnd::PictureWidth(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) ? m_pictureWidth[channel] : 0;
}

int CVideoWnd::PictureHeight(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) ? m_pictureHeight[channel] : 0;
}

FrameTime CVideoWnd::PictureTime(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) ? m_frameTime[channel] : FrameTime{};
}

// ---------------------------------------------------------------------------------------
// Layout

void CVideoWnd::SetChannelCount(int count) {
    DrawScope scope(*this);
    // Cells are not computed here; the next layout, resize or picture does that. Channels above
    // the new count keep their stored pictures, so they can come back when the count is raised.
    m_channels = std::clamp(count, 0, kMaxLayoutChannels);
}

int CVideoWnd::ChannelCount() const {
    DrawScope scope(*this);
    return m_channels;
}

int CVideoWnd::SetLayout(int cells, int page) {
    DrawScope scope(*this);
    LayoutChoice next;
    if (!ChooseLayout(m_channels, LayoutChoice{m_cells, m_page}, cells, page, &next)) return 0;
    if (next.cells != m_cells || next.page != m_page) ResetZoomState();
    m_cells = next.cells;
    m_page = next.page;
    if (m_cells != 1) m_remembered = next;
    ComputeLayout();
    RecreateSurfaces();
    RedrawAll();
    return 1;
}

void CVideoWnd::GetLayout(int* cells, int* page) const {
    const LayoutChoice layout = GetLayout();
    if (cells) *cells = layout.cells;
    if (page) *page = layout.page;
}

LayoutChoice CVideoWnd::GetLayout() const {
    DrawScope scope(*this);
    return LayoutChoice{m_cells, m_page};
}

LayoutChoice CVideoWnd::RememberedGrid() const {
    DrawScope scope(*this);
    return m_remembered;
}

void CVideoWnd::ComputeLayout() {
    DrawScope scope(*this);
    if (!m_created || m_channels == 0) return;
    quorvan::LayoutCells(m_width, m_height, m_channels, m_cells, m_page, m_rects, m_visible);
    FitLabelStylesToCells();
}

// Computes the current layout for any size the caller gives, without touching the window's own
// cells.
void CVideoWnd::LayoutCells(int width, int height, CellRect* rects) const {
    DrawScope scope(*this);
    quorvan::LayoutCells(width, height, m_channels, m_cells, m_page, rects, nullptr);
}

CellRect CVideoWnd::CellRectOf(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) ? m_rects[channel] : CellRect{};
}

bool CVideoWnd::IsVisible(int channel) const {
    DrawScope scope(*this);
    return ValidChannel(channel) && m_visible[channel];
}

// ---------------------------------------------------------------------------------------
// Labels

void CVideoWnd::RebuildLabelStyles() {
    m_style = MakeLabelStyle(LabelFontForCell(m_font, m_labelCell.width(), m_labelCell.height()),
                             m_textColour, m_outlineColour);
    m_style.outlineWidth = LabelOutlineForCell(m_labelCell.width(), m_labelCell.height());
    m_swappedStyle = SwappedLabelStyle(m_style);
    const QSize composite = m_compositeLabelCell;
    m_compositeStyle =
        MakeLabelStyle(LabelFontForCell(m_font, composite.width(), composite.height()),
                       m_textColour, m_outlineColour);
    m_compositeStyle.outlineWidth = LabelOutlineForCell(composite.width(), composite.height());
    m_compositeSwappedStyle = SwappedLabelStyle(m_compositeStyle);
    ForgetLabelTexts();  // their extents belong to the old font
}

namespace {

// Whether labels in cells of the two sizes look the same (font and outline).
bool SameLabelLook(const QFont& font, QSize a, QSize b) {
    return LabelFontForCell(font, a.width(), a.height()) ==
               LabelFontForCell(font, b.width(), b.height()) &&
           LabelOutlineForCell(a.width(), a.height()) == LabelOutlineForCell(b.width(), b.height());
}

}  // namespace

// The cells of a layout differ by a pixel at most: the first shown one stands for all.
void CVideoWnd::FitLabelStylesToCells() {
    int shown = 0;
    while (shown < m_channels - 1 && !m_visible[shown]) ++shown;
    const CellRect& cell = m_rects[shown];
    const QSize size(cell.Width(), cell.Height());
    if (size.isEmpty() || SameLabelLook(m_font, size, m_labelCell)) return;
    m_labelCell = size;
    RebuildLabelStyles();
}

void CVideoWnd::FitCompositeStyleTo(const CellRect& cell) {
    const QSize size(cell.Width(), cell.Height());
    if (size.isEmpty() || SameLabelLook(m_font, size, m_compositeLabelCell)) return;
    m_compositeLabelCell = size;
    RebuildLabelStyles();
}

void CVideoWnd::ForgetLabelTexts() {
    for (LabelCache& cache : m_channelLabels) cache = LabelCache{};
    for (LabelCache& cache : m_channelParts) cache = LabelCache{};
    for (LabelCache& cache : m_compositeLabels) cache = LabelCache{};
    m_zoomHint = LabelCache{};
}

void CVideoWnd::ShowLabels(bool on) {
    DrawScope scope(*this);
    m_labelsOn = on;
}

bool CVideoWnd::LabelsShown() const {
    DrawScope scope(*this);
    return m_labelsOn;
}

void CVideoWnd::SetShowTime(bool on) {
    DrawScope scope(*this);
    m_showTime = on;
}

bool CVideoWnd::ShowTime() const {
    DrawScope scope(*this);
    return m_showTime;
}

// The cached labels need no reset: Label compares the finished text, and a new format shows up as
// a different text.
void CVideoWnd::SetTimeFormat(const std::string& format) {
    DrawScope scope(*this);
    m_timeFormat = format;
}

std::string CVideoWnd::TimeFormat() const {
    DrawScope scope(*this);
    return m_timeFormat;
}

void CVideoWnd::SetLabelFont(int height, int width, int weight, bool italic,
                             const std::string& face) {
    // The font is made before the lock is taken, so drawing is not held up meanwhile.
    QFont font = MakeLabelFont(height, width, weight, italic, QString::fromStdString(face));
    DrawScope scope(*this);
    m_font = font;
    RebuildLabelStyles();
}

QFont CVideoWnd::LabelFont() const {
    DrawScope scope(*this);
    return m_font;
}

void CVideoWnd::SetTextColour(uint32_t colour) {
    DrawScope scope(*this);
    // The converted colour is what is kept, so TextColour returns that and not necessarily the
    // argument.
    m_textColour = NonBlackColour(colour);
    RebuildLabelStyles();
}

uint32_t CVideoWnd::TextColour() const {
    DrawScope scope(*this);
    return m_textColour;
}

void CVideoWnd::SetOutlineColour(uint32_t colour) {
    DrawScope scope(*this);
    m_outlineColour = NonBlackColour(colour);
    RebuildLabelStyles();
}

uint32_t CVideoWnd::OutlineColour() const {
    DrawScope scope(*this);
    return m_outlineColour;
}

// The label's QString, layout and extent are rebuilt only when its text changes (about
// once a second). The layout is also redone when another thread draws it (the GUI thread
// after the worker, or the other way): the worker's font engines stay in its layouts, and
// once it has ended their fonts are closed and drawing them crashes. Qt lays such a text
// out again by itself only while its font was last used on another thread; the labels
// share one font, so any use of it here (a measure, the first label redrawn) hides the rest.
const CVideoWnd::LabelCache& CVideoWnd::Label(LabelCache& cache, const char* text,
                                              const LabelStyle& style) {
    const bool changed = std::strcmp(cache.text, text) != 0;
    if (changed) {
        std::strncpy(cache.text, text, sizeof cache.text - 1);
        cache.text[sizeof cache.text - 1] = 0;
        cache.shown = QString::fromLocal8Bit(cache.text);
        cache.extent = OutlinedTextExtent(style, cache.shown);
    }
    const uint64_t thread = LayoutThreadTag();
    if (changed || cache.layoutThread != thread) {
        cache.laidOut = LayOutLabel(style, cache.shown);
        cache.layoutThread = thread;
    }
    return cache;
}

CellRect CVideoWnd::DrawChannelLabel(int channel, const FrameTime& time, int x, int y, int right,
                                     QPainter& target, bool swapped) {
    DrawScope scope(*this);
    if (!ValidChannel(channel) || !m_labelsOn || !target.isActive()) return {};
    LabelText& made = m_labelTexts[channel];
    const FrameTime key = LabelTimeKey(time);
    if (!made.made || made.time != key || made.showTime != m_showTime ||
        made.hasPicture != m_hasPicture[channel] || made.format != m_timeFormat) {
        ChannelLabelText(channel, time, m_showTime, m_hasPicture[channel], m_timeFormat.c_str(),
                         made.text, sizeof made.text);
        made.made = true;
        made.time = key;
        made.showTime = m_showTime;
        made.hasPicture = m_hasPicture[channel];
        made.format = m_timeFormat;
    }
    const LabelCache* label = &Label(m_channelLabels[channel], made.text, m_style);
    // Narrow cells (9 and 16 of them in a small window) have no room for the time; the
    // channel part is drawn even where it does not fit either.
    if (!LabelFits(label->extent, x, right)) {
        char text[kLabelTextCapacity];
        ChannelLabelText(channel, time, false, m_hasPicture[channel], m_timeFormat.c_str(), text,
                         sizeof text);
        label = &Label(m_channelParts[channel], text, m_style);
    }
    DrawOutlinedText(target, swapped ? m_swappedStyle : m_style, label->laidOut, x, y);
    const CellRect& e = label->extent;
    return CellRect{x + e.left, y + e.top, x + e.right, y + e.bottom};
}

void CVideoWnd::DrawCompositeLabel(int channel, const FrameTime& time, int x, int y,
                                   QPainter& target, bool swapped) {
    DrawScope scope(*this);
    if (!ValidChannel(channel) || !target.isActive()) return;
    char text[kLabelTextCapacity];
    if (CompositeLabelText(time, m_showTime, m_hasPicture[channel], m_timeFormat.c_str(), text,
                           sizeof text) == 0)
        return;
    FitCompositeStyleTo(m_composite.cells[channel]);
    DrawOutlinedText(target, swapped ? m_compositeSwappedStyle : m_compositeStyle,
                     Label(m_compositeLabels[channel], text, m_compositeStyle).laidOut, x, y);
}

// ---------------------------------------------------------------------------------------
// Zoom

namespace {

// A window point as fractions of the cell's width and height, at the pixel's centre.
struct CellPoint {
    double u, v;
};
CellPoint CellFraction(const CellRect& cell, int x, int y) {
    return {(x - cell.left + 0.5) / cell.Width(), (y - cell.top + 0.5) / cell.Height()};
}

}  // namespace

int CVideoWnd::ZoomableChannel() const {
    if (!m_created || m_cells != 1 || !ValidChannel(m_page) || m_page >= m_channels) return -1;
    const CellRect& cell = m_rects[m_page];
    const bool shown = m_visible[m_page] && m_hasPicture[m_page];
    return shown && cell.Width() > 0 && cell.Height() > 0 ? m_page : -1;
}

const SourceView* CVideoWnd::ViewOf(int channel) {
    if (!m_zoom.IsZoomed() || channel != ZoomableChannel()) return nullptr;
    m_zoomView = m_zoom.View();
    return &m_zoomView;
}

void CVideoWnd::DrawZoomHint(int channel, QPainter& target, bool swapped) {
    if (!m_zoom.IsZoomed() || channel != ZoomableChannel() || !target.isActive()) return;
    char text[kLabelTextCapacity];
    std::snprintf(text, sizeof text, "%.1f\u00d7", m_zoom.Factor());
    const LabelCache& hint = Label(m_zoomHint, text, m_style);
    const CellRect& cell = m_rects[channel];
    const CellRect& e = hint.extent;
    DrawOutlinedText(target, swapped ? m_swappedStyle : m_style, hint.laidOut,
                     cell.right - 4 - e.right, cell.bottom - 2 - e.bottom);
}

void CVideoWnd::ResetZoomState() {
    m_zoom.Reset();
    m_panning = false;
}

bool CVideoWnd::IsZoomed() const {
    DrawScope scope(*this);
    return m_zoom.IsZoomed();
}

double CVideoWnd::ZoomFactor() const {
    DrawScope scope(*this);
    return m_zoom.Factor();
}

ZoomView CVideoWnd::Zoom() const {
    DrawScope scope(*this);
    return m_zoom;
}

bool CVideoWnd::IsPanning() const {
    DrawScope scope(*this);
    return m_panning;
}

bool CVideoWnd::OnWheel(int x, int y, int angleDelta) {
    DrawScope scope(*this);
    const int channel = ZoomableChannel();
    if (channel < 0 || !m_rects[channel].Contains(x, y)) return false;
    const CellPoint at = CellFraction(m_rects[channel], x, y);
    if (!m_zoom.Wheel(at.u, at.v, angleDelta)) return false;
    RedrawAll();
    return true;
}

bool CVideoWnd::ZoomAt(int x, int y, double factor) {
    DrawScope scope(*this);
    const int channel = ZoomableChannel();
    if (channel < 0 || !m_rects[channel].Contains(x, y)) return false;
    const CellPoint at = CellFraction(m_rects[channel], x, y);
    if (!m_zoom.ZoomAbout(at.u, at.v, factor)) return false;
    RedrawAll();
    return true;
}

void CVideoWnd::ResetZoom() {
    DrawScope scope(*this);
    if (!m_zoom.IsZoomed()) return;
    ResetZoomState();
    RedrawAll();
}

bool CVideoWnd::PicturePixelAt(int x, int y, int* px, int* py) const {
    DrawScope scope(*this);
    if (!m_created || m_cells != 1 || !ValidChannel(m_page) || m_page >= m_channels ||
        !m_visible[m_page])
        return false;
    const CellRect& cell = m_rects[m_page];
    if (!cell.Contains(x, y)) return false;
    const int w = m_pictureWidth[m_page], h = m_pictureHeight[m_page];
    const bool zoomed = m_zoom.IsZoomed() && m_hasPicture[m_page];
    if (!zoomed) {
        *px = SourceIndex(x - cell.left, w, cell.Width());
        *py = SourceIndex(y - cell.top, h, cell.Height());
        return true;
    }
    const SourceView view = m_zoom.View();
    *px = ViewSourceIndex(x - cell.left, w, cell.Width(), view.left, view.width);
    *py = ViewSourceIndex(y - cell.top, h, cell.Height(), view.top, view.height);
    return true;
}

// ---------------------------------------------------------------------------------------
// Mouse

void CVideoWnd::RecordMouse(int x, int y, int state, bool move) {
    int width = 0, height = 0;
    {
        DrawScope scope(*this);
        width = m_width;
        height = m_height;
    }
    if (x < 0 || y < 0 || x >= width || y >= height) return;  // outside the client area
    {
        // The DVR places its own pointer on the whole picture: a zoomed view's point goes
        // as the point of the unzoomed window that shows the same picture spot.
        DrawScope scope(*this);
        const int channel = ZoomableChannel();
        if (m_zoom.IsZoomed() && channel >= 0) {
            const CellRect& cell = m_rects[channel];
            const CellPoint at = CellFraction(cell, x, y);
            const double u = m_zoom.PictureX(at.u);
            const double v = m_zoom.PictureY(at.v);
            x = std::clamp(cell.left + int(u * cell.Width()), 0, width - 1);
            y = std::clamp(cell.top + int(v * cell.Height()), 0, height - 1);
        }
    }
    m_mouseX = x;
    m_mouseY = y;
    m_mouseWidth = width;
    m_mouseHeight = height;
    if (state >= 0) m_mouseState = state;
    m_mouseQueue.Push(MouseState{m_mouseState.load(), x, y, width, height, 1}, move);
    m_mousePending = 1;
}

void CVideoWnd::OnLeftDoubleClick(int x, int y) {
    RecordMouse(x, y, 3);
    {
        DrawScope scope(*this);
        // A grid switches to the channel under the pointer, and other layouts go back to the
        // remembered grid. A click on channel 6 in a 4-cell page calls SetLayout(1, 6); the next
        // double click returns to that page. The lock is held throughout, so the cells cannot move
        // between the hit test and the change.
        if (m_cells == 4 || m_cells == 9 || m_cells == 16) {
            for (int i = 0; i < m_channels; ++i) {
                if (m_visible[i] && m_rects[i].Contains(x, y)) {
                    SetLayout(1, i);  // with one cell per page, page i holds channel i
                    break;
                }
            }
        } else {
            SetLayout(m_remembered.cells, m_remembered.page);
        }
    }
    // Posted after the lock is released, and also when the click hit no cell or changed no layout.
    if (Notifier* notifier = m_notifier.load()) notifier->Post(WM_VIDEO_DBLCLK, 0, 0);
}

void CVideoWnd::OnLeftButtonDown(int x, int y) {
    {
        DrawScope scope(*this);
        m_leftDown = true;
        m_panning = false;
        m_pressX = x;
        m_pressY = y;
        m_pressLeft = m_zoom.Left();
        m_pressTop = m_zoom.Top();
    }
    RecordMouse(x, y, 1);
}

void CVideoWnd::OnLeftButtonUp(int x, int y) {
    {
        DrawScope scope(*this);
        m_leftDown = false;
        m_panning = false;
    }
    const int state = m_mouseState.load();
    if (state != 1 && state != 2) return;  // no press or drag to end
    RecordMouse(x, y, 0);
}

void CVideoWnd::OnMouseMove(int x, int y, int buttons) {
    {
        DrawScope scope(*this);
        if (!(buttons & kMouseLeftButton)) m_leftDown = m_panning = false;
        const int channel = ZoomableChannel();
        if (m_leftDown && m_zoom.IsZoomed() && channel >= 0) {
            // The picture follows the pointer from where the press caught it.
            const int dx = x - m_pressX, dy = y - m_pressY;
            if (!m_panning && std::abs(dx) + std::abs(dy) > kPanStartDistance) m_panning = true;
            if (m_panning) {
                const CellRect& cell = m_rects[channel];
                m_zoom.SetOrigin(m_pressLeft, m_pressTop);
                m_zoom.Pan(double(dx) / cell.Width(), double(dy) / cell.Height());
                RedrawAll();
            }
        }
    }
    // Left or right alone (or none) sets the state; other combinations keep it.
    const bool plain = buttons == 0 || buttons == kMouseLeftButton || buttons == kMouseRightButton;
    RecordMouse(x, y, plain ? buttons : -1, true);
}

void CVideoWnd::OnRightDoubleClick(int x, int y) {
    RecordMouse(x, y, 4);
}

// A right press alone records nothing; the state follows with the next mouse move while the button
// is held.
void CVideoWnd::OnRightButtonDown(int, int) {}

MouseState CVideoWnd::GetMouseState() const {
    MouseState s;
    s.state = m_mouseState;
    s.x = m_mouseX;
    s.y = m_mouseY;
    s.width = m_mouseWidth;
    s.height = m_mouseHeight;
    s.pending = m_mousePending;
    return s;
}

void CVideoWnd::SetMousePending(int pending) {
    if (pending == 0) m_mouseQueue.Clear();
    m_mousePending = pending;
}

bool CVideoWnd::NextMouseAction(MouseState* action) const {
    return m_mouseQueue.Front(action);
}

void CVideoWnd::TakeMouseAction() {
    m_mouseQueue.Pop();
    if (m_mouseQueue.Empty()) m_mousePending = 0;
}

}  // namespace quorvan

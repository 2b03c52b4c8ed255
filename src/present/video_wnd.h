// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video window: keeps the latest picture of every channel and draws the visible ones
// into their cells with their labels, through one of two paths.
//
// Accelerated path: each picture is converted into a video surface in the display's pixel
// format, scaled into its cell of a back buffer of the window's size and labelled there;
// the cell and the label's area are then copied to the window picture, which shows the
// whole back buffer after every picture (a redraw copies all of it). Plain path: each
// picture is converted to a 24-bit bottom-up bitmap and stretched into its cell of the
// window picture directly. Both scale nearest-neighbour, dropping rows and columns.
//
// Drawing uses QtGui only and happens on whatever thread calls (pictures arrive on the
// engine's worker), under one recursive drawing lock, into images. The widget that shows
// the window lives in the application: it forwards size, paint and mouse events here and
// is asked to repaint through the repaint request, which is never called with the lock
// held and must only queue the repaint (it may be called from any thread). The window keeps
// the region of its picture that changed since the widget last took it: a picture for one
// cell repaints that cell and its label, not the window.

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "codec/colour_convert.h"
#include "frame/frame_model.h"
#include "platform/message_sink.h"
#include "platform/notify.h"
#include "present/composite_capture.h"
#include "present/labels.h"
#include "present/layout.h"
#include "present/mouse_queue.h"
#include "present/scaler.h"
#include "present/surface.h"
#include "present/zoom.h"

class QPainter;
class QRect;

namespace quorvan {

constexpr std::string_view kYuvBufAllocationFailedMessage = "Yuv Buf Allocation Failed!";

constexpr size_t kChannelPictureBytes = 261120;  // 640 x 272 in 4:2:0
constexpr size_t kPlainRgbBytes = 522240;        // 640 x 272 x 3

// Only these picture sizes are drawn; others are refused.
constexpr bool IsPresentableSize(int width, int height) {
    return (width == 320 || width == 640) &&
           (height == 112 || height == 136 || height == 224 || height == 272);
}

// Button flags of a mouse move, as the widget reports them.
constexpr int kMouseLeftButton = 1;
constexpr int kMouseRightButton = 2;
constexpr int kMouseShift = 4;
constexpr int kMouseControl = 8;
constexpr int kMouseMiddleButton = 16;

// The accelerated path by (use flag, re-create request, ready).
enum class DrawPathState {
    Off,        // flag off: plain path
    Requested,  // flag on, surfaces to be built
    Ready,      // surfaces built, accelerated path drawing
    Failed,     // a build failed: plain path until the next switch-on
};

class CVideoWnd {
  public:
    // sink: where the allocation failure message goes (DefaultMessageSink() when null).
    explicit CVideoWnd(MessageSink* sink = nullptr);
    virtual ~CVideoWnd();
    CVideoWnd(const CVideoWnd&) = delete;
    CVideoWnd& operator=(const CVideoWnd&) = delete;

    // ---- the window ----
    // Window creation at the video area's size; the window then exists (and is sized).
    int Create(int width, int height);
    // Window destruction: all surfaces, the AVI one included, and the window picture go.
    void Destroy();
    bool IsWindow() const;
    // Size message: a non-empty client area relayouts, rebuilds the surfaces and redraws.
    void OnSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    // Called (once per batch of drawing, until the next Paint) when the window picture
    // changed. Set it before drawing starts.
    void SetRepaintRequest(std::function<void()> request);
    // Where WM_VIDEO_DBLCLK goes.
    void SetNotifier(Notifier* notifier);
    // For the widget's paint event: draws the window picture and over it the window's hints
    // (the zoom factor): what the screen shows.
    void Paint(QPainter& painter, const QRegion& area);
    void Paint(QPainter& painter, const QRect& area) { Paint(painter, QRegion(area)); }
    // The part of the window picture drawn since the last call, emptied; the widget repaints
    // it when the repaint request has come. After it, drawing asks for a repaint again.
    QRegion TakeChangedRegion();
    // A copy of the window picture, without the hints: 32-bit RGB, or 24-bit BGR on an
    // Rgb24 display.
    QImage Grab() const;

    // ---- set by the engine ----
    void SetMode(int mode);  // 1 Player, 2 Client
    int Mode() const;
    void SetAviWriter(VideoFrameSink* sink);

    // ---- renderer ----
    // Copies the picture (w x h, 4:2:0) into the channel's buffer and draws it when its
    // channel is visible. 0 when refused (channel outside 0..N-1, an unsupported size,
    // no buffer) or when the accelerated path had to rebuild; the picture is kept then.
    int Present(int channel, const FrameTime& time, const uint8_t* picture, int width, int height);
    // Draws every visible channel again. 0 when the window does not exist.
    int RedrawAll();
    // Paint message: shows the back buffer again when ready, otherwise redraws.
    void Repaint();
    // Forgets all pictures: every visible cell shows the no-video picture on black.
    int Clear();
    // The "Use DDraw" setting: on asks for the accelerated path and builds its surfaces.
    void UseDirectDraw(bool on);
    bool UseDirectDrawFlag() const;
    int RecreateSurfaces();
    int ReleaseSurfaces();
    DrawPathState PathState() const;
    // The surface format the accelerated path uses: the screen's (from its depth, Rgb32
    // when there is no screen to ask), or the one forced here; -1 follows the screen again.
    // Forcing kPixelNone behaves like a palette display. Takes effect at the next rebuild.
    void SetSurfaceFormatOverride(int pixelFormat);
    int DisplayFormat() const;
    // Format of the ready surfaces; kPixelNone when the accelerated path is not ready.
    int SurfaceFormat() const;

    // Screen-layout AVI capture. On allocates and zeroes the frame buffer.
    void SetCompositeCapture(bool on);
    bool CompositeCaptureOn() const;
    // Paints the plain path's composite canvas black (the export command at capture start).
    void ClearCompositeCanvas();
    uint16_t CompositeDrawnSet() const;
    CellRect CompositeCellRect(int channel) const;

    // 347 is the product logo; any other id leaves empty cells with no picture. Always 1.
    int SetNoVideoBitmap(int id);
    QImage NoVideoPicture() const;
    // Saves the window picture at path, zoomed view and labels included but never the
    // window's hints such as the zoom factor (and puts it on the clipboard when a GUI
    // application runs on this thread): a PNG when the path ends in ".png" (in any case),
    // otherwise a BMP. 1 when the file was written, 0 when it was
    // not (no window, or the write failed); no message either way.
    int SaveSnapshot(const std::string& path);

    bool HasPicture(int channel) const;
    int PictureWidth(int channel) const;
    int PictureHeight(int channel) const;
    FrameTime PictureTime(int channel) const;

    // ---- layout and labels ----
    void SetChannelCount(int count);  // 0-16; relayout follows a clear or redraw
    int ChannelCount() const;
    // cells 1..N, page >= 0 or -1 for the next page. 0 when refused.
    int SetLayout(int cells, int page);
    void GetLayout(int* cells, int* page) const;
    LayoutChoice GetLayout() const;
    LayoutChoice RememberedGrid() const;
    void ComputeLayout();
    // The grid for an area with the current channel count, cells and page.
    void LayoutCells(int width, int height, CellRect* rects) const;
    CellRect CellRectOf(int channel) const;
    bool IsVisible(int channel) const;

    void ShowLabels(bool on);
    bool LabelsShown() const;
    void SetShowTime(bool on);
    bool ShowTime() const;
    void SetTimeFormat(const std::string& format);
    std::string TimeFormat() const;
    void SetLabelFont(int height, int width, int weight, bool italic, const std::string& face);
    QFont LabelFont() const;
    void SetTextColour(uint32_t colour);  // 0x00BBGGRR; 0 is stored as RGB(5,5,5)
    uint32_t TextColour() const;
    void SetOutlineColour(uint32_t colour);
    uint32_t OutlineColour() const;
    // The channel's label (drawn only with labels on) and the composite's time text
    // (always), top-left at (x, y) on a painter of the current path. swapped: the target
    // holds blue where red belongs. The channel label keeps left of `right` (its cell's
    // right edge) by leaving the time out when the whole label would not (see LabelFits),
    // and gives the area it may have drawn on (empty when nothing was drawn).
    CellRect DrawChannelLabel(int channel, const FrameTime& time, int x, int y, int right,
                              QPainter& target, bool swapped = false);
    void DrawCompositeLabel(int channel, const FrameTime& time, int x, int y, QPainter& target,
                            bool swapped = false);

    // ---- digital zoom of the single view (user-interface thread) ----
    // Only a single view of a channel that has a picture zooms. A changed layout or page,
    // a clear and a reset go back to the whole picture, which is then drawn exactly as
    // without zoom. While zoomed, the factor shows in the cell's bottom-right corner, painted
    // over the picture by Paint and never part of it.
    bool IsZoomed() const;
    double ZoomFactor() const;
    ZoomView Zoom() const;
    // The wheel at a window point: 120 units a notch, up zooms in about the point (the
    // picture pixel under it stays under it). True when the view changed.
    bool OnWheel(int x, int y, int angleDelta);
    // To a factor about a window point. True when the view changed.
    bool ZoomAt(int x, int y, double factor);
    void ResetZoom();
    // The picture pixel that a window point shows in the single view, zoomed or not.
    // False outside the single view's cell or without a single view.
    bool PicturePixelAt(int x, int y, int* px, int* py) const;
    // While the left button is held, a move of more than this many pixels from the press
    // pans a zoomed view; a click that does not move leaves it where it is.
    static constexpr int kPanStartDistance = 3;
    bool IsPanning() const;

    // ---- mouse (user-interface thread) ----
    void OnLeftDoubleClick(int x, int y);
    void OnLeftButtonDown(int x, int y);
    void OnLeftButtonUp(int x, int y);
    void OnMouseMove(int x, int y, int buttons);
    void OnRightDoubleClick(int x, int y);
    void OnRightButtonDown(int x, int y);
    // The last action; pending while any action waits to be sent.
    MouseState GetMouseState() const;
    // 0 drops every waiting action.
    void SetMousePending(int pending);
    // The oldest action waiting for the DVR, and taking it (the network session's side).
    bool NextMouseAction(MouseState* action) const;
    void TakeMouseAction();
    // Set whenever an action is recorded; the session that reads them resets it.
    Event& MouseRecordedEvent() { return m_mouseQueue.RecordedEvent(); }

  private:
    class DrawScope;
    struct LabelCache {
        char text[kLabelTextCapacity] = {};
        QString shown;
        QStaticText laidOut;  // shaped once per text, drawn nine times per label
        CellRect extent;      // of the drawn text, relative to its top-left corner

        // LayoutThreadTag of the thread that shaped laidOut, the only one to draw it.
        uint64_t layoutThread = 0;
    };

    bool AcceptPicture(int channel, const uint8_t* picture, int width, int height) const;
    void StorePicture(int channel, const FrameTime& time, const uint8_t* picture, int width,
                      int height);
    int PresentPlain(int channel, const FrameTime& time, const uint8_t* picture, int width,
                     int height);
    int PresentAccelerated(int channel, const FrameTime& time, const uint8_t* picture, int width,
                           int height);
    void CompositeStepAccelerated(int channel);
    void CompositeStepPlain(int channel, int width, int height);
    void PresentBackBuffer();
    void PresentBackBufferArea(const CellRect& area);
    void DrawNoVideo(SurfaceSlot& target, const CellRect& cell, bool swapped);
    bool ConvertIntoVideoSurface(int channel);
    void RefreshScreenFormat();
    void EnsureWindowPicture(int pixelFormat);
    void RecordMouse(int x, int y, int state, bool move = false);
    // The channel a single view shows (with a picture), or -1: the one that can zoom.
    int ZoomableChannel() const;
    // The zoomed part of the channel's picture, or nullptr to draw it whole.
    const SourceView* ViewOf(int channel);
    void DrawZoomHint(int channel, QPainter& target, bool swapped);
    void ResetZoomState();
    void RebuildLabelStyles();
    // The label styles for the window's cells follow their size; the composite's its own.
    void FitLabelStylesToCells();
    void FitCompositeStyleTo(const CellRect& cell);
    const LabelCache& Label(LabelCache& cache, const char* text, const LabelStyle& style);
    void ForgetLabelTexts();
    Target TargetOf(SurfaceSlot& slot) const;
    // The window picture changed, all of it or in an area (clipped to the window).
    void MarkDirty();
    void MarkDirty(const CellRect& area);
    void FireRepaint();

    MessageSink* m_sink;
    mutable std::recursive_mutex m_lock;
    int m_lockDepth = 0;
    bool m_dirty = false;
    QRegion m_changed;   // of the window picture, since the widget last took it
    QImage m_paintBand;  // rows of a 24-bit window picture on their way to the screen

    // Window.
    bool m_created = false;
    int m_width = 0;
    int m_height = 0;
    SurfaceSlot m_window;  // what the screen shows: Rgb32 (opaque) or Rgb24

    std::mutex m_hookLock;
    std::function<void()> m_repaintRequest;
    std::atomic<bool> m_repaintPending{false};
    std::atomic<Notifier*> m_notifier{nullptr};

    // Pictures.
    std::unique_ptr<uint8_t[]> m_pictures[kMaxChannels];
    int m_pictureWidth[kMaxChannels];
    int m_pictureHeight[kMaxChannels];
    bool m_hasPicture[kMaxChannels] = {};
    FrameTime m_frameTime[kMaxChannels] = {};
    std::unique_ptr<uint8_t[]> m_rgb;  // the plain path's 24-bit picture

    // Accelerated path.
    bool m_useDirectDraw = true;
    bool m_recreateRequest = true;
    bool m_ready = false;
    bool m_primary = false;  // the window picture is bound as the path's screen
    int m_primaryFormat = kPixelNone;
    SurfaceSlot m_back;
    // The window picture shows the whole back buffer: a picture need copy only what it
    // changed. False from a rebuild or a redraw until the next full copy.
    bool m_backShown = false;
    SurfaceSlot m_video;
    std::atomic<int> m_screenFormat{Rgb32};
    std::atomic<int> m_formatOverride{-1};
    ColumnMaps m_maps;

    // Composite, mode, no-video picture, fill flag.
    CompositeCapture m_composite;
    int m_mode = 2;
    QImage m_noVideo;
    QImage m_noVideoSwapped;
    bool m_fill = false;

    // Layout.
    int m_channels = 1;
    int m_cells = 1;
    int m_page = 0;
    LayoutChoice m_remembered{1, 0};
    CellRect m_rects[kMaxChannels] = {};
    bool m_visible[kMaxChannels] = {};

    // Labels.
    bool m_labelsOn = false;
    bool m_showTime = true;
    std::string m_timeFormat = kDefaultTimeFormat;
    QFont m_font;
    uint32_t m_textColour = ColourRef(255, 255, 128);
    uint32_t m_outlineColour = ColourRef(20, 20, 20);
    LabelStyle m_style;  // for the window's cells, of m_labelCell's size
    LabelStyle m_swappedStyle;
    QSize m_labelCell{kLabelCellWidth, kLabelCellHeight};
    LabelStyle m_compositeStyle;  // for the composite's cells, of m_compositeLabelCell's size
    LabelStyle m_compositeSwappedStyle;
    QSize m_compositeLabelCell{kLabelCellWidth, kLabelCellHeight};
    LabelCache m_channelLabels[kMaxChannels];
    LabelCache m_channelParts[kMaxChannels];  // the labels without their time
    // Each channel's label text as last made, and what it was made from: a picture within
    // the same second as the last one formats nothing.
    struct LabelText {
        bool made = false;
        FrameTime time;  // LabelTimeKey
        bool showTime = false;
        bool hasPicture = false;
        std::string format;
        char text[kLabelTextCapacity] = {};
    };
    LabelText m_labelTexts[kMaxChannels];
    LabelCache m_compositeLabels[kMaxChannels];

    // Zoom; the pan's press point and the view's corner then.
    ZoomView m_zoom;
    SourceView m_zoomView;
    LabelCache m_zoomHint;
    bool m_leftDown = false;
    bool m_panning = false;
    int m_pressX = 0;
    int m_pressY = 0;
    double m_pressLeft = 0;
    double m_pressTop = 0;

    // Mouse.
    std::atomic<int> m_mouseState{0};
    std::atomic<int> m_mouseX{0};
    std::atomic<int> m_mouseY{0};
    std::atomic<int> m_mouseWidth{0};
    std::atomic<int> m_mouseHeight{0};
    std::atomic<int> m_mousePending{0};
    MouseQueue m_mouseQueue;
};

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine needs of the video window: creating and setting it up, the cell layout,
// pictures, labels and the drawing path. The engine owns one display for its whole life;
// the playback loops present pictures from the worker thread while the window thread
// changes settings, so an implementation guards its own state.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "net/mouse_source.h"
#include "platform/notify.h"

namespace quorvan {

class VideoFrameSink;

// A rectangle in the parent's client coordinates; right and bottom are exclusive.
// The channel labels' font, as a font request names it: height and width in pixels (a width of
// 0 keeps the face's proportions), weight from 100 to 900 (400 regular, 700 bold).
struct LabelFont {
    int height = 16;
    int width = 0;
    int weight = 400;
    bool italic = false;
    std::string face;
};

struct DisplayRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

// Cells per page (1, 4, 9 or 16) and the page shown.
struct DisplayLayout {
    int cells = 1;
    int page = 0;
    friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;
};

// Colours are 0x00BBGGRR, as the settings and the label drawing keep them.
constexpr uint32_t kNearBlack = 0x050505;  // what a colour of 0 becomes, so text never vanishes

class VideoDisplay {
  public:
    virtual ~VideoDisplay() = default;

    // Makes the window: a visible child of the main window covering rect. parent receives
    // the window's notices (WM_VIDEO_DBLCLK). True when the window exists afterwards.
    virtual bool Create(Notifier* parent, const DisplayRect& rect) = 0;
    // Channels known to the window, 0-16. Does not lay the cells out again; a clear or a
    // redraw follows.
    virtual void SetChannelCount(int count) = 0;
    // page -1 means the next page. False when the layout is refused.
    virtual bool SetLayout(int cells, int page) = 0;
    virtual DisplayLayout GetLayout() const = 0;
    // Copies the picture (planar YUV 4:2:0, width x height) as the channel's latest and
    // draws it. The picture need only stay valid for the call.
    virtual void Present(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                         unsigned height) = 0;
    virtual bool RedrawAll() = 0;
    // Forgets every channel's picture and redraws the empty cells.
    virtual bool Clear() = 0;
    virtual void Repaint() = 0;

    virtual void ShowLabels(bool on) = 0;
    virtual void SetShowTime(bool on) = 0;
    virtual bool ShowTime() const = 0;
    virtual void SetTimeFormat(const std::string& format) = 0;
    virtual std::string TimeFormat() const = 0;
    virtual void SetTextColour(uint32_t colour) = 0;
    virtual void SetOutlineColour(uint32_t colour) = 0;
    virtual void SetLabelFont(int height, int width, int weight, bool italic,
                              const std::string& face) = 0;

    // The accelerated drawing path on or off, and the switch as last set.
    virtual void UseDirectDraw(bool on) = 0;
    virtual bool UsesDirectDraw() const = 0;
    // 1 player, 2 client.
    virtual void SetMode(int mode) = 0;
    // Saves what the window shows as a BMP file; true on success.
    virtual bool SaveSnapshot(const std::string& path) = 0;
    // Screen-layout AVI capture in player mode: where the composed frames go (set once by
    // the engine; not owned), composing on or off, and the plain path's canvas painted
    // black at the start of a capture.
    virtual void SetCaptureSink(VideoFrameSink* sink) = 0;
    virtual void SetCompositeCapture(bool on) = 0;
    virtual void ClearCompositeCanvas() = 0;
    // The window's record of its last mouse action, for the DVR's remote mouse. It lives as
    // long as the display; the network session reads it from its own thread.
    virtual MouseSource& MouseRecord() = 0;
};

// A display that shows nothing and remembers what it was asked, for tests and for an engine
// without a window. Calls other than Present are logged in order ("SetChannelCount(4)");
// presents are only counted, so a long playback does not grow the log, and the capture
// sink, set by every engine, is only kept. Layouts are refused
// as the real window refuses them (cells outside 1..channel count) and stored as given
// otherwise, without page arithmetic. Thread-safe.
class NullVideoDisplay final : public VideoDisplay {
  public:
    static constexpr size_t kMaxLoggedCalls = 4096;

    bool Create(Notifier* parent, const DisplayRect& rect) override;
    void SetChannelCount(int count) override;
    bool SetLayout(int cells, int page) override;
    DisplayLayout GetLayout() const override;
    void Present(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                 unsigned height) override;
    bool RedrawAll() override;
    bool Clear() override;
    void Repaint() override;
    void ShowLabels(bool on) override;
    void SetShowTime(bool on) override;
    bool ShowTime() const override;
    void SetTimeFormat(const std::string& format) override;
    std::string TimeFormat() const override;
    void SetTextColour(uint32_t colour) override;
    void SetOutlineColour(uint32_t colour) override;
    void SetLabelFont(int height, int width, int weight, bool italic,
                      const std::string& face) override;
    void UseDirectDraw(bool on) override;
    bool UsesDirectDraw() const override;
    void SetMode(int mode) override;
    bool SaveSnapshot(const std::string& path) override;
    void SetCaptureSink(VideoFrameSink* sink) override;
    void SetCompositeCapture(bool on) override;
    void ClearCompositeCanvas() override;
    MouseSource& MouseRecord() override { return m_mouse; }

    // What the next SaveSnapshot returns (true at first).
    void SetSnapshotResult(bool ok);
    // Records a mouse action as the window would, pending or not.
    void SetMouseRecord(const MouseAction& action, bool pending) { m_mouse.Set(action, pending); }

    struct Presented {
        int channel = 0;
        FrameTime time;
        unsigned width = 0;
        unsigned height = 0;
    };
    std::vector<std::string> Calls() const;
    void ClearCalls();
    uint64_t PresentCount() const;
    uint64_t PresentCount(int channel) const;  // 0 for a channel outside 0-15
    bool LastPresent(Presented* out) const;    // false before the first
    bool Created() const;
    VideoFrameSink* CaptureSink() const;
    bool CompositeCapture() const;
    Notifier* Parent() const;
    DisplayRect Rect() const;
    int ChannelCount() const;
    bool LabelsShown() const;
    int Mode() const;
    uint32_t TextColour() const;
    uint32_t OutlineColour() const;

  private:
    // The settable mouse record; its own lock, as the session reads it from another thread.
    class Mouse final : public MouseSource {
      public:
        int ReadMouse(MouseAction& action) const override;
        void ClearMousePending() override;
        Event* RecordedEvent() override { return &m_recorded; }
        void Set(const MouseAction& action, bool pending);

      private:
        Event m_recorded;
        mutable std::mutex m_mutex;
        MouseAction m_action;
        bool m_pending = false;
    };

    void Log(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    bool m_created = false;
    Notifier* m_parent = nullptr;
    DisplayRect m_rect;
    int m_channelCount = 1;
    DisplayLayout m_layout;
    bool m_labels = false;
    bool m_showTime = true;
    std::string m_timeFormat = "%Y/%m/%d %H:%M:%S";
    uint32_t m_textColour = 0x80FFFF;     // RGB(255,255,128)
    uint32_t m_outlineColour = 0x141414;  // RGB(20,20,20)
    bool m_directDraw = true;
    int m_mode = 0;
    bool m_snapshotResult = true;
    VideoFrameSink* m_captureSink = nullptr;
    bool m_composite = false;
    uint64_t m_presents = 0;
    uint64_t m_channelPresents[kMaxChannels] = {};
    bool m_havePresent = false;
    Presented m_last;
    Mouse m_mouse;
};

}  // namespace quorvan

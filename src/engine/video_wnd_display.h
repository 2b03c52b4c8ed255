// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's display seam served by the real video window.

#include "engine/video_display.h"
#include "present/video_wnd.h"

namespace quorvan {

// Turns calls on the display interface into calls on a CVideoWnd that it refers to but does not
// own. On the way it compares the window's results with zero to get a bool and casts the unsigned
// picture sizes to int. Mouse input takes a second path: MouseRecord hands out the nested
// WndMouse, whose ReadMouse reports an action and whose ClearMousePending then takes it from the
// same window.
class VideoWndDisplay final : public VideoDisplay {
  public:
    // Display and mouse source are bound to the same window by reference, so the window must
    // outlive this object.
    explicit VideoWndDisplay(CVideoWnd& window) : m_wnd(window), m_mouse(window) {}
    CVideoWnd& Window() { return m_wnd; }

    bool Create(Notifier* parent, const DisplayRect& rect) override;
    void SetChannelCount(int count) override { m_wnd.SetChannelCount(count); }
    bool SetLayout(int cells, int page) override { return m_wnd.SetLayout(cells, page) != 0; }
    DisplayLayout GetLayout() const override;
    void Present(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                 unsigned height) override {
        m_wnd.Present(channel, time, picture, static_cast<int>(width), static_cast<int>(height));
    }
    bool RedrawAll() override { return m_wnd.RedrawAll() != 0; }
    bool Clear() override { return m_wnd.Clear() != 0; }
    void Repaint() override { m_wnd.Repaint(); }
    void ShowLabels(bool on) override { m_wnd.ShowLabels(on); }
    void SetShowTime(bool on) override { m_wnd.SetShowTime(on); }
    bool ShowTime() const override { return m_wnd.ShowTime(); }
    void SetTimeFormat(const std::string& format) override { m_wnd.SetTimeFormat(format); }
    std::string TimeFormat() const override { return m_wnd.TimeFormat(); }
    void SetTextColour(uint32_t colour) override { m_wnd.SetTextColour(colour); }
    void SetOutlineColour(uint32_t colour) override { m_wnd.SetOutlineColour(colour); }
    void SetLabelFont(int height, int width, int weight, bool italic,
                      const std::string& face) override {
        m_wnd.SetLabelFont(height, width, weight, italic, face);
    }
    void UseDirectDraw(bool on) override { m_wnd.UseDirectDraw(on); }
    bool UsesDirectDraw() const override { return m_wnd.UseDirectDrawFlag(); }
    void SetMode(int mode) override { m_wnd.SetMode(mode); }
    bool SaveSnapshot(const std::string& path) override { return m_wnd.SaveSnapshot(path) != 0; }
    void SetCaptureSink(VideoFrameSink* sink) override { m_wnd.SetAviWriter(sink); }
    void SetCompositeCapture(bool on) override { m_wnd.SetCompositeCapture(on); }
    void ClearCompositeCanvas() override { m_wnd.ClearCompositeCanvas(); }
    // The mouse source is a member, so the reference is good only while this display exists.
    MouseSource& MouseRecord() override { return m_mouse; }

  private:
    // The window's MouseState seen as the session's mouse source.
    class WndMouse final : public MouseSource {
      public:
        explicit WndMouse(CVideoWnd& window) : m_wnd(window) {}
        int ReadMouse(MouseAction& action) const override;
        // Nothing is handed back here, so a caller that needs the action has to call ReadMouse
        // first.
        void ClearMousePending() override { m_wnd.TakeMouseAction(); }
        // The address of the window's own event, not of a new one: the caller must not delete it.
        Event* RecordedEvent() override { return &m_wnd.MouseRecordedEvent(); }

      private:
        CVideoWnd& m_wnd;
    };

    CVideoWnd& m_wnd;
    WndMouse m_mouse;
};

}  // namespace quorvan

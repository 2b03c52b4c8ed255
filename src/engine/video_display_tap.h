// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A display that passes every call on to another display and shows each presented picture
// to an observer as well: for headless players, benchmarks and tests that need to see what
// the loops present without a window.

#include <memory>

#include "engine/video_display.h"

namespace quorvan {

class PresentObserver {
  public:
    virtual ~PresentObserver() = default;
    // Called on the presenting thread after the inner display has taken the picture; the
    // picture is valid for the call only.
    virtual void OnPresent(int channel, const FrameTime& time, const uint8_t* picture,
                           unsigned width, unsigned height) = 0;
};

class TappedVideoDisplay final : public VideoDisplay {
  public:
    // inner: the display that does the work (a NullVideoDisplay when none is given).
    // observer: not owned, must outlive the display; may be nullptr.
    explicit TappedVideoDisplay(PresentObserver* observer,
                                std::unique_ptr<VideoDisplay> inner = nullptr);

    VideoDisplay& Inner() { return *m_inner; }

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
    void SetCaptureSink(VideoFrameSink* sink) override { m_inner->SetCaptureSink(sink); }
    void SetCompositeCapture(bool on) override { m_inner->SetCompositeCapture(on); }
    void ClearCompositeCanvas() override { m_inner->ClearCompositeCanvas(); }
    MouseSource& MouseRecord() override { return m_inner->MouseRecord(); }

  private:
    PresentObserver* m_observer;
    std::unique_ptr<VideoDisplay> m_inner;
};

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/video_display_tap.h"

#include <utility>

namespace quorvan {

// Passes the display calls on to the inner display unchanged and, in Present alone, hands the
// picture to the observer afterwards. Settings such as layout, labels and colours are not cached
// here, so the getters ask the inner display too. The constructor puts a NullVideoDisplay in place
// of a null inner, which is why the methods below use m_inner without a check.
TappedVideoDisplay::TappedVideoDisplay(PresentObserver* observer,
                                       std::unique_ptr<VideoDisplay> inner)
    : m_observer(observer),
      m_inner(inner ? std::move(inner) : std::make_unique<NullVideoDisplay>()) {}

bool TappedVideoDisplay::Create(Notifier* parent, const DisplayRect& rect) {
    return m_inner->Create(parent, rect);
}
void TappedVideoDisplay::SetChannelCount(int count) {
    m_inner->SetChannelCount(count);
}
bool TappedVideoDisplay::SetLayout(int cells, int page) {
    return m_inner->SetLayout(cells, page);
}
DisplayLayout TappedVideoDisplay::GetLayout() const {
    return m_inner->GetLayout();
}
void TappedVideoDisplay::Present(int channel, const FrameTime& time, const uint8_t* picture,
                                 unsigned width, unsigned height) {
    m_inner->Present(channel, time, picture, width, height);
    // A null picture still reaches the inner display but not the observer, so OnPresent can read
    // the pointer without a check. The call is synchronous: time spent in the observer holds up
    // the presenting loop. The observer gets the caller's own pointer, and must copy what it wants
    // to keep.
    if (m_observer && picture) m_observer->OnPresent(channel, time, picture, width, height);
}
bool TappedVideoDisplay::RedrawAll() {
    return m_inner->RedrawAll();
}
bool TappedVideoDisplay::Clear() {
    return m_inner->Clear();
}
void TappedVideoDisplay::Repaint() {
    m_inner->Repaint();
}
void TappedVideoDisplay::ShowLabels(bool on) {
    m_inner->ShowLabels(on);
}
void TappedVideoDisplay::SetShowTime(bool on) {
    m_inner->SetShowTime(on);
}
bool TappedVideoDisplay::ShowTime() const {
    return m_inner->ShowTime();
}
void TappedVideoDisplay::SetTimeFormat(const std::string& format) {
    m_inner->SetTimeFormat(format);
}
std::string TappedVideoDisplay::TimeFormat() const {
    return m_inner->TimeFormat();
}
void TappedVideoDisplay::SetTextColour(uint32_t colour) {
    m_inner->SetTextColour(colour);
}
void TappedVideoDisplay::SetOutlineColour(uint32_t colour) {
    m_inner->SetOutlineColour(colour);
}
void TappedVideoDisplay::SetLabelFont(int height, int width, int weight, bool italic,
                                      const std::string& face) {
    m_inner->SetLabelFont(height, width, weight, italic, face);
}
void TappedVideoDisplay::UseDirectDraw(bool on) {
    m_inner->UseDirectDraw(on);
}
bool TappedVideoDisplay::UsesDirectDraw() const {
    return m_inner->UsesDirectDraw();
}
void TappedVideoDisplay::SetMode(int mode) {
    m_inner->SetMode(mode);
}
bool TappedVideoDisplay::SaveSnapshot(const std::string& path) {
    return m_inner->SaveSnapshot(path);
}

}  // namespace quorvan

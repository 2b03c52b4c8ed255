// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/video_display.h"

#include <cstdio>
#include <utility>

namespace quorvan {

namespace {

// A bool argument converts to int here, so ShowLabels(true) is logged as "ShowLabels(1)". Text
// past 63 characters would be cut by snprintf, not overrun; the formats used below stay well short
// of that.
std::string Format(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// Takes no lock itself: callers already hold m_mutex, which isn't recursive, so locking again here
// would hang. Once kMaxLoggedCalls entries are in, later calls are dropped and the oldest ones
// stay, until ClearCalls makes room.
void NullVideoDisplay::Log(std::string call) {
    if (m_calls.size() < kMaxLoggedCalls) m_calls.push_back(std::move(call));
}

// Succeeds every time; a second call replaces the parent and rectangle. The parent is only kept as
// a pointer, with no notice sent to it from here.
bool NullVideoDisplay::Create(Notifier* parent, const DisplayRect& rect) {
    std::lock_guard lock(m_mutex);
    char text[96];
    std::snprintf(text, sizeof text, "Create(%d,%d,%d,%d)", rect.left, rect.top, rect.right,
                  rect.bottom);
    Log(text);
    m_created = true;
    m_parent = parent;
    m_rect = rect;
    return true;
}

void NullVideoDisplay::SetChannelCount(int count) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetChannelCount(%d)", count));
    // An out-of-range count is logged but leaves the old one in force. The stored layout isn't
    // checked again: after a 4-cell layout, lowering the count to 1 still leaves GetLayout
    // reporting 4 cells.
    if (count >= 0 && count <= kMaxChannels) m_channelCount = count;
}

bool NullVideoDisplay::SetLayout(int cells, int page) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetLayout(%d,%d)", cells, page));
    // With 4 channels, 4 cells pass and 9 are refused, leaving the previous layout; with 0
    // channels every layout is refused. The page isn't checked, so -1 is stored and read back as
    // -1.
    if (cells < 1 || cells > m_channelCount) return false;
    m_layout = {cells, page};
    return true;
}

DisplayLayout NullVideoDisplay::GetLayout() const {
    std::lock_guard lock(m_mutex);
    return m_layout;
}

void NullVideoDisplay::Present(int channel, const FrameTime& time, const uint8_t* picture,
                               unsigned width, unsigned height) {
    std::lock_guard lock(m_mutex);
    // A null picture counts as no present at all and leaves the last one untouched.
    if (!picture) return;
    ++m_presents;
    // The range check protects the array index. A channel outside it still counts in the total and
    // becomes the last present, so the per-channel counts can add up to less than the total.
    if (channel >= 0 && channel < kMaxChannels) ++m_channelPresents[channel];
    m_last = {channel, time, width, height};
    m_havePresent = true;
}

bool NullVideoDisplay::RedrawAll() {
    std::lock_guard lock(m_mutex);
    Log("RedrawAll()");
    return m_created;
}

// Only logs and reports whether Create has run; present counts and the last present survive.
bool NullVideoDisplay::Clear() {
    std::lock_guard lock(m_mutex);
    Log("Clear()");
    return m_created;
}

void NullVideoDisplay::Repaint() {
    std::lock_guard lock(m_mutex);
    Log("Repaint()");
}

void NullVideoDisplay::ShowLabels(bool on) {
    std::lock_guard lock(m_mutex);
    Log(Format("ShowLabels(%d)", on));
    m_labels = on;
}

void NullVideoDisplay::SetShowTime(bool on) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetShowTime(%d)", on));
    m_showTime = on;
}

bool NullVideoDisplay::ShowTime() const {
    std::lock_guard lock(m_mutex);
    return m_showTime;
}

void NullVideoDisplay::SetTimeFormat(const std::string& format) {
    std::lock_guard lock(m_mutex);
    Log("SetTimeFormat(" + format + ")");
    m_timeFormat = format;
}

std::string NullVideoDisplay::TimeFormat() const {
    std::lock_guard lock(m_mutex);
    return m_timeFormat;
}

void NullVideoDisplay::SetTextColour(uint32_t colour) {
    std::lock_guard lock(m_mutex);
    // Six hex digits with leading zeros, so 0x141414 is logged as "0x141414" and 5 as "0x000005".
    // The colour is stored as given: 0 stays 0 and isn't raised to kNearBlack.
    Log(Format("SetTextColour(0x%06X)", static_cast<int>(colour)));
    m_textColour = colour;
}

void NullVideoDisplay::SetOutlineColour(uint32_t colour) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetOutlineColour(0x%06X)", static_cast<int>(colour)));
    m_outlineColour = colour;
}

void NullVideoDisplay::SetLabelFont(int height, int width, int weight, bool italic,
                                    const std::string& face) {
    std::lock_guard lock(m_mutex);
    char text[96];
    std::snprintf(text, sizeof text, "SetLabelFont(%d,%d,%d,%d,", height, width, weight,
                  italic ? 1 : 0);
    // The face name is joined on as a string, outside the fixed buffer, so a long name isn't cut.
    // The font is kept nowhere but in the log.
    Log(text + face + ")");
}

void NullVideoDisplay::UseDirectDraw(bool on) {
    std::lock_guard lock(m_mutex);
    Log(Format("UseDirectDraw(%d)", on));
    m_directDraw = on;
}

bool NullVideoDisplay::UsesDirectDraw() const {
    std::lock_guard lock(m_mutex);
    return m_directDraw;
}

void NullVideoDisplay::SetMode(int mode) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetMode(%d)", mode));
    m_mode = mode;
}

// Writes no file. The result is whatever SetSnapshotResult last chose, and it holds for every
// later call until changed.
bool NullVideoDisplay::SaveSnapshot(const std::string& path) {
    std::lock_guard lock(m_mutex);
    Log("SaveSnapshot(" + path + ")");
    return m_snapshotResult;
}

void NullVideoDisplay::SetCaptureSink(VideoFrameSink* sink) {
    std::lock_guard lock(m_mutex);
    m_captureSink = sink;
}

void NullVideoDisplay::SetCompositeCapture(bool on) {
    std::lock_guard lock(m_mutex);
    Log(Format("SetCompositeCapture(%d)", on));
    m_composite = on;
}

void NullVideoDisplay::ClearCompositeCanvas() {
    std::lock_guard lock(m_mutex);
    Log("ClearCompositeCanvas()");
}

VideoFrameSink* NullVideoDisplay::CaptureSink() const {
    std::lock_guard lock(m_mutex);
    return m_captureSink;
}

bool NullVideoDisplay::CompositeCapture() const {
    std::lock_guard lock(m_mutex);
    return m_composite;
}

void NullVideoDisplay::SetSnapshotResult(bool ok) {
    std::lock_guard lock(m_mutex);
    m_snapshotResult = ok;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<std::string> NullVideoDisplay::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void NullVideoDisplay::ClearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

uint64_t NullVideoDisplay::PresentCount() const {
    std::lock_guard lock(m_mutex);
    return m_presents;
}

uint64_t NullVideoDisplay::PresentCount(int channel) const {
    std::lock_guard lock(m_mutex);
    return channel >= 0 && channel < kMaxChannels ? m_channelPresents[channel] : 0;
}

bool NullVideoDisplay::LastPresent(Presented* out) const {
    std::lock_guard lock(m_mutex);
    if (!m_havePresent) return false;
    // A null out is allowed, for callers that only ask whether anything was presented.
    if (out) *out = m_last;
    return true;
}

bool NullVideoDisplay::Created() const {
    std::lock_guard lock(m_mutex);
    return m_created;
}

Notifier* NullVideoDisplay::Parent() const {
    std::lock_guard lock(m_mutex);
    return m_parent;
}

DisplayRect NullVideoDisplay::Rect() const {
    std::lock_guard lock(m_mutex);
    return m_rect;
}

int NullVideoDisplay::ChannelCount() const {
    std::lock_guard lock(m_mutex);
    return m_channelCount;
}

bool NullVideoDisplay::LabelsShown() const {
    std::lock_guard lock(m_mutex);
    return m_labels;
}

int NullVideoDisplay::Mode() const {
    std::lock_guard lock(m_mutex);
    return m_mode;
}

uint32_t NullVideoDisplay::TextColour() const {
    std::lock_guard lock(m_mutex);
    return m_textColour;
}

uint32_t NullVideoDisplay::OutlineColour() const {
    std::lock_guard lock(m_mutex);
    return m_outlineColour;
}

int NullVideoDisplay::Mouse::ReadMouse(MouseAction& action) const {
    std::lock_guard lock(m_mutex);
    // The action is filled in even when nothing is pending; the return value tells whether it is
    // new. Reading doesn't clear the flag, so repeated reads return 1 until ClearMousePending.
    action = m_action;
    return m_pending ? 1 : 0;
}

void NullVideoDisplay::Mouse::ClearMousePending() {
    std::lock_guard lock(m_mutex);
    m_pending = false;
}

void NullVideoDisplay::Mouse::Set(const MouseAction& action, bool pending) {
    {
        std::lock_guard lock(m_mutex);
        m_action = action;
        m_pending = pending;
    }
    if (pending) m_recorded.Set();
}

}  // namespace quorvan

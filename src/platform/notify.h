// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages from the core to the main window: a number and two parameters. The core never
// calls the window; the application turns each post into a queued call on its GUI thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvan {

// Message numbers; both parameters are 0 unless stated.
constexpr uint32_t WM_NET_STATUS = 10856;       // a DVR status message arrived
constexpr uint32_t WM_NET_CLOSED = 10857;       // the DVR ended the session
constexpr uint32_t WM_NET_DENIED = 10859;       // relay lookup failed or the password was refused
constexpr uint32_t WM_NET_LOGINFAILED = 10860;  // the login failed otherwise
constexpr uint32_t WM_VIDEO_DBLCLK = 10966;     // double-click toggled one channel / the grid
constexpr uint32_t WM_SLIDER_TRACK = 10449;     // thumb dragged: control id, position
constexpr uint32_t WM_SLIDER_DONE = 10450;      // drag ended or a key moved it: same parameters

struct Notification {
    uint32_t message = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    friend bool operator==(const Notification&, const Notification&) = default;
};

// Post may be called from any thread and must not block for long.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void Post(uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

// Drops everything; for parts that have no window to tell.
class NullNotifier final : public Notifier {
  public:
    void Post(uint32_t, intptr_t, intptr_t) override {}
};

// Keeps every post in order; for tests. Safe to post from several threads.
class RecordingNotifier final : public Notifier {
  public:
    void Post(uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0) override;

    std::vector<Notification> Messages() const;
    size_t Count(uint32_t message) const;
    // Waits until at least `count` posts of `message` have arrived; false after timeoutMs.
    bool WaitFor(uint32_t message, uint32_t timeoutMs, size_t count = 1) const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_posted;
    std::vector<Notification> m_messages;
};

}  // namespace quorvan

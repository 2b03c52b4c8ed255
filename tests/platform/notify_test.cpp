// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorvan {
namespace {

// The numbers the main window dispatches on.
TEST(Notify, MessageNumbers) {
    // The expected numbers are spelled out as literals, so renumbering a constant fails here even
    // though code that uses its name would still compile.
    const struct {
        uint32_t value, expected;
    } cases[] = {{WM_NET_STATUS, 10856},      {WM_NET_CLOSED, 10857},   {WM_NET_DENIED, 10859},
                 {WM_NET_LOGINFAILED, 10860}, {WM_VIDEO_DBLCLK, 10966}, {WM_SLIDER_TRACK, 10449},
                 {WM_SLIDER_DONE, 10450}};
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
}

TEST(Notify, RecorderKeepsPostsInOrderWithParameters) {
    RecordingNotifier notifier;
    // Posts go in through the base interface and are read back from the recorder, which is the
    // same object.
    Notifier& sink = notifier;
    sink.Post(WM_SLIDER_TRACK, 1638, 30000);
    // Posted without parameters, the message is recorded with both of them as 0.
    sink.Post(WM_NET_STATUS);
    sink.Post(WM_SLIDER_DONE, 1658, -1);
    const std::vector<Notification> expected = {
        {WM_SLIDER_TRACK, 1638, 30000}, {WM_NET_STATUS, 0, 0}, {WM_SLIDER_DONE, 1658, -1}};
    EXPECT_EQ(notifier.Messages(), expected);
    EXPECT_EQ(notifier.Count(WM_NET_STATUS), 1u);
    EXPECT_EQ(notifier.Count(WM_NET_CLOSED), 0u);
    notifier.Clear();
    EXPECT_TRUE(notifier.Messages().empty());
}

TEST(Notify, RecorderTakesPostsFromOtherThreads) {
    RecordingNotifier notifier;
    // Nothing has been posted yet, so the wait has to run out and return false.
    EXPECT_FALSE(notifier.WaitFor(WM_NET_CLOSED, 20));
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) notifier.Post(WM_NET_STATUS, t, i);
            notifier.Post(WM_NET_CLOSED, t);
        });
    // Waits for four of these messages. Each thread posts its own last, so once the fourth is in,
    // all 4 * 250 = 1000 status posts are recorded too.
    EXPECT_TRUE(notifier.WaitFor(WM_NET_CLOSED, 10000, 4));
    for (auto& p : posters) p.join();
    EXPECT_EQ(notifier.Count(WM_NET_STATUS), 1000u);
    // Each thread's posts keep their own order.
    int next[4] = {0, 0, 0, 0};
    // wParam carries the thread's index and lParam its loop counter, so next[t] is the value
    // expected next from thread t. Posts of different threads may interleave freely.
    for (const Notification& n : notifier.Messages()) {
        if (n.message == WM_NET_STATUS) {
            EXPECT_EQ(n.lParam, next[n.wParam]++);
        }
    }
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The remote mouse's waiting actions: presses and releases are kept in order, moves merge.

#include "present/mouse_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvan {
namespace {

MouseState At(int state, int x) {
    return MouseState{state, x, 0, 640, 480, 1};
}

std::vector<int> Drain(MouseQueue& queue) {
    std::vector<int> xs;
    MouseState s;
    while (queue.Front(&s)) {
        xs.push_back(s.x);
        queue.Pop();
    }
    return xs;
}

TEST(MouseQueue, MovesMergeIntoTheMoveBeforeThemButNeverIntoAButtonAction) {
    const struct {
        const char* what;
        std::vector<std::pair<MouseState, bool>> pushed;  // action, move
        std::vector<int> wantX;
    } cases[] = {
        {"moves alone", {{At(0, 1), true}, {At(0, 2), true}, {At(0, 3), true}}, {3}},
        {"press and release", {{At(1, 1), false}, {At(0, 2), false}}, {1, 2}},
        {"a move after a press", {{At(1, 1), false}, {At(1, 2), true}, {At(1, 3), true}}, {1, 3}},
        {"a drag of another button", {{At(1, 1), true}, {At(2, 2), true}}, {1, 2}},
        {"two presses", {{At(1, 1), false}, {At(1, 2), false}}, {1, 2}},
        {"a double-click between moves",
         {{At(0, 1), true}, {At(3, 2), false}, {At(3, 3), true}, {At(3, 4), true}},
         {1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseQueue queue;
        for (const auto& [action, move] : c.pushed) queue.Push(action, move);
        EXPECT_EQ(Drain(queue), c.wantX);
        EXPECT_TRUE(queue.Empty());
    }
}

TEST(MouseQueue, WhenFullTheOldestGoes) {
    MouseQueue queue;
    for (int i = 0; i < int(MouseQueue::kCapacity) + 3; ++i) queue.Push(At(i % 2, i), false);
    const std::vector<int> xs = Drain(queue);
    ASSERT_EQ(xs.size(), MouseQueue::kCapacity);
    EXPECT_EQ(xs.front(), 3);
    EXPECT_EQ(xs.back(), int(MouseQueue::kCapacity) + 2);
    queue.Push(At(1, 7), false);
    queue.Clear();
    MouseState s;
    EXPECT_FALSE(queue.Front(&s));
    queue.Pop();  // nothing to take: no harm
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace quorvan

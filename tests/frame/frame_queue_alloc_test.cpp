// SPDX-License-Identifier: GPL-3.0-or-later
// Put and Get run per unit on two hot threads; they must not touch the heap. This program's
// operator new counts the allocations made by a thread while it has counting switched on.

// GCC cannot see that every pointer reaching the delete below came from its malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "frame/frame_queue.h"

namespace {
std::atomic<long> g_allocations{0};
thread_local bool g_counting = false;
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quorvan {
namespace {

TEST(FrameQueueAllocation, PutAndGetAllocateNothing) {
    CFrameQueue queue;
    ASSERT_EQ(queue.Allocate(kAudioQueueBufferSize, kFrameQueueBuffers), 1);
    std::vector<uint8_t> in(kAudioQueueBufferSize, 0x11), out(kAudioQueueBufferSize);
    FrameUnit unit{out.data(), static_cast<uint32_t>(out.size()), 0, {}};
    FrameInfo info;

    g_allocations = 0;
    g_counting = true;
    int accepted = 0, delivered = 0;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 20; ++i)
            accepted += queue.Put(in.data(), 1 + round * 40, info);  // 4 dropped
        while (queue.Get(unit) == 1) ++delivered;
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(accepted, 1600);
    EXPECT_EQ(delivered, 1600);

    // The counter itself works: Allocate does allocate.
    g_counting = true;
    CFrameQueue other;
    other.Allocate(16, 2);
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0);
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demultiplexer's hot loop: finding the next unit boundary, a start code 00 00 01 with a
// type byte F0-FF, in a receive block. A portable form and, on x86-64, an SSE2 form that is
// chosen at start-up; both give the same answer for every input.

#include <cstddef>
#include <cstdint>

namespace quorvan {

// Index k >= from of the first type byte with p[k-3..k] = 00 00 01 Fx, or n when there is
// none. from must be at least 3: the bytes before a block are the caller's to check.
using FindBoundaryFn = size_t (*)(const uint8_t* p, size_t n, size_t from);

size_t FindBoundaryPortable(const uint8_t* p, size_t n, size_t from);
#if defined(__x86_64__)
size_t FindBoundarySse2(const uint8_t* p, size_t n, size_t from);
#endif

// The fastest form this processor runs.
FindBoundaryFn BoundaryScanner();

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 8x8 inverse DCTs. Two designs: the Chen-Wang integer transform (plain routine, results
// clamped to 0-255) and Intel's AP-922 (results signed 16-bit, saturated to 0-255 when
// written). The AP-922 forms (portable, SSE2, AVX2) give identical blocks.
//
// Blocks are 64 int16_t in natural order (8 * row + column), 16-byte aligned.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvan {

enum class IdctKind { Plain, Ap922, Sse2, Avx2 };

struct IdctRoutine {
    IdctKind kind;
    const char* name;  // "plain", "ap922", "sse2", "avx2"
    // In place. Plain: results already 0-255. AP-922: signed results.
    void (*transform)(int16_t* block);
    // Transforms the block (destroying it) and writes its 8x8 samples, saturated to
    // 0-255, at dst with the given stride. The decoder's hot path.
    void (*transformPut)(int16_t* block, uint8_t* dst, ptrdiff_t stride);
};

// The routine chosen by processor features (AVX2, else SSE2 where present, else plain),
// unless the override or the QUORVAN_IDCT environment variable (plain|ap922|sse2|avx2)
// names another; an unknown or unavailable name there is ignored. Selecting also prepares
// the plain design's clamping table (once; safe from any thread).
const IdctRoutine& SelectIdct();
// nullptr when the name is unknown or the processor lacks the instructions. Prepares the
// clamping table too.
const IdctRoutine* IdctByName(const char* name);
// Overrides the choice of SelectIdct, ahead of QUORVAN_IDCT. nullptr or "" removes the
// override, and so does an unknown or unavailable name, for which the result is false.
bool SetIdctOverride(const char* name);
// Every routine this processor runs, plain first; for tests and benchmarks.
std::span<const IdctRoutine* const> AvailableIdcts();

// The portable kernels, always built. Same as the routines' transform.
void IdctPlain(int16_t* block);
void IdctAp922(int16_t* block);

}  // namespace quorvan

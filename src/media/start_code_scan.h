// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding unit start codes (00 00 01 T, T in 0xF8..maxType) in a byte span. The reader's
// forward scan calls it for every block; the portable form is the reference the SIMD form
// is checked against.

#include <cstddef>
#include <cstdint>

namespace quorvan {

// Index of the type byte of the first start code lying wholly inside p[0, n) whose type is in
// [0xF8, maxType], or n when there is none. The result is always >= 3 or n.
size_t FindUnitStartCode(const uint8_t* p, size_t n, uint8_t maxType);

// Index of the first byte of the last such start code inside p[0, n), or n when there is none.
size_t FindLastUnitStartCode(const uint8_t* p, size_t n, uint8_t maxType);

// The individual forms, for tests and benchmarks. The Sse2 forms are the portable ones on
// processors without SSE2, the Avx2 forms the Sse2 ones off x86-64; the Avx2 forms may be
// called only where the processor has AVX2.
size_t FindUnitStartCodePortable(const uint8_t* p, size_t n, uint8_t maxType);
size_t FindUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType);
size_t FindLastUnitStartCodePortable(const uint8_t* p, size_t n, uint8_t maxType);
size_t FindLastUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType);
size_t FindUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType);
size_t FindLastUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType);

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Header checks of many blocks at once, for crossing the unused stretches of a disk: the
// verdict of the parsers in block_format.h (valid or not), without parsing what fails.

#include <cstddef>
#include <cstdint>

namespace quorvan {

// How a run of blocks is checked: the header style follows the video format, and the words
// of a drive's blocks are swapped (only the header's are looked at, in place).
struct HeaderCheck {
    bool oldStyle = false;
    bool byteSwapped = false;
};
HeaderCheck HeaderCheckFor(int videoFormat, bool byteSwapped);

// True when the header of the block at `block` passes its check.
bool HeaderPasses(const uint8_t* block, HeaderCheck check);

// Index of the first of `count` consecutive 4096-byte blocks at `blocks` whose header passes
// its check, or count when none does.
size_t FirstPassingBlock(const uint8_t* blocks, size_t count, HeaderCheck check);
// Index of the last such block, or count when none does.
size_t LastPassingBlock(const uint8_t* blocks, size_t count, HeaderCheck check);

// The individual forms, for tests and benchmarks; the Avx2 forms may be called only where
// the processor has AVX2 (off x86-64 they are the portable ones).
size_t FirstPassingBlockPortable(const uint8_t* blocks, size_t count, HeaderCheck check);
size_t LastPassingBlockPortable(const uint8_t* blocks, size_t count, HeaderCheck check);
size_t FirstPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check);
size_t LastPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check);

// The new style's checksum is affine in the header's bits: the XOR of one table entry per
// byte 0-6 and a constant, so that the seven lookups need not wait for one another (and
// split into two 16-entry lookups per byte, one for each nibble, for the vector form).
struct ChecksumTables {
    uint8_t byte[7][256];
    uint8_t constant;
};
const ChecksumTables& HeaderChecksumTables();

}  // namespace quorvan

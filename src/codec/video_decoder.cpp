// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/video_decoder.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/coefficient_code.h"
#include "codec/colour_convert.h"
#include "codec/intra_tables.h"

#define QUORVAN_ALWAYS_INLINE __attribute__((always_inline))
#define QUORVAN_INLINE inline QUORVAN_ALWAYS_INLINE
#define QUORVAN_LIKELY(x) __builtin_expect(!!(x), 1)
#define QUORVAN_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace quorvan {
namespace {

// The most bytes one block can take: DC, 63 escapes with 16-bit levels, end of block.
constexpr uint32_t kMaxBlockBytes = (8 + 63 * (6 + 6 + 16) + 2 + 7) / 8;
// A block that starts at least this far before the end can neither run past it nor make a
// refill load beyond it, so it runs without bounds checks.
constexpr uint64_t kUncheckedMargin = kMaxBlockBytes + 16;

// Bits MSB first from data[0, length). buf holds `count` valid bits at its top (at least
// 56 after a refill, so no field of a block needs a second one). The unchecked refill loads
// eight bytes and must only run while pos + 8 <= length; the checked refill reads zeros at
// and past the end, and Overran tells whether any of them were consumed.
struct BitReader {
    const uint8_t* data;
    uint64_t length;
    uint64_t pos;  // next byte not yet in buf
    uint64_t buf;
    uint32_t count;

    template <bool kChecked>
    QUORVAN_INLINE void Refill() {
        uint64_t v;
        if (!kChecked || QUORVAN_LIKELY(pos + 8 <= length)) {
            std::memcpy(&v, data + pos, 8);
            v = __builtin_bswap64(v);
        } else {
            v = LoadTail();
        }
        // Bits below `count` already hold the same stream bits, so OR is exact.
        buf |= v >> count;
        pos += (63 - count) >> 3;
        count |= 56;
    }
    uint64_t LoadTail() const {
        uint64_t v = 0;
        for (uint64_t i = pos; i < pos + 8; ++i) v = v << 8 | (i < length ? data[i] : 0);
        return v;
    }
    QUORVAN_INLINE uint32_t Peek(uint32_t n) const { return uint32_t(buf >> (64 - n)); }
    QUORVAN_INLINE void Skip(uint32_t n) {
        buf <<= n;
        count -= n;
    }
    QUORVAN_INLINE uint32_t Read(uint32_t n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    QUORVAN_INLINE bool Overran() const { return pos * 8 - count > length * 8; }
};

// cur | the next eight bytes of the reader from pos, with pos and count (the decoder's own
// copies of the reader's) advanced as by a refill. Checked, bits past the end read as zeros.
template <bool kChecked>
QUORVAN_INLINE uint64_t MergeRefill(BitReader& br, uint64_t& pos, uint32_t& count, uint64_t cur) {
    uint64_t fresh;
    if (!kChecked || QUORVAN_LIKELY(pos + 8 <= br.length)) {
        std::memcpy(&fresh, br.data + pos, 8);
        fresh = __builtin_bswap64(fresh);
    } else {
        br.pos = pos;
        fresh = br.LoadTail();
    }
    const uint64_t merged = cur | fresh >> count;
    pos += (63 - count) >> 3;
    count |= 56;
    return merged;
}

// Fills the block (cleared but for what this writes) from the bitstream; the reader must
// hold at least 8 bits. Returns the last scan position written (0: DC only), or -1 for a
// bad code or a scan past 63. scanTable[p] holds the dequantisation factor of scan
// position p in its low 16 bits and the natural index above. Codes come from the
// first-level table, and the rare long ones from the sub-tables behind it.
//
// Each code is decoded from the buffer as it stood before this step's refill: it holds at
// least 28 bits (56 after a refill, less at most one escape's 28), enough for any code with
// its sign or escape fields. The refill then merges in parallel instead of delaying the
// table look-up, which keeps the loop's dependency chain to look-up, length and shift.
// Without kStore only the codes are walked: nothing is dequantised or written, and the
// result and the reader's advance are the same.
template <bool kChecked, bool kStore = true>
QUORVAN_INLINE int DecodeBlockBody(BitReader& br, int16_t* block, const uint32_t* scanTable) {
    const uint16_t* const shortTable = kShortCoefficientTable.data();
    const uint16_t* const skipTable = kSkipCoefficientTable.data();
    uint64_t buf = br.buf;
    uint32_t count = br.count;
    uint64_t pos = br.pos;
    const auto merge = [&](uint64_t cur) QUORVAN_ALWAYS_INLINE {
        return MergeRefill<kChecked>(br, pos, count, cur);
    };
    // DC: callers leave at least 8 bits in the buffer.
    if constexpr (kStore) block[0] = int16_t((buf >> 56) * 8);
    buf = merge(buf) << 8;
    count -= 8;
    uint32_t p = 0;
    for (;;) {
        const uint64_t cur = buf;
        const uint64_t merged = merge(cur);

        if constexpr (!kStore) {
            // Several short codes at a time; a position past 63 fails as it would singly.
            const uint32_t m = skipTable[cur >> (64 - kSkipBits)];
            if (QUORVAN_LIKELY(m != 0)) {
                const uint32_t used = SkipLength(m);
                p += SkipAdvance(m);
                if (QUORVAN_UNLIKELY(p >= 64)) return -1;
                buf = merged << used;
                count -= used;
                if (m & kSkipEob) {
                    br.buf = buf;
                    br.count = count;
                    br.pos = pos;
                    return int(p);
                }
                continue;
            }
        }
        const uint32_t e = shortTable[cur >> (64 - kShortBits)];
        uint32_t run;
        uint32_t used;
        uint32_t magnitude;
        int32_t sign;  // 0, or -1 for a negative level
        if (QUORVAN_LIKELY(!(e & kShortRare))) {
            used = ShortLength(e);
            run = ShortRun(e);
            magnitude = ShortLevel(e);
            sign = -int32_t(uint32_t(cur >> (64 - used)) & 1);
        } else if (ShortRun(e) == kShortLong) {
            const uint32_t next16 = uint32_t(cur >> 48);
            if (next16 < 16) return -1;  // twelve or more zero bits
            const uint32_t entry = LookupCoefficient(next16);
            run = EntryRun(entry);
            used = EntryLength(entry);
            sign = -int32_t(uint32_t(cur >> (64 - used)) & 1);
            magnitude = EntryLevel(entry);
        } else if (ShortRun(e) == kShortEob) {
            br.buf = merged << kEobLength;
            br.count = count - kEobLength;
            br.pos = pos;
            return int(p);
        } else {
            // Escape: 6-bit run, level byte, and for 0x00 / 0x80 one more byte.
            run = uint32_t(cur >> (64 - 12)) & 63;
            const uint32_t level = uint32_t(cur >> (64 - 20)) & 0xFF;
            const uint32_t negative = level >> 7;
            sign = -int32_t(negative);
            if ((level & 0x7F) == 0) {
                // 0x00: the byte is the magnitude; 0x80: the byte N gives (256 - N) mod 256.
                const uint32_t n = uint32_t(cur >> (64 - 28)) & 0xFF;
                magnitude = negative ? (256 - n) & 0xFF : n;
                used = 28;
            } else {
                magnitude = negative ? 256 - level : level;
                used = 20;
            }
        }
        buf = merged << used;
        count -= used;
        p += run + 1;
        if (QUORVAN_UNLIKELY(p >= 64)) return -1;
        if constexpr (!kStore) continue;
        const uint32_t t = scanTable[p];
        // Positive values up to 2047, negative magnitudes up to 2048.
        const int32_t v = int32_t(std::min((magnitude * (t & 0xFFFF)) >> 2, uint32_t(2047 - sign)));
        block[t >> 16] = int16_t((v ^ sign) - sign);
    }
}

template <bool kChecked, bool kStore = true>
__attribute__((noinline)) int DecodeBlock(BitReader& br, int16_t* block,
                                          const uint32_t* scanTable) {
    return DecodeBlockBody<kChecked, kStore>(br, block, scanTable);
}

// Walks `blocks` whole blocks (DC, codes, end of block each) without their values, as that
// many DecodeBlock<kChecked, false> would, in one loop: an end of block leads straight into
// the next block's DC, so that only the last one leaves the loop. Unchecked, the reader must
// be far enough from the end for all of them (blocks * kMaxBlockBytes + 16 bytes); checked,
// bits past the end read as zeros and a block that took any of them fails. False: a bad
// code, a scan past 63, or (checked) bits past the end.
template <bool kChecked>
QUORVAN_INLINE bool SkipBlocks(BitReader& br, uint32_t blocks) {
    const uint16_t* const shortTable = kShortCoefficientTable.data();
    const uint16_t* const skipTable = kSkipCoefficientTable.data();
    uint64_t buf = br.buf;
    uint32_t count = br.count;
    uint64_t pos = br.pos;
    const auto merge = [&](uint64_t cur) QUORVAN_ALWAYS_INLINE {
        return MergeRefill<kChecked>(br, pos, count, cur);
    };
    // Whether the bits taken so far reach past the end (BitReader::Overran).
    const auto overran = [&](uint32_t left) QUORVAN_ALWAYS_INLINE {
        return kChecked && pos * 8 - left > br.length * 8;
    };
    // The first block's DC: callers leave at least 8 bits in the buffer.
    buf = merge(buf) << 8;
    count -= 8;
    uint32_t p = 0;
    for (;;) {
        const uint64_t cur = buf;
        const uint64_t merged = merge(cur);
        const uint32_t m = skipTable[cur >> (64 - kSkipBits)];
        uint32_t used;
        if (QUORVAN_LIKELY(m != 0)) {
            used = SkipLength(m);
            p += SkipAdvance(m);
            if (QUORVAN_UNLIKELY(p >= 64)) return false;
            if (m & kSkipEob) {
                if (overran(count - used)) return false;
                if (--blocks == 0) {
                    br.buf = merged << used;
                    br.count = count - used;
                    br.pos = pos;
                    return true;
                }
                // The next block's DC lies within the bits already held (at least 28).
                used += 8;
                p = 0;
            }
        } else {
            // Singly: an escape or a long code (no other code leaves the entry empty).
            const uint32_t e = shortTable[cur >> (64 - kShortBits)];
            uint32_t run;
            if (ShortRun(e) == kShortLong) {
                const uint32_t next16 = uint32_t(cur >> 48);
                if (next16 < 16) return false;  // twelve or more zero bits
                const uint32_t entry = LookupCoefficient(next16);
                run = EntryRun(entry);
                used = EntryLength(entry);
            } else {
                run = uint32_t(cur >> (64 - 12)) & 63;
                const uint32_t level = uint32_t(cur >> (64 - 20)) & 0xFF;
                used = (level & 0x7F) == 0 ? 28 : 20;
            }
            p += run + 1;
            if (QUORVAN_UNLIKELY(p >= 64)) return false;
        }
        buf = merged << used;
        count -= used;
    }
}

QUORVAN_INLINE void ClearBlock(int16_t* block) {
#if defined(__SSE2__)
    // Written out: as a loop the compiler turns it into memset, and that into rep stos,
    // whose start-up costs more than the eight stores.
    const __m128i zero = _mm_setzero_si128();
    __m128i* b = reinterpret_cast<__m128i*>(block);
    _mm_store_si128(b + 0, zero);
    _mm_store_si128(b + 1, zero);
    _mm_store_si128(b + 2, zero);
    _mm_store_si128(b + 3, zero);
    _mm_store_si128(b + 4, zero);
    _mm_store_si128(b + 5, zero);
    _mm_store_si128(b + 6, zero);
    _mm_store_si128(b + 7, zero);
#else
    std::memset(block, 0, 64 * sizeof(int16_t));
#endif
}

}  // namespace

VideoDecoder::VideoDecoder() {
    InitColourTables();
    SelectRoutine();
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::SelectRoutine() {
    m_routine = &SelectIdct();
    if (m_routine == m_dcRoutine) return;
    // A DC-only block is the common flat block; when the transform gives 64 equal samples
    // for it, filling them gives the same bytes without the transform.
    alignas(64) int16_t block[64];
    alignas(64) uint8_t samples[64];
    for (int d = 0; d < 256; ++d) {
        std::memset(block, 0, sizeof block);
        block[0] = int16_t(d * 8);
        m_routine->transformPut(block, samples, 8);
        const bool flat =
            std::all_of(samples, samples + 64, [&](uint8_t s) { return s == samples[0]; });
        m_dcSample[d] = flat ? samples[0] : -1;
    }
    m_dcRoutine = m_routine;
}

int VideoDecoder::Reset(int format) {
    videoFormat = format;
    m_quantiser = 0;
    m_width = 0;
    m_height = 0;
    headerWord = 0;
    SelectRoutine();
    return 1;
}

uint32_t VideoDecoder::ParseHeader(const uint8_t* payload, uint32_t length) {
    scanRegister = 0xFFFFFFFF;
    if (payload == nullptr || length <= 5) return 0;
    if (payload[0] != 0 || payload[1] != 0 || payload[2] != 1 ||
        (payload[3] != 0xF8 && payload[3] != 0xF9)) {
        return 0;
    }
    // The quantiser and the picture kind take effect at once, the object's fields only for
    // an accepted picture: they describe the last picture shown, not a rejected unit.
    const uint32_t b4 = payload[4];
    const uint32_t b5 = payload[5];
    const bool layout02 = videoFormat == 0 || videoFormat == 2;
    m_quantiser = layout02 ? (b4 >> 3) & 15 : b4 >> 4;
    m_fullPicture = layout02 ? int(b4 >> 7) : int(payload[3] == 0xF9);
    if (m_quantiser == 15) return 0;  // not a picture

    // Slice starts are 00 00 01 xx with the prefix at offset 5 or later; xx F8-FD is the
    // next unit and ends the scan. Looking for the 01 bytes is the byte-wise scan's result
    // without its per-byte work.
    uint32_t count = 0;
    uint32_t stop = length;
    // A 01 byte at q after two zero bytes: a slice, or the next unit (false).
    const auto found = [&](uint32_t q) QUORVAN_ALWAYS_INLINE {
        const uint8_t type = payload[q + 1];
        if (type >= 0xF8 && type <= 0xFD) {
            stop = q + 1;
            return false;
        }
        if (count < kMaxSlices) m_slices[count] = q - 2;
        ++count;
        return true;
    };
    uint32_t q = 7;
    bool more = true;
#if defined(__SSE2__)
    // Sixteen places at a time, each q of them at most length - 2.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (; more && q + 17 <= length; q += 16) {
        const auto at = [&](uint32_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(payload + k));
        };
        uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(at(q), one),
            _mm_and_si128(_mm_cmpeq_epi8(at(q - 1), zero), _mm_cmpeq_epi8(at(q - 2), zero)))));
        for (; mask && more; mask &= mask - 1) more = found(q + uint32_t(__builtin_ctz(mask)));
    }
#endif
    while (more && q + 1 < length) {
        const void* hit = std::memchr(payload + q, 1, length - 1 - q);
        if (hit == nullptr) break;
        q = uint32_t(static_cast<const uint8_t*>(hit) - payload);
        if (payload[q - 1] == 0 && payload[q - 2] == 0) more = found(q);
        ++q;
    }
    // The register as the byte-wise scan leaves it: the last four bytes shifted in, with
    // ones for the header bytes it never saw.
    const uint32_t last = stop < length ? stop : length - 1;
    uint32_t reg = 0;
    for (uint32_t k = last - 3; k <= last; ++k) reg = reg << 8 | (k >= 5 ? payload[k] : 0xFF);
    scanRegister = reg;

    m_sliceCount = int(std::min<uint32_t>(count, 0x7FFFFFFF));
    if (count < 18) {
        if (count <= 7) {
            m_width = 320;
            m_height = 112;
        } else if (count <= 9) {
            m_width = 320;
            m_height = 128;
        } else if (count <= 14) {
            m_width = 640;
            m_height = 224;
        } else {
            m_width = 640;
            m_height = 272;
        }
    }
    if (count != 14 && count != 17) return 0;

    switch (videoFormat) {
        case 0:
            channel = HeaderChannel(videoFormat, payload[4]);
            dualPicture = 0;
            break;
        case 2:
            channel = 0;
            headerWord = uint16_t(b5 << 8 | payload[6]);  // 14 slices lie beyond byte 6
            dualPicture = 0;
            break;
        case 5:
            channel = HeaderChannel(videoFormat, payload[4]);
            firstChannel = channel;
            dualPicture = int(b5 >> 7);
            secondChannel = int((b5 >> 3) & 15);
            firstHidden = int((b5 >> 2) & 1);
            secondHidden = int((b5 >> 1) & 1);
            break;
        default:  // 1, 3, 4, 6 (and any code outside 0-6)
            channel = HeaderChannel(videoFormat, payload[4]);
            dualPicture = 0;
            break;
    }
    return stop;
}

int VideoDecoder::HeaderChannel(int videoFormat, uint8_t byte4) {
    switch (videoFormat) {
        case 0:
            return (byte4 & 7) >= 4 ? 0 : int(byte4 & 7);
        case 2:
            return 0;
        default:
            return int(byte4 & 15);
    }
}

int VideoDecoder::Decode(const uint8_t* payload, uint32_t length, uint8_t* picture) {
    if (payload == nullptr || picture == nullptr || length < 5 || m_quantiser == 0 ||
        m_width == 0 || m_height == 0) {
        return 0;
    }
    return DecodePicture(payload, length, picture);
}

int VideoDecoder::DecodePicture(const uint8_t* payload, uint32_t length, uint8_t* picture) {
    if (m_quantiser != m_dequantFor) {
        for (int k = 0; k < 64; ++k) m_dequant[k] = m_quantiser * kIntraWeights[k];
        for (int p = 0; p < 64; ++p) {
            m_dequantScan[p] = m_dequant[kZigzag[p]] | uint32_t(kZigzag[p]) << 16;
        }
        m_dequantFor = m_quantiser;
    }
    const uint32_t* const scanTable = m_dequantScan;
    const int16_t* const dcSample = m_dcSample;
    const auto put = m_routine->transformPut;

    const uint32_t width = m_width;
    const ptrdiff_t chromaStride = width / 2;
    uint8_t* const planeY = picture;
    uint8_t* const planeCb = picture + width * m_height;
    uint8_t* const planeCr = planeCb + width * m_height / 4;

    alignas(64) int16_t block[64] = {};

    // One block into dst; false when the block is bad or took bits past the end.
    const auto decodeBlock = [&](BitReader& br, uint8_t* dst, ptrdiff_t stride)
                                 QUORVAN_ALWAYS_INLINE -> bool {
        int last;
        if (QUORVAN_LIKELY(br.pos + kUncheckedMargin <= br.length)) {
            last = DecodeBlock<false>(br, block, scanTable);
        } else {
            last = DecodeBlock<true>(br, block, scanTable);
            if (br.Overran()) return false;
        }
        if (QUORVAN_UNLIKELY(last < 0)) return false;
        const int fill = last == 0 ? dcSample[block[0] >> 3] : -1;
        if (fill >= 0) {
            const uint64_t row = uint64_t(fill) * 0x0101010101010101u;
            for (int y = 0; y < 8; ++y) std::memcpy(dst + y * stride, &row, 8);
            block[0] = 0;
        } else {
            put(block, dst, stride);
            ClearBlock(block);
        }
        return true;
    };
    // Block j's place in a macroblock, from its luma corner: top-left, top-right,
    // bottom-left, bottom-right luma, then the chroma planes.
    const ptrdiff_t lumaStride = width;
    const ptrdiff_t offsets[6] = {0, 8, 8 * lumaStride, 8 * lumaStride + 8, 0, 0};
    const ptrdiff_t strides[6] = {lumaStride, lumaStride,   lumaStride,
                                  lumaStride, chromaStride, chromaStride};
    // Luma blocks whose bit is set in `coded` (bit j: block j), then Cb and Cr.
    const auto decodeMacroblock = [&](BitReader& br, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                      uint32_t coded) QUORVAN_ALWAYS_INLINE -> bool {
        uint8_t* const base[6] = {y, y, y, y, cb, cr};
        for (uint32_t j = 0, mask = coded | 0x30; j < 6; ++j) {
            if (!(mask >> j & 1)) continue;
            if (!decodeBlock(br, base[j] + offsets[j], strides[j])) return false;
        }
        return true;
    };

    return WalkMacroblocks(
        payload, length, &m_coded, ~uint32_t(0),
        [&](BitReader& br, uint32_t row, uint32_t c, uint32_t coded) QUORVAN_ALWAYS_INLINE {
            return decodeMacroblock(br, planeY + row * 16 * width + 16 * c,
                                    planeCb + row * 8 * chromaStride + 8 * c,
                                    planeCr + row * 8 * chromaStride + 8 * c, coded);
        });
}

int VideoDecoder::MapCoded(const uint8_t* payload, uint32_t length, CodedMap* map) {
    return MapCodedRows(payload, length, map, ~uint32_t(0));
}

int VideoDecoder::MapCodedRows(const uint8_t* payload, uint32_t length, CodedMap* map,
                               uint32_t rowMask) {
    if (payload == nullptr || map == nullptr || length < 5 || m_quantiser == 0 || m_width == 0 ||
        m_height == 0) {
        return 0;
    }
    return WalkMacroblocks(
        payload, length, map, rowMask, [&](BitReader& br, uint32_t, uint32_t, uint32_t coded) {
            const uint32_t mask = coded | 0x30;
            const uint32_t blocks = uint32_t(__builtin_popcount(mask & 0x3F));
            if (QUORVAN_LIKELY(br.pos + blocks * kMaxBlockBytes + 16 <= br.length))
                return SkipBlocks<false>(br, blocks);
            return SkipBlocks<true>(br, blocks);
        });
}

template <class Macroblock>
int VideoDecoder::WalkMacroblocks(const uint8_t* payload, uint32_t length, CodedMap* map,
                                  uint32_t rowMask, Macroblock&& macroblock) {
    const uint32_t columns = m_width / 16;
    const uint32_t rows = m_height / 16;
    map->columns = columns;
    map->rows = rows;
    map->full = m_fullPicture != 0;
    std::memset(map->bits, 0, sizeof map->bits);
    const uint64_t allColumns = columns >= 64 ? ~uint64_t(0) : (uint64_t(1) << columns) - 1;

    const uint32_t slices = std::min<uint32_t>(uint32_t(m_sliceCount), kMaxSlices);
    for (uint32_t s = 0; s < slices; ++s) {
        const uint32_t offset = m_slices[s];
        if (offset >= length) return 0;
        BitReader br{payload, length, offset, 0, 0};
        br.Refill<true>();
        if (br.Read(24) != 0x000001) return 0;
        const uint32_t row = br.Read(5);
        if (br.Overran() || row >= rows) return 0;
        if (!(rowMask >> row & 1)) continue;

        if (m_fullPicture) {
            for (uint32_t c = 0; c < columns; ++c) {
                if (!macroblock(br, row, c, 15)) return 0;
            }
            map->bits[row] |= allColumns;
            continue;
        }
        uint32_t c = uint32_t(-1);
        for (;;) {
            br.Refill<true>();
            const uint32_t increment = br.Read(6);
            if (increment == 0) {
                if (br.Overran()) return 0;
                break;
            }
            c += increment;
            // Past the last column would write outside the picture: the stream is bad.
            if (c >= columns) return 0;
            const uint32_t coded = br.Read(4);  // first bit read is block 3's
            if (br.Overran()) return 0;
            map->bits[row] |= uint64_t(1) << c;
            if (!macroblock(br, row, c, coded)) return 0;
            if (c + 1 == columns) break;
        }
    }
    return 1;
}

int CodedMap::Count() const {
    int n = 0;
    for (unsigned r = 0; r < rows && r < kMaxMacroblockRows; ++r)
        n += __builtin_popcountll(bits[r]);
    return n;
}

bool CodedMap::operator==(const CodedMap& other) const {
    return columns == other.columns && rows == other.rows && full == other.full &&
           std::equal(bits, bits + kMaxMacroblockRows, other.bits);
}

}  // namespace quorvan

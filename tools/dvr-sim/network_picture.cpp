// SPDX-License-Identifier: GPL-3.0-or-later
#include "network_picture.h"

#include <cstring>

#include "frame/frame_model.h"

namespace quorvan::dvrsim {

namespace {

constexpr size_t kNetworkHeaderSize = 7;

// 00 00 01 ending at q (the 01 byte), with the whole prefix at `from` or later.
bool PrefixAt(const uint8_t* b, size_t q, size_t from) {
    return q >= from + 2 && b[q] == 1 && b[q - 1] == 0 && b[q - 2] == 0;
}

}  // namespace

size_t PictureHeaderSize(int videoFormat) {
    switch (videoFormat) {
        case ZK_ZKN:
            return 7;
        case ZK_ZKT3:
            return 6;
        default:
            return 5;
    }
}

bool HoldsStreamBoundary(const uint8_t* bytes, size_t n, size_t from) {
    for (size_t q = from + 2; q + 1 < n;) {
        const void* hit = std::memchr(bytes + q, 1, n - 1 - q);
        if (!hit) return false;
        q = size_t(static_cast<const uint8_t*>(hit) - bytes);
        if (PrefixAt(bytes, q, from) && bytes[q + 1] >= 0xF0) return true;
        ++q;
    }
    return false;
}

bool ToNetworkPicture(const uint8_t* unit, size_t length, int sourceFormat, uint16_t sequence,
                      std::vector<uint8_t>* out) {
    const size_t header = PictureHeaderSize(sourceFormat);
    if (length <= header || !IsVideoType(unit[3])) return false;
    const size_t total = kNetworkHeaderSize + (length - header);
    if (total > kMaxVideoUnit) return false;

    const uint8_t b4 = unit[4];
    const bool layout02 = sourceFormat == ZK_ZK4 || sourceFormat == ZK_ZKN;
    const unsigned quantiser = layout02 ? (b4 >> 3) & 15 : b4 >> 4;
    const bool full = IsFullPicture(sourceFormat, unit[3], b4);

    out->resize(total);
    uint8_t* p = out->data();
    std::memcpy(p, unit, 4);  // the type byte stays as the source had it
    p[4] = uint8_t((full ? 0x80 : 0) | quantiser << 3);
    p[5] = uint8_t(sequence >> 8);
    p[6] = uint8_t(sequence);
    std::memcpy(p + kNetworkHeaderSize, unit + header, length - header);

    // The decoder takes slice starts from offset 5 on: a prefix with its first byte at 5 or
    // 6 would be made of sequence bytes and be new.
    for (size_t q = 7; q <= 8 && q < total; ++q)
        if (PrefixAt(p, q, 5)) return false;
    if (sourceFormat == ZK_ZKN)
        for (size_t q = 7; q <= 8 && q < length; ++q)
            if (PrefixAt(unit, q, 5)) return false;
    return !HoldsStreamBoundary(p, total);
}

int ClearStreamBoundaries(uint8_t* bytes, size_t n, size_t from) {
    int changed = 0;
    for (size_t q = from + 2; q + 1 < n;) {
        const void* hit = std::memchr(bytes + q, 1, n - 1 - q);
        if (!hit) break;
        q = size_t(static_cast<const uint8_t*>(hit) - bytes);
        if (PrefixAt(bytes, q, from) && bytes[q + 1] >= 0xF0) {
            bytes[q] = 3;
            ++changed;
        }
        ++q;
    }
    return changed;
}

}  // namespace quorvan::dvrsim

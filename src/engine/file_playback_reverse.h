// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures for reverse play and step back. Pictures that code only their changes can only be
// decoded forwards, so a stretch before the current picture is decoded forwards from each
// channel's full picture and kept here, then shown from its end towards its start. The
// stretch holds the latest pictures of each shown channel up to a fixed number, in a pool
// allocated once; repeated steps back are served from it until they pass its start.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/file_playback_chain.h"

namespace quorvan {

// Pictures in the pool, shared out among the channels shown: 32 each for up to 4 channels,
// 8 each for 16.
constexpr int kReversePictures = 128;
constexpr int kMaxReversePerChannel = 32;
constexpr int kMinReversePerChannel = 8;

class ReverseCache {
  public:
    struct Entry {
        ChainPicture info;
        int slot = -1;  // -1: dropped
    };

    // The pool; false when it cannot be had. Once per loop run, on the first use.
    bool Allocate();
    bool Allocated() const { return m_pool != nullptr; }
    // Bytes the pool holds.
    static constexpr size_t PoolBytes() { return size_t{kReversePictures} * kPictureBufferSize; }

    // Pictures kept per channel when `channels` channels are shown.
    static int PerChannel(int channels);

    // A new stretch for the pictures before `top`, keeping perChannel pictures of each.
    void Begin(uint64_t top, int perChannel);
    // A decoded exact picture of the stretch, in forward order; the channel's oldest is
    // dropped when it has its share already.
    void Add(const ChainPicture& info, const uint8_t* picture);
    // The stretch is complete from `low` up to its top: every exact picture of a shown
    // channel between them is held.
    void End(uint64_t low);
    // The position of the oldest picture held of key, or 0 with none.
    bool Oldest(int key, uint64_t* position) const;

    // The latest picture held before `cursor` and not before the stretch's low end, or null
    // when the stretch does not answer for the cursor (none yet, cursor above its top, or
    // nothing held between low and the cursor).
    const Entry* Before(uint64_t cursor) const;
    bool Covers(uint64_t cursor) const { return m_valid && cursor <= m_top && cursor > m_low; }
    uint64_t Low() const { return m_low; }
    const uint8_t* Picture(const Entry& entry) const;
    void Clear() { m_valid = false; }

  private:
    std::unique_ptr<uint8_t[]> m_pool;
    std::vector<Entry> m_entries;  // ascending positions
    std::vector<int> m_freeSlots;
    // Per key, the indices of its entries held, oldest first.
    int m_held[kMaxChannels][kMaxReversePerChannel] = {};
    int m_heldCount[kMaxChannels] = {};
    int m_perChannel = kMaxReversePerChannel;
    uint64_t m_top = 0;
    uint64_t m_low = 0;
    bool m_valid = false;
};

}  // namespace quorvan

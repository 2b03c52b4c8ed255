// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/file_playback_reverse.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvan {

namespace {
// Entries of one stretch before those dropped are swept out: a stretch of small pictures
// over the whole bound of the reading back still fits.
constexpr size_t kMaxEntries = 16384;
}  // namespace

bool ReverseCache::Allocate() {
    // Later calls keep the pool and whatever it holds.
    if (m_pool) return true;
    m_pool.reset(new (std::nothrow) uint8_t[PoolBytes()]);
    if (!m_pool) return false;
    m_entries.reserve(kMaxEntries);
    m_freeSlots.reserve(kReversePictures);
    return true;
}

int ReverseCache::PerChannel(int channels) {
    const int share = kReversePictures / std::max(channels, 1);
    // 6 channels get 128 / 6 = 21 each; 32 channels would get 4, raised to 8. A count of 0 is
    // taken as 1 and gets 32.
    return std::clamp(share, kMinReversePerChannel, kMaxReversePerChannel);
}

void ReverseCache::Begin(uint64_t top, int perChannel) {
    m_entries.clear();
    m_freeSlots.clear();
    // Pushed from the highest down, so that slot 0 is taken first.
    for (int s = kReversePictures - 1; s >= 0; --s) m_freeSlots.push_back(s);
    std::fill(std::begin(m_heldCount), std::end(m_heldCount), 0);
    // The pool never runs dry: every channel's share together stays within it.
    m_perChannel = std::clamp(perChannel, 1, kMaxReversePerChannel);
    m_top = top;
    m_low = top;
    // Until End, Before returns null, so a half-filled stretch is not shown.
    m_valid = false;
}

void ReverseCache::Add(const ChainPicture& info, const uint8_t* picture) {
    if (!m_pool || info.key < 0 || info.key >= kMaxChannels) return;
    const int key = info.key;
    int* held = m_held[key];
    if (m_heldCount[key] >= m_perChannel) {
        Entry& oldest = m_entries[static_cast<size_t>(held[0])];
        m_freeSlots.push_back(oldest.slot);
        // The entry stays in the vector, marked dropped, because erasing it would shift the
        // indices in m_held.
        oldest.slot = -1;
        std::memmove(held, held + 1, sizeof(int) * static_cast<size_t>(m_heldCount[key] - 1));
        --m_heldCount[key];
    }
    // A channel that has just given up its oldest picture does not stop here, as its slot is free
    // again.
    if (m_freeSlots.empty()) return;  // more channels than the shares allow for
    if (m_entries.size() == kMaxEntries) {
        // Sweep out the dropped entries and renumber what is held.
        std::vector<Entry> kept;
        // The full capacity is reserved again because the swap makes this the vector later
        // pictures are added to.
        kept.reserve(kMaxEntries);
        std::fill(std::begin(m_heldCount), std::end(m_heldCount), 0);
        for (const Entry& e : m_entries) {
            if (e.slot < 0) continue;
            // Walking the entries in order rebuilds each channel's list oldest first. At most 128
            // entries hold a slot, so the sweep makes ample room.
            m_held[e.info.key][m_heldCount[e.info.key]++] = static_cast<int>(kept.size());
            kept.push_back(e);
        }
        m_entries.swap(kept);
    }
    const int slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    std::memcpy(m_pool.get() + static_cast<size_t>(slot) * kPictureBufferSize, picture,
                PictureBytes(info.width, info.height));
    // The index is taken after the sweep, which may have renumbered the entries.
    held[m_heldCount[key]++] = static_cast<int>(m_entries.size());
    m_entries.push_back({info, slot});
}

void ReverseCache::End(uint64_t low) {
    // A low end above the top is cut to the top; the stretch then covers no cursor.
    m_low = std::min(low, m_top);
    m_valid = true;
}

bool ReverseCache::Oldest(int key, uint64_t* position) const {
    if (key < 0 || key >= kMaxChannels || m_heldCount[key] == 0) return false;
    *position = m_entries[static_cast<size_t>(m_held[key][0])].info.position;
    return true;
}

const ReverseCache::Entry* ReverseCache::Before(uint64_t cursor) const {
    if (!Covers(cursor)) return nullptr;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        // Positions ascend, so everything further back is below the low end too. Pictures there
        // may be held for some channels and already dropped for others.
        if (it->info.position < m_low) break;
        if (it->slot >= 0 && it->info.position < cursor) return &*it;
    }
    return nullptr;
}

const uint8_t* ReverseCache::Picture(const Entry& entry) const {
    return m_pool.get() + static_cast<size_t>(entry.slot) * kPictureBufferSize;
}

}  // namespace quorvan

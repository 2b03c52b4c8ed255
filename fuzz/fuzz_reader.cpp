// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of any bytes, read forwards, backwards and by seeks. The first input byte picks
// the format (low bits) and the drive byte order (bit 7); the second seeds the operations.
// Two readers, one with the fast scans and one with the byte-at-a-time reference, must agree
// on every unit and position; a third that crosses failing blocks in bulk must deliver the
// same units at the same positions in whole passes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "platform/file.h"

namespace {

using namespace quorvan;

uint8_t g_a[kMaxVideoUnit];
uint8_t g_b[kMaxVideoUnit];

// A delivered unit, told apart from others by a hash of its bytes.
struct Delivered {
    uint64_t position;
    uint32_t length;
    int audio, channel;
    uint64_t hash;
    bool operator==(const Delivered&) const = default;
};

Delivered Describe(const CRecordReader& reader, const uint8_t* unit, uint32_t n) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t i = 0; i < n; ++i) hash = (hash ^ unit[i]) * 1099511628211ull;
    return {reader.Position(), n, reader.Audio(), reader.Channel(), hash};
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Compare(const CRecordReader& fast, const CRecordReader& reference, uint32_t na, uint32_t nb) {
    Check(na == nb);
    Check(na <= kMaxVideoUnit);
    Check(fast.Position() == reference.Position());
    Check(fast.Position() <= fast.Size());
    Check(fast.FrameSkip() == reference.FrameSkip());
    Check(fast.ChannelMask() == reference.ChannelMask());
    FrameTime ta, tb;
    Check(fast.CurrentTime(&ta) == reference.CurrentTime(&tb));
    if (na) {
        Check(fast.Audio() == reference.Audio());
        Check(fast.Channel() == reference.Channel());
        Check(fast.Channel() >= 0 && fast.Channel() < kMaxChannels);
        Check(std::memcmp(g_a, g_b, na) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int format = data[0] % kVideoFormatCount;
    const bool swapped = (data[0] & 0x80) != 0;
    uint32_t state = 0x9E3779B9u ^ data[1] ^ static_cast<uint32_t>(size << 8);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const uint8_t* bytes = data + 2;
    const size_t n = size - 2;

    // The readers and their unit buffers live across inputs; each input starts them anew.
    static CRecordReader& fast = *new CRecordReader;
    static CRecordReader& reference = *new CRecordReader;
    static CRecordReader& bulk = *new CRecordReader;
    for (CRecordReader* r : {&fast, &reference, &bulk}) {
        r->ResetToNew();
        r->SetFormat(format);
        r->OpenSource(std::make_unique<MemorySource>(bytes, n), swapped);
    }
    reference.SetReferenceScan(true);
    bulk.SetBulkCrossing(true);

    // Whole passes, bounded: every delivered unit or skipped block moves at least 4 bytes.
    const size_t passLimit = n / 4 + 8;
    std::vector<Delivered> units;
    for (bool backwards : {false, true}) {
        units.clear();
        if (backwards) {
            fast.SeekToEnd();
            reference.SeekToEnd();
            bulk.SeekToEnd();
        }
        for (size_t i = 0; i < passLimit; ++i) {
            const uint64_t before = fast.Position();
            const uint32_t na = backwards ? fast.ReadPrevious(g_a) : fast.ReadNext(g_a);
            const uint32_t nb = backwards ? reference.ReadPrevious(g_b) : reference.ReadNext(g_b);
            Compare(fast, reference, na, nb);
            if (na) units.push_back(Describe(fast, g_a, na));
            if (na == 0 && fast.Position() == before) break;
        }
        size_t k = 0;
        for (size_t i = 0; i < passLimit; ++i) {
            const uint64_t before = bulk.Position();
            const uint32_t n = backwards ? bulk.ReadPrevious(g_b) : bulk.ReadNext(g_b);
            if (n) {
                Check(k < units.size() && Describe(bulk, g_b, n) == units[k]);
                ++k;
            }
            if (n == 0 && bulk.Position() == before) break;
        }
        Check(k == units.size());
        Check(bulk.Position() == fast.Position());
    }

    // Mixed operations.
    for (int op = 0; op < 48; ++op) {
        const uint32_t r = next();
        uint32_t na = 0, nb = 0;
        const uint64_t p = n ? (next() % (n + 2)) : 0;
        switch (r % 8) {
            case 0:
            case 1:
            case 2:
                na = fast.ReadNext(g_a);
                nb = reference.ReadNext(g_b);
                break;
            case 3:
            case 4:
                na = fast.ReadPrevious(g_a);
                nb = reference.ReadPrevious(g_b);
                break;
            case 5:
                Check(fast.SetPosition(p) == reference.SetPosition(p));
                break;
            case 6:
                Check(fast.SetSeekTarget(p) == reference.SetSeekTarget(p));
                na = fast.SeekRead(g_a);
                nb = reference.SeekRead(g_b);
                break;
            default:
                fast.SeekToEnd();
                reference.SeekToEnd();
                break;
        }
        Compare(fast, reference, na, nb);
    }
    return 0;
}

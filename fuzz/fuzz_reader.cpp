// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of any bytes, read forwards, backwards and by seeks. The first input byte picks
// the format (low bits) and the drive byte order (bit 7); the second seeds the operations.
// Two readers, one with the fast scans and one with the byte-at-a-time reference, must agree
// on every unit and position.

#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "platform/file.h"

namespace {

using namespace quorvan;

uint8_t g_a[kMaxVideoUnit];
uint8_t g_b[kMaxVideoUnit];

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
    for (CRecordReader* r : {&fast, &reference}) {
        r->ResetToNew();
        r->SetFormat(format);
        r->OpenSource(std::make_unique<MemorySource>(bytes, n), swapped);
    }
    reference.SetReferenceScan(true);

    // Whole passes, bounded: every delivered unit or skipped block moves at least 4 bytes.
    const size_t passLimit = n / 4 + 8;
    for (bool backwards : {false, true}) {
        if (backwards) {
            fast.SeekToEnd();
            reference.SeekToEnd();
        }
        for (size_t i = 0; i < passLimit; ++i) {
            const uint64_t before = fast.Position();
            const uint32_t na = backwards ? fast.ReadPrevious(g_a) : fast.ReadNext(g_a);
            const uint32_t nb = backwards ? reference.ReadPrevious(g_b) : reference.ReadNext(g_b);
            Compare(fast, reference, na, nb);
            if (na == 0 && fast.Position() == before) break;
        }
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

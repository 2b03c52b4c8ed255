// SPDX-License-Identifier: GPL-3.0-or-later
// The video decoder on arbitrary units. The first byte picks the header layout (0-6) and
// the inverse DCT; the rest is the unit. Each input is parsed and decoded twice into the
// same picture buffer, as the playback loop does with consecutive pictures (conditional
// replenishment), the second time with a shortened length when the selector asks, without
// parsing again, so that slice offsets beyond the length are met too. The picture buffer is
// a heap block of exactly kPictureBufferSize bytes, so any overrun is seen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/idct.h"
#include "codec/video_decoder.h"

namespace {

using quorvan::CodedMap;
using quorvan::IdctRoutine;
using quorvan::kPictureBufferSize;
using quorvan::VideoDecoder;

const std::vector<const IdctRoutine*>& Routines() {
    static const std::vector<const IdctRoutine*> routines = [] {
        std::vector<const IdctRoutine*> r;
        for (const char* name : {"plain", "ap922", "sse2", "avx2"}) {
            if (const IdctRoutine* routine = quorvan::IdctByName(name)) r.push_back(routine);
        }
        return r;
    }();
    return routines;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckState(const VideoDecoder& d) {
    const unsigned w = d.Width(), h = d.Height();
    Check((w == 0 && h == 0) || (w == 320 && (h == 112 || h == 128)) ||
          (w == 640 && (h == 224 || h == 272)));
    Check(d.Channel() >= 0 && d.Channel() <= 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    // One decoder per inverse DCT, kept across inputs: a decoder that changes its routine
    // rebuilds its table of flat blocks, which would cost more than most inputs.
    static VideoDecoder decoders[4];  // as many as Routines() can name
    static uint8_t* picture = new uint8_t[kPictureBufferSize]();

    const uint8_t selector = data[0];
    const std::vector<const IdctRoutine*>& routines = Routines();
    const size_t routine = (selector & 0x7F) / 7 % routines.size();
    VideoDecoder* decoder = &decoders[routine];
    quorvan::SetIdctOverride(routines[routine]->name);
    decoder->Reset(selector % 7);
    quorvan::SetIdctOverride(nullptr);

    // The unit as its own heap block, so reading past its end is caught.
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> unit(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(unit.get(), data + 1, length);

    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t parsed = decoder->ParseHeader(unit.get(), length);
        Check(parsed <= length);
        CheckState(*decoder);
        if (parsed != 0) {
            const int result = decoder->Decode(unit.get(), length, picture);
            Check(result == 0 || result == 1);
            // The walk without the transform fails where decoding fails and leaves the map
            // decoding derived, on every part of the picture the rows select.
            static VideoDecoder mapper;
            mapper.Reset(selector % 7);
            Check(mapper.ParseHeader(unit.get(), length) == parsed);
            // A picture refused before its walk leaves both maps as they were.
            CodedMap map = decoder->LastCoded();
            Check(mapper.MapCoded(unit.get(), length, &map) == result);
            Check(map == decoder->LastCoded());
            if (result == 1) {
                const uint32_t rows = 0x5555u << (pass + (selector >> 4 & 1));
                Check(mapper.MapCodedRows(unit.get(), length, &map, rows) == 1);
                for (unsigned r = 0; r < map.rows; ++r)
                    Check(map.bits[r] == (rows >> r & 1 ? decoder->LastCoded().bits[r] : 0));
            }
        }
    }
    if (selector & 0x80) {
        // A caller that passes fewer bytes than it parsed, again in a block of their size.
        const uint32_t shorter = length / 2;
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[shorter ? shorter : 1]);
        if (shorter) std::memcpy(prefix.get(), unit.get(), shorter);
        const int result = decoder->Decode(prefix.get(), shorter, picture);
        Check(result == 0 || result == 1);
    }
    return 0;
}

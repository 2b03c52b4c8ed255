// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/g711.h"

namespace quorvan {

namespace {

bool IsSixteenBit(int format) {
    return format >= ZK_UPCM16 && format <= ZK_MLAW;
}
bool IsKnown(int format) {
    return format >= ZK_UPCM8 && format <= ZK_MLAW;
}

// Writes the low byte first whatever the host's byte order. The output runs ahead of the input, so
// out must hold 2 * n bytes and not overlap in.
void Expand(const int16_t* table, const uint8_t* in, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t s = static_cast<uint16_t>(table[in[i]]);
        out[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
}

}  // namespace

const int16_t* CAudioDecoder::AlawTable() {
    return quorvan::AlawTable();
}
const int16_t* CAudioDecoder::UlawTable() {
    return quorvan::UlawTable();
}

PcmFormat CAudioDecoder::Setup(int format, uint32_t rate) {
    m_format = format;
    m_rate = rate;
    return DeviceFormat();
}

PcmFormat CAudioDecoder::DeviceFormat() const {
    PcmFormat f;
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSec = m_rate;
    f.bitsPerSample = IsSixteenBit(m_format) ? 16 : 8;
    f.blockAlign = static_cast<uint16_t>(f.bitsPerSample / 8);
    f.avgBytesPerSec = m_rate * f.bitsPerSample / 8;
    f.extraSize = 0;
    return f;
}

uint32_t CAudioDecoder::DecodedSize(uint32_t n) const {
    if (!IsKnown(m_format)) return 0;
    return (m_format == ZK_ALAW || m_format == ZK_MLAW) ? 2 * n : n;
}

void CAudioDecoder::Decode(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t outCapacity,
                           uint32_t& outLength) const {
    if (!IsKnown(m_format)) return;
    const bool expands = m_format == ZK_ALAW || m_format == ZK_MLAW;
    // A null buffer still sets outLength, to 0; only an unknown format leaves it alone.
    if (!in || !out) n = 0;
    // Cut at a whole output sample.
    if (expands) {
        n = std::min(n, outCapacity / 2);
    } else {
        n = std::min(n, outCapacity);
        // With n = 7 and room for 5 bytes, 5 becomes 4, so no half sample goes out.
        if (IsSixteenBit(m_format)) n &= ~1u;
    }
    switch (m_format) {
        case ZK_UPCM8:
        case ZK_UPCM16:
        case ZK_SPCM16:
            if (n > 0) std::memmove(out, in, n);
            break;
        case ZK_SPCM8:
            // The signed values -128, 0 and 127 become 0, 128 and 255.
            for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] - 128);
            break;
        case ZK_ALAW:
            Expand(quorvan::AlawTable(), in, n, out);
            break;
        case ZK_MLAW:
            Expand(quorvan::UlawTable(), in, n, out);
            break;
    }
    outLength = expands ? 2 * n : n;
}

}  // namespace quorvan

#include "present/audio_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvan {

namespace {

// A-law: even bits are inverted on the line; a set sign bit means positive. Segment s
// (3 bits) and step q (4 bits) decode to the middle of their interval, on the 16-bit scale.
constexpr int16_t ExpandAlaw(uint8_t code) {
    const int v = code ^ 0x55;
    const int segment = (v >> 4) & 7;
    const int step = v & 0x0F;
    const int magnitude = segment == 0 ? (2 * step + 1) << 3 : (2 * step + 33) << (segment + 2);
    return static_cast<int16_t>((v & 0x80) ? magnitude : -magnitude);
}

// mu-law: every bit is inverted on the line; a set sign bit means negative. The segments
// are offset by the bias of 33 (132 on the 16-bit scale).
constexpr int16_t ExpandUlaw(uint8_t code) {
    const int v = static_cast<uint8_t>(~code);
    const int segment = (v >> 4) & 7;
    const int step = v & 0x0F;
    const int magnitude = (((2 * step + 33) << segment) - 33) << 2;
    return static_cast<int16_t>((v & 0x80) ? -magnitude : magnitude);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = Expand(static_cast<uint8_t>(i));
    return table;
}

constexpr std::array<int16_t, 256> kAlaw = MakeTable<ExpandAlaw>();
constexpr std::array<int16_t, 256> kUlaw = MakeTable<ExpandUlaw>();

bool IsSixteenBit(int format) {
    return format >= ZK_UPCM16 && format <= ZK_MLAW;
}
bool IsKnown(int format) {
    return format >= ZK_UPCM8 && format <= ZK_MLAW;
}

void Expand(const int16_t* table, const uint8_t* in, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t s = static_cast<uint16_t>(table[in[i]]);
        out[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
}

}  // namespace

const int16_t* CAudioDecoder::AlawTable() {
    return kAlaw.data();
}
const int16_t* CAudioDecoder::UlawTable() {
    return kUlaw.data();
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
    if (!in || !out) n = 0;
    // Cut at a whole output sample.
    if (expands) {
        n = std::min(n, outCapacity / 2);
    } else {
        n = std::min(n, outCapacity);
        if (IsSixteenBit(m_format)) n &= ~1u;
    }
    switch (m_format) {
        case ZK_UPCM8:
        case ZK_UPCM16:
        case ZK_SPCM16:
            if (n > 0) std::memmove(out, in, n);
            break;
        case ZK_SPCM8:
            for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] - 128);
            break;
        case ZK_ALAW:
            Expand(kAlaw.data(), in, n, out);
            break;
        case ZK_MLAW:
            Expand(kUlaw.data(), in, n, out);
            break;
    }
    outLength = expands ? 2 * n : n;
}

}  // namespace quorvan

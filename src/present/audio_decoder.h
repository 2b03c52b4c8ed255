// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns audio units into PCM for the sound device, by the configured AudioFormat.

#include <cstdint>

#include "frame/frame_model.h"
#include "platform/wave_device.h"

namespace quorvan {

class CAudioDecoder {
  public:
    // Stores the format and rate and returns the device format they make: 16-bit for
    // formats 3-6, else 8-bit; mono.
    PcmFormat Setup(int format, uint32_t rate);

    // Decodes n input bytes into out, which has room for outCapacity bytes, and sets
    // outLength. Formats 1, 3, 4 copy, 2 flips the sign bit, 5 and 6 expand each byte to a
    // 16-bit little-endian sample (A-law, mu-law). An unknown format writes nothing and
    // leaves outLength as it was. Input whose output would not fit is cut to what fits.
    void Decode(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t outCapacity,
                uint32_t& outLength) const;

    // Output bytes for n input bytes in the current format (0 for an unknown format).
    uint32_t DecodedSize(uint32_t n) const;

    int Format() const { return m_format; }
    uint32_t Rate() const { return m_rate; }
    PcmFormat DeviceFormat() const;

    // The expansion tables, built once from the G.711 rules.
    static const int16_t* AlawTable();
    static const int16_t* UlawTable();

  private:
    int m_format = ZK_UPCM8;
    uint32_t m_rate = 8000;
};

}  // namespace quorvan

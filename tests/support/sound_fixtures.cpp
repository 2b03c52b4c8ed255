#include "support/sound_fixtures.h"

#include "codec/g711.h"

namespace quorvan::fixtures {

std::vector<uint8_t> Alaw(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    out.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        const uint16_t s = static_cast<uint16_t>(AlawToLinear(b));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>(s >> 8));
    }
    return out;
}

}  // namespace quorvan::fixtures

// SPDX-License-Identifier: GPL-3.0-or-later
// Also compiled straight into fuzz/seed_decoder.cpp, hence the relative include.
#include "bitstream_writer.h"

#include <cstdlib>

namespace quorvan::bitstream {

// Builds pictures from single bits upwards. The block functions append to the BitWriter they are
// given, so the order of calls is the order in the stream. A PictureWriter owns one such writer:
// its constructor puts the header there, BeginSlice starts a slice and hands the writer out for
// the blocks, and Finish pads it and returns the bytes. Fields are mostly masked to their width
// rather than checked, so an out-of-range value wraps instead of spilling into its neighbours.
void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        // A byte is added only when the last one is full, so back() is the byte being filled. With
        // 10 bits written, the next goes to 0x80 >> 2 = 0x20.
        if (m_bits % 8 == 0) m_bytes.push_back(0);
        if ((value >> i) & 1) m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
        ++m_bits;
    }
}

void BitWriter::Put(std::string_view pattern) {
    for (char c : pattern) {
        if (c == '0' || c == '1') Put(c == '1', 1);
    }
}

// After 13 bits this writes three zeros; on a byte boundary it writes nothing.
void BitWriter::Align() {
    while (m_bits % 8 != 0) Put(0, 1);
}

// dct_coeff_next, as printed in the MPEG-1 video tables.
const TableCode kTableCodes[111] = {
    {0, 1, "11"},
    {0, 2, "0100"},
    {0, 3, "0010 1"},
    {0, 4, "0000 110"},
    {0, 5, "0010 0110"},
    {0, 6, "0010 0001"},
    {0, 7, "0000 0010 10"},
    {0, 8, "0000 0001 1101"},
    {0, 9, "0000 0001 1000"},
    {0, 10, "0000 0001 0011"},
    {0, 11, "0000 0001 0000"},
    {0, 12, "0000 0000 1101 0"},
    {0, 13, "0000 0000 1100 1"},
    {0, 14, "0000 0000 1100 0"},
    {0, 15, "0000 0000 1011 1"},
    {0, 16, "0000 0000 0111 11"},
    {0, 17, "0000 0000 0111 10"},
    {0, 18, "0000 0000 0111 01"},
    {0, 19, "0000 0000 0111 00"},
    {0, 20, "0000 0000 0110 11"},
    {0, 21, "0000 0000 0110 10"},
    {0, 22, "0000 0000 0110 01"},
    {0, 23, "0000 0000 0110 00"},
    {0, 24, "0000 0000 0101 11"},
    {0, 25, "0000 0000 0101 10"},
    {0, 26, "0000 0000 0101 01"},
    {0, 27, "0000 0000 0101 00"},
    {0, 28, "0000 0000 0100 11"},
    {0, 29, "0000 0000 0100 10"},
    {0, 30, "0000 0000 0100 01"},
    {0, 31, "0000 0000 0100 00"},
    {0, 32, "0000 0000 0011 000"},
    {0, 33, "0000 0000 0010 111"},
    {0, 34, "0000 0000 0010 110"},
    {0, 35, "0000 0000 0010 101"},
    {0, 36, "0000 0000 0010 100"},
    {0, 37, "0000 0000 0010 011"},
    {0, 38, "0000 0000 0010 010"},
    {0, 39, "0000 0000 0010 001"},
    {0, 40, "0000 0000 0010 000"},
    {1, 1, "011"},
    {1, 2, "0001 10"},
    {1, 3, "0010 0101"},
    {1, 4, "0000 0011 00"},
    {1, 5, "0000 0001 1011"},
    {1, 6, "0000 0000 1011 0"},
    {1, 7, "0000 0000 1010 1"},
    {1, 8, "0000 0000 0011 111"},
    {1, 9, "0000 0000 0011 110"},
    {1, 10, "0000 0000 0011 101"},
    {1, 11, "0000 0000 0011 100"},
    {1, 12, "0000 0000 0011 011"},
    {1, 13, "0000 0000 0011 010"},
    {1, 14, "0000 0000 0011 001"},
    {1, 15, "0000 0000 0001 0011"},
    {1, 16, "0000 0000 0001 0010"},
    {1, 17, "0000 0000 0001 0001"},
    {1, 18, "0000 0000 0001 0000"},
    {2, 1, "0101"},
    {2, 2, "0000 100"},
    {2, 3, "0000 0010 11"},
    {2, 4, "0000 0001 0100"},
    {2, 5, "0000 0000 1010 0"},
    {3, 1, "0011 1"},
    {3, 2, "0010 0100"},
    {3, 3, "0000 0001 1100"},
    {3, 4, "0000 0000 1001 1"},
    {4, 1, "0011 0"},
    {4, 2, "0000 0011 11"},
    {4, 3, "0000 0001 0010"},
    {5, 1, "0001 11"},
    {5, 2, "0000 0010 01"},
    {5, 3, "0000 0000 1001 0"},
    {6, 1, "0001 01"},
    {6, 2, "0000 0001 1110"},
    {6, 3, "0000 0000 0001 0100"},
    {7, 1, "0001 00"},
    {7, 2, "0000 0001 0101"},
    {8, 1, "0000 111"},
    {8, 2, "0000 0001 0001"},
    {9, 1, "0000 101"},
    {9, 2, "0000 0000 1000 1"},
    {10, 1, "0010 0111"},
    {10, 2, "0000 0000 1000 0"},
    {11, 1, "0010 0011"},
    {11, 2, "0000 0000 0001 1010"},
    {12, 1, "0010 0010"},
    {12, 2, "0000 0000 0001 1001"},
    {13, 1, "0010 0000"},
    {13, 2, "0000 0000 0001 1000"},
    {14, 1, "0000 0011 10"},
    {14, 2, "0000 0000 0001 0111"},
    {15, 1, "0000 0011 01"},
    {15, 2, "0000 0000 0001 0110"},
    {16, 1, "0000 0010 00"},
    {16, 2, "0000 0000 0001 0101"},
    {17, 1, "0000 0001 1111"},
    {18, 1, "0000 0001 1010"},
    {19, 1, "0000 0001 1001"},
    {20, 1, "0000 0001 0111"},
    {21, 1, "0000 0001 0110"},
    {22, 1, "0000 0000 1111 1"},
    {23, 1, "0000 0000 1111 0"},
    {24, 1, "0000 0000 1110 1"},
    {25, 1, "0000 0000 1110 0"},
    {26, 1, "0000 0000 1101 1"},
    {27, 1, "0000 0000 0001 1111"},
    {28, 1, "0000 0000 0001 1110"},
    {29, 1, "0000 0000 0001 1101"},
    {30, 1, "0000 0000 0001 1100"},
    {31, 1, "0000 0000 0001 1011"},
};

// Levels in the table are positive, so callers pass the magnitude and write the sign themselves.
const TableCode* FindTableCode(int run, int level) {
    for (const TableCode& c : kTableCodes) {
        if (c.run == run && c.level == level) return &c;
    }
    return nullptr;
}

// Keeps the low 8 bits: 255 is written as is, 256 becomes 0.
void PutDc(BitWriter& w, int dc) {
    w.Put(uint32_t(dc) & 0xFF, 8);
}

// Writes what it is given, without checking that run and level need an escape or that the extra
// byte suits the level byte. A run of 64 wraps to 0.
void PutEscape(BitWriter& w, int run, uint8_t levelByte, int extraByte) {
    w.Put(kEscapePattern);
    w.Put(uint32_t(run) & 63, 6);
    w.Put(levelByte, 8);
    if (extraByte >= 0) w.Put(uint32_t(extraByte) & 0xFF, 8);
}

// Picks the first form that fits. Run 0, level -1 has a code: 11, then sign bit 1. Run 3, level 5
// has none and is escaped with level byte 5.
void PutCoefficient(BitWriter& w, int run, int level, bool forceEscape) {
    const int magnitude = std::abs(level);
    const TableCode* code = forceEscape ? nullptr : FindTableCode(run, magnitude);
    if (code != nullptr) {
        w.Put(code->bits);
        w.Put(level < 0, 1);
    } else if (level > 0 && level < 128) {
        PutEscape(w, run, uint8_t(level));
    } else if (level < 0 && level > -128) {
        // Two's complement in one byte: -5 becomes 251.
        PutEscape(w, run, uint8_t(256 + level));
    } else if (level > 0) {
        // From 128 up the level byte is 0x00 and the level itself follows: 200 gives 00 C8.
        PutEscape(w, run, 0x00, level);
    } else {
        // From -128 down the level byte is 0x80, then 256 minus the magnitude: -200 gives 80 38.
        // Level -128 belongs here because its one-byte form would be 0x80, the marker itself.
        PutEscape(w, run, 0x80, 256 - magnitude);
    }
}

void PutEob(BitWriter& w) {
    w.Put(kEobPattern);
}

void PutBlock(BitWriter& w, const Block& block) {
    PutDc(w, block.dc);
    for (const Coefficient& c : block.ac) PutCoefficient(w, c.run, c.level, c.escape);
    PutEob(w);
}

// The default fields give 00 00 01 F9 20: full picture, quantiser 2 in the high half of the last
// byte, channel 0 in the low half.
std::vector<uint8_t> HeaderBytes(const HeaderFields& h) {
    const bool typed =
        h.layout == 1 || h.layout == 3 || h.layout == 4 || h.layout == 5 || h.layout == 6;
    // A typeByte that is not negative wins over the layout and the full flag, which lets a test
    // write a type that contradicts them.
    int type = h.typeByte >= 0 ? h.typeByte : (typed && h.full ? 0xF9 : 0xF8);
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, uint8_t(type)};
    const unsigned q = unsigned(h.quantiser) & 15;
    if (h.layout == 0) {
        // Full, quantiser 2, channel 3 gives 0x80 | 0x10 | 3 = 0x93.
        bytes.push_back(uint8_t((h.full ? 0x80 : 0) | q << 3 | (unsigned(h.channel) & 7)));
    } else if (h.layout == 2) {
        bytes.push_back(uint8_t((h.full ? 0x80 : 0) | q << 3));
        bytes.push_back(uint8_t(h.sequence >> 8));
        bytes.push_back(uint8_t(h.sequence));
    } else {
        bytes.push_back(uint8_t(q << 4 | (unsigned(h.channel) & 15)));
        if (h.layout == 5) {
            // Bit 7 is dual, bits 6-3 the second channel, bits 2 and 1 the hidden flags, bit 0
            // zero. Dual with second channel 5 and only the second hidden gives 0xAA.
            bytes.push_back(uint8_t((h.dual ? 0x80 : 0) | (unsigned(h.secondChannel) & 15) << 3 |
                                    (h.firstHidden ? 4 : 0) | (h.secondHidden ? 2 : 0)));
        }
    }
    return bytes;
}

PictureWriter::PictureWriter(const HeaderFields& h) {
    for (uint8_t b : HeaderBytes(h)) m_w.Put(b, 8);
}

// The start code must sit on a byte boundary, so the slice before it is padded first. The 5 row
// bits follow, and the slice's data therefore begins in the middle of a byte. The reference is to
// the picture's own writer and lives only as long as the picture.
BitWriter& PictureWriter::BeginSlice(int row) {
    m_w.Align();
    m_w.Put(0x000001, 24);
    m_w.Put(uint32_t(row) & 31, 5);
    return m_w;
}

void PictureWriter::PutMacroblockHeader(int increment, unsigned codedLuma) {
    // An increment of 64 would wrap to 0, the value that EndSliceHeaderMode writes to end the
    // slice.
    m_w.Put(uint32_t(increment) & 63, 6);
    m_w.Put(codedLuma & 15, 4);  // most significant first: block 3's bit leads
}

std::vector<uint8_t> PictureWriter::Finish() {
    m_w.Align();
    return m_w.Bytes();
}

std::vector<uint8_t> FlatPicture(const HeaderFields& h, int rows, int dc) {
    PictureWriter pw(h);
    for (int r = 0; r < rows; ++r) {
        BitWriter& w = pw.BeginSlice(r);
        // 240 blocks of 10 bits each, 8 for DC and 2 for end of block. With the 29 bits of the
        // slice start that makes 2429 bits, padded to 304 bytes per row.
        for (int i = 0; i < 40 * 6; ++i) PutBlock(w, {dc, {}});
    }
    return pw.Finish();
}

}  // namespace quorvan::bitstream

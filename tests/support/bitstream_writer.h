// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bit-level writer of DVR pictures for tests and fuzz seeds: the header layouts, slices,
// macroblock headers and blocks in every form of the coefficient code, including escapes
// and deliberately bad codes. It spells the code table out on its own, so that tests
// check the decoder's tables rather than share them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvan::bitstream {

class BitWriter {
  public:
    // The low `bits` bits of value, most significant first (bits 0-32).
    void Put(uint32_t value, int bits);
    // '0' and '1' digits; anything else (spaces) is skipped.
    void Put(std::string_view pattern);
    // Zero bits up to the next byte boundary.
    void Align();
    size_t BitCount() const { return m_bits; }
    // Written bytes; a partial last byte is padded with zero bits.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_bits = 0;
};

// The run/level codes of the AC coefficient code (each is followed by a sign bit).
struct TableCode {
    int run;
    int level;
    const char* bits;
};
extern const TableCode kTableCodes[111];
constexpr const char* kEobPattern = "10";
constexpr const char* kEscapePattern = "000001";
// nullptr when run/level must be escaped.
const TableCode* FindTableCode(int run, int level);

void PutDc(BitWriter& w, int dc);  // 8 bits
// level -255..255 but not 0: the table code when one exists (unless forced), else an
// escape with the shortest level form.
void PutCoefficient(BitWriter& w, int run, int level, bool forceEscape = false);
// Raw escape: 6-bit run, level byte and, when extraByte >= 0, the byte after it.
void PutEscape(BitWriter& w, int run, uint8_t levelByte, int extraByte = -1);
void PutEob(BitWriter& w);

struct Coefficient {
    int run;
    int level;
    bool escape = false;
};
struct Block {
    int dc = 128;
    std::vector<Coefficient> ac;
};
// DC, the coefficients, end of block.
void PutBlock(BitWriter& w, const Block& block);

struct HeaderFields {
    int layout = 6;         // VideoFormat 0-6
    int quantiser = 2;      // written as is, 0-15
    bool full = true;       // byte 3 F9 (layouts 1, 3-6) or byte 4 bit 7 (0, 2)
    int channel = 0;        // 3 bits in layout 0, else 4 (layout 2 has none)
    uint16_t sequence = 0;  // layout 2: bytes 5-6
    bool dual = false;      // layout 5: byte 5
    int secondChannel = 0;
    bool firstHidden = false;
    bool secondHidden = false;
    int typeByte = -1;  // byte 3; -1: F9 for full pictures in layouts 1, 3-6, else F8
};
std::vector<uint8_t> HeaderBytes(const HeaderFields& h);

// Header, then slices that each begin on a byte boundary.
class PictureWriter {
  public:
    explicit PictureWriter(const HeaderFields& h);
    // Pads to a byte, then 00 00 01 and the 5-bit row.
    BitWriter& BeginSlice(int row);
    // Header mode: 6-bit increment and the coded bits of luma blocks 3, 2, 1, 0 (bit j of
    // codedLuma is block j).
    void PutMacroblockHeader(int increment, unsigned codedLuma);
    void EndSliceHeaderMode() { m_w.Put(0, 6); }  // increment 0
    BitWriter& Bits() { return m_w; }
    // Padded to a byte.
    std::vector<uint8_t> Finish();

  private:
    BitWriter m_w;
};

// A full picture (every macroblock coded) of `rows` slices whose blocks all have the
// given DC and no coefficients.
std::vector<uint8_t> FlatPicture(const HeaderFields& h, int rows, int dc);

}  // namespace quorvan::bitstream

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoder of the DVRs' intra DCT pictures into planar YUV 4:2:0 (Y W*H, then Cb and Cr
// W/2*H/2, strides W and W/2). MPEG-1's coefficient code, zigzag scan and intra matrix,
// with the DVRs' own picture, slice, macroblock and DC coding. Areas a picture does not
// code keep what the caller's buffer holds (conditional replenishment).

#include <cstddef>
#include <cstdint>

#include "codec/idct.h"

namespace quorvan {

constexpr int kMaxPictureWidth = 640;
constexpr int kMaxPictureHeight = 272;
constexpr size_t kPictureBufferSize = kMaxPictureWidth * kMaxPictureHeight * 3 / 2;  // 261120
constexpr int kMaxSlices = 20;
constexpr int kMaxMacroblockRows = kMaxPictureHeight / 16;  // 17

// The macroblocks a picture codes: bit c of rows[r] for row r, column c. Between full
// pictures only changed macroblocks are coded, so this is the picture's change map.
struct CodedMap {
    unsigned columns = 0;
    unsigned rows = 0;
    bool full = false;
    uint64_t bits[kMaxMacroblockRows] = {};

    bool Coded(unsigned row, unsigned column) const { return bits[row] >> column & 1; }
    int Count() const;
    bool operator==(const CodedMap& other) const;
};

class VideoDecoder {
  public:
    VideoDecoder();
    virtual ~VideoDecoder();

    // Stores the VideoFormat (header layout 0-6), forgets the last picture's parameters and
    // selects the decode routine. Always 1.
    int Reset(int videoFormat);
    // 0: rejected. Otherwise the offset where the slice scan stopped (the fourth byte of a
    // following start code) or the length.
    uint32_t ParseHeader(const uint8_t* payload, uint32_t length);
    // 1: decoded into picture (kPictureBufferSize bytes); 0: failed. Relies on the
    // immediately preceding ParseHeader of the same payload.
    int Decode(const uint8_t* payload, uint32_t length, uint8_t* picture);
    // The coded map of the parsed picture, from the same walk of the macroblock headers and
    // coefficient codes as Decode, without dequantising or transforming. 1: *map written;
    // 0: the picture fails as Decode would fail it.
    int MapCoded(const uint8_t* payload, uint32_t length, CodedMap* map);
    // The same for the rows whose bit is set in rowMask only (bit r: macroblock row r): the
    // other slices are passed over unwalked, their bits left clear and their faults unseen.
    int MapCodedRows(const uint8_t* payload, uint32_t length, CodedMap* map, uint32_t rowMask);
    // The map the last Decode derived while decoding (as far as it got when it failed).
    const CodedMap& LastCoded() const { return m_coded; }
    bool FullPicture() const { return m_fullPicture != 0; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    int Channel() const { return channel; }
    // The channel ParseHeader gives a picture of this VideoFormat whose byte 4 is byte4:
    // what work on several threads is split by, before the header is parsed.
    static int HeaderChannel(int videoFormat, uint8_t byte4);

    // Routine in use (chosen at construction and by each Reset).
    const IdctRoutine& Routine() const { return *m_routine; }

    // Read directly by the playback loop, as the DVR software does.
    int videoFormat = 0;
    uint32_t scanRegister = 0xFFFFFFFF;
    int channel = 0;
    uint16_t headerWord = 0;  // layout 2: bytes 5-6, big-endian; unused by decoding
    int firstChannel = 0;     // layout 5: left half
    int secondChannel = 0;    // layout 5: right half
    int dualPicture = 0;
    int firstHidden = 0;
    int secondHidden = 0;

  private:
    // Picture parameters of the last ParseHeader. Kept per object: two decoders never
    // share state, which callers cannot tell from the one-picture-at-a-time original.
    const IdctRoutine* m_routine = nullptr;
    unsigned m_quantiser = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
    int m_fullPicture = 0;
    int m_sliceCount = 0;
    uint32_t m_slices[kMaxSlices] = {};
    unsigned m_dequantFor = 0;  // quantiser the table below was built for
    uint32_t m_dequant[64] = {};
    // The same factors in scan order, as the coefficient loop meets them.
    uint32_t m_dequantScan[64] = {};
    // Samples of a block holding only its DC value d under m_routine, when all 64 are
    // equal (-1 otherwise); such blocks skip the transform.
    const IdctRoutine* m_dcRoutine = nullptr;
    int16_t m_dcSample[256] = {};

    CodedMap m_coded;

    void SelectRoutine();
    int DecodePicture(const uint8_t* payload, uint32_t length, uint8_t* picture);
    // Walks the slices of the rows in rowMask, calling macroblock(reader, row, column, coded
    // luma blocks) for each coded macroblock and recording it in *map; 0 when the picture
    // fails.
    template <class Macroblock>
    int WalkMacroblocks(const uint8_t* payload, uint32_t length, CodedMap* map, uint32_t rowMask,
                        Macroblock&& macroblock);
};

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/avi_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quorvan {

namespace {

// Holds one table of video codecs and answers two questions from it: which can be offered for an
// AVI file, and which encoder name belongs to a choice. The offers follow the table's order, so a
// new codec needs an entry here to be seen at all.
struct CodecEntry {
    AviVideoCodec codec;
    const char* encoder;  // libavcodec's encoder, by name: the native one, not a wrapper
    const char* shown;
};

constexpr CodecEntry kCodecs[] = {
    {AviVideoCodec::kRawBgr24, "rawvideo", "Uncompressed (24-bit BGR)"},
    {AviVideoCodec::kMjpeg, "mjpeg", "Motion JPEG"},
    {AviVideoCodec::kFfv1, "ffv1", "FFV1 (lossless)"},
    {AviVideoCodec::kMpeg4, "mpeg4", "MPEG-4 Part 2"},
    {AviVideoCodec::kH264, "libx264", "H.264 (libx264)"},
};

std::vector<AviCodecOffer> FindOffers() {
    std::vector<AviCodecOffer> offers;
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    if (!avi) return offers;
    for (const CodecEntry& entry : kCodecs) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(entry.encoder);
        // The query can also answer with a negative error, which would pass as true, hence the
        // test for exactly 1.
        if (encoder && avformat_query_codec(avi, encoder->id, FF_COMPLIANCE_NORMAL) == 1)
            offers.push_back({entry.codec, entry.shown});
    }
    return offers;
}

}  // namespace

const std::vector<AviCodecOffer>& OfferedAviCodecs() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<AviCodecOffer> offers = FindOffers();
    return offers;
}

const char* AviEncoderName(AviVideoCodec codec) {
    for (const CodecEntry& entry : kCodecs)
        if (entry.codec == codec) return entry.encoder;
    return "";
}

}  // namespace quorvan

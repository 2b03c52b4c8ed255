// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the AVI writer and the offline export share of libavformat and libavcodec: error
// texts, the output's own failures, and how the sound units of each AudioFormat are
// described in a file.

#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace quorvan {

std::string AvErrorText(int error);

// The muxer does not pass on what its output reported; a full disk shows up here.
int AvWritten(int rc, AVFormatContext* file);

struct AudioDescription {
    AVCodecID codec;
    int bits;
    int blockAlign;
    bool signFlip;  // stored with the sign bit flipped
};

// The wave format that describes the units as the player reads them. Signed 8-bit units
// have no wave format of their own; they are stored as unsigned 8-bit PCM. Both 16-bit
// formats are played as signed little-endian samples, so that is what the file says.
AudioDescription DescribeAudio(int audioFormat);

}  // namespace quorvan

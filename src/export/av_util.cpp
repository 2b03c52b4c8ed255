// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/av_util.h"

#include "frame/frame_model.h"

namespace quorvan {

// Puts libav's error codes into words, brings up write errors the muxer kept to itself, and maps
// each audio format to the codec and sample layout stored in the file.
std::string AvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

int AvWritten(int rc, AVFormatContext* file) {
    // An error in rc wins; the output's own error is looked at only when the call claims success.
    return rc >= 0 && file->pb && file->pb->error < 0 ? file->pb->error : rc;
}

AudioDescription DescribeAudio(int audioFormat) {
    switch (audioFormat) {
        case ZK_ALAW:
            return {AV_CODEC_ID_PCM_ALAW, 8, 1, false};
        case ZK_MLAW:
            return {AV_CODEC_ID_PCM_MULAW, 8, 1, false};
        case ZK_SPCM8:
            return {AV_CODEC_ID_PCM_U8, 8, 1, true};
        case ZK_UPCM16:
        case ZK_SPCM16:
            return {AV_CODEC_ID_PCM_S16LE, 16, 2, false};
        default:  // ZK_UPCM8 and codes out of range
            return {AV_CODEC_ID_PCM_U8, 8, 1, false};
    }
}

}  // namespace quorvan

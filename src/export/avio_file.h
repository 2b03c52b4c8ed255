// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

struct AVIOContext;

namespace quorvan {

// libavformat's output over the temporary file of an AtomicFileWriter, so that a failed or
// cancelled write never touches the file it was to replace. MP4, Matroska and AVI go back
// to patch their headers, which is all the seeking they need.
struct AvioFile {
    AtomicFileWriter file;
    uint64_t position = 0, size = 0;
    std::string reason;  // the system's reason for the last failed write or seek

    // The muxer's I/O context over `file`, which must be created; nullptr when out of
    // memory. A failed write or seek returns the system's error as an AVERROR.
    AVIOContext* MakeContext();
    // Frees a context MakeContext made, with its buffer, and clears the pointer.
    static void FreeContext(AVIOContext** context);
};

}  // namespace quorvan

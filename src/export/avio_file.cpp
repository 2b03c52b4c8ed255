// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/avio_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace quorvan {
namespace {

// What libavformat hands an output's write callback.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using AvioBytes = const uint8_t*;
#else
using AvioBytes = uint8_t*;
#endif

// An errno of 0 would become AVERROR(0), which callers read as success, so EIO stands in for it.
int SystemError() {
    return AVERROR(errno ? errno : EIO);
}

// Size grows only when the write passes the old end: patching 4 header bytes at position 0 of a
// 1000-byte file leaves position 4 and size 1000.
int Write(void* opaque, AvioBytes data, int n) {
    auto* out = static_cast<AvioFile*>(opaque);
    if (!out->file.Write(data, size_t(n), &out->reason)) return SystemError();
    out->position += uint64_t(n);
    out->size = std::max(out->size, out->position);
    return n;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<AvioFile*>(opaque);
    // A size query must not move the file, so it is answered before any target is worked out.
    if (whence & AVSEEK_SIZE) return int64_t(out->size);
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target += int64_t(out->position);
            break;
        case SEEK_END:
            target += int64_t(out->size);
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    // Position follows only after the file has moved, so a failed seek leaves the bookkeeping at
    // the old place.
    if (!out->file.Seek(uint64_t(target), &out->reason)) return SystemError();
    out->position = uint64_t(target);
    return target;
}

}  // namespace

AVIOContext* AvioFile::MakeContext() {
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    // The context keeps this object's address for its callbacks, so the AvioFile must neither move
    // nor die before FreeContext.
    AVIOContext* context =
        buffer ? avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &Write, &Seek) : nullptr;
    if (!context) av_free(buffer);
    return context;
}

// Nothing is flushed here: bytes still in the buffer are lost unless the caller flushed them
// first.
void AvioFile::FreeContext(AVIOContext** context) {
    if (!*context) return;
    av_freep(&(*context)->buffer);  // the context leaves its buffer to its owner
    avio_context_free(context);
}

}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The offline export over hostile recordings: any bytes after the first are the recording,
// which is exported into a small video as `zrf export` does. The first byte picks the
// container and encoder, one channel or the four-camera grid, sound or none and a byte range.
// An export ends (no hang), and either writes its output or fails with a reason and leaves
// nothing at the output path.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "export/offline_export.h"
#include "frame/frame_model.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string g_folder;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/quorvan-fuzz-export-XXXXXX";
    if (!mkdtemp(folder)) abort();
    g_folder = folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string input = g_folder + "/input.zrf";
    FILE* f = std::fopen(input.c_str(), "wb");
    Check(f != nullptr);
    Check(std::fwrite(data + 1, 1, size - 1, f) == size - 1);
    Check(std::fclose(f) == 0);

    static const struct {
        ExportContainer container;
        ExportVideoCodec codec;
        const char* name;
    } kOutputs[] = {
        {ExportContainer::kAvi, ExportVideoCodec::kRawBgr24, "out.avi"},
        {ExportContainer::kMatroska, ExportVideoCodec::kFfv1, "out.mkv"},
        {ExportContainer::kMp4, ExportVideoCodec::kMpeg4, "out.mp4"},
        {ExportContainer::kAvi, ExportVideoCodec::kMjpeg, "out.avi"},
    };
    const auto& output = kOutputs[selector & 3];
    ExportRequest request;
    request.input = input;
    request.output = g_folder + "/" + output.name;
    request.container = output.container;
    request.codec = output.codec;
    request.gridCells = selector & 4 ? 4 : 0;
    request.channel = selector >> 3 & 1;
    request.audio = (selector & 0x10) != 0;
    if (selector & 0x20) request.fromByte = 4096;
    request.width = 32;
    request.height = 16;
    request.threads = 1;
    ::unlink(request.output.c_str());

    ExportResult result;
    std::string reason;
    const bool ok = ExportRecording(request, nullptr, &result, &reason);
    if (ok) {
        Check(Exists(request.output));
        Check(result.frames >= 1 && result.pictures >= 1);
    } else {
        Check(!reason.empty());
        Check(!Exists(request.output));
    }
    ::unlink(request.output.c_str());
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_formats.h"

#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quorvan {

namespace {

// Only the text is lowered, so the suffix must already be lower case. The cast keeps bytes above
// 127 from reaching tolower as negative values, which is undefined.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // Without this check the unsigned subtraction below would wrap for a text shorter than the
    // suffix.
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

}  // namespace

const ExportFormat& ExportFormatOf(ExportContainer container) {
    for (const ExportFormat& format : kExportFormats)
        if (format.container == container) return format;
    // A value outside the table gets the first row, MP4, so the reference is always valid.
    return kExportFormats[0];
}

const char* ContainerExtension(ExportContainer container) {
    return ExportFormatOf(container).extension;
}

// "clip.MKV" fails on the .mp4 row and matches the .mkv one. On false the caller's container keeps
// its old value.
bool ExportContainerFromPath(const std::string& path, ExportContainer* container) {
    for (const ExportFormat& format : kExportFormats) {
        if (EndsWith(path, format.extension)) {
            *container = format.container;
            return true;
        }
    }
    return false;
}

// The match is exact, so "H264" is not found, and codec is then left untouched.
bool ExportCodecFromName(const std::string& name, ExportVideoCodec* codec) {
    for (const ExportCodec& entry : kExportCodecs) {
        if (name == entry.name) {
            *codec = entry.codec;
            return true;
        }
    }
    return false;
}

const char* ExportEncoderName(ExportVideoCodec codec) {
    for (const ExportCodec& entry : kExportCodecs)
        if (entry.codec == codec) return entry.encoder;
    return "";
}

// This asks only whether the encoder is registered in libavcodec; opening it can still fail later.
ExportVideoCodec DefaultExportCodec() {
    return avcodec_find_encoder_by_name(ExportEncoderName(ExportVideoCodec::kH264))
               ? ExportVideoCodec::kH264
               : ExportVideoCodec::kMpeg4;
}

}  // namespace quorvan

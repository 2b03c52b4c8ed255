// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The offline export's file formats and video codecs, each known here once: the window's
// export dialog offers the formats, zrf export takes the codecs by name, and the export
// opens the muxer and the encoder a row names.

#include <string>

namespace quorvan {

enum class ExportContainer { kMp4, kMatroska, kAvi };

// The export's video codecs (the AVI capture has its own list, AviVideoCodec).
enum class ExportVideoCodec { kRawBgr24, kMjpeg, kFfv1, kMpeg4, kH264 };

// How the sound goes into a file: encoded to AAC, or the recorded units as they are (A-law
// and the other PCM forms the recorders write).
enum class ExportSound { kAac, kRecordedUnits };

struct ExportFormat {
    ExportContainer container;
    const char* muxer;      // libavformat's name
    const char* extension;  // of the file, lower case; the name's own picks the format
    const char* label;      // what the export dialog offers
    ExportSound sound;
    // Whether it takes uncompressed pictures: Matroska says it does, then refuses them in
    // its header. Other codecs go in where the muxer says they do.
    bool takesRawPictures;
};

// In the order the dialog offers them.
inline constexpr ExportFormat kExportFormats[] = {
    {ExportContainer::kMp4, "mp4", ".mp4", "MP4", ExportSound::kAac, true},
    {ExportContainer::kMatroska, "matroska", ".mkv", "MKV", ExportSound::kRecordedUnits, false},
    {ExportContainer::kAvi, "avi", ".avi", "AVI", ExportSound::kRecordedUnits, true},
};

struct ExportCodec {
    ExportVideoCodec codec;
    const char* name;     // as zrf export --codec takes it
    const char* encoder;  // libavcodec's encoder: the native one, not a wrapper
};

inline constexpr ExportCodec kExportCodecs[] = {
    {ExportVideoCodec::kH264, "h264", "libx264"},     {ExportVideoCodec::kMjpeg, "mjpeg", "mjpeg"},
    {ExportVideoCodec::kFfv1, "ffv1", "ffv1"},        {ExportVideoCodec::kMpeg4, "mpeg4", "mpeg4"},
    {ExportVideoCodec::kRawBgr24, "raw", "rawvideo"},
};

// The row of a container (every container has one).
const ExportFormat& ExportFormatOf(ExportContainer container);
// ".mp4", ".mkv" or ".avi".
const char* ContainerExtension(ExportContainer container);
// The container of an output's extension (.mp4, .mkv, .avi, any case); false for others.
bool ExportContainerFromPath(const std::string& path, ExportContainer* container);

// The encoder of a codec name ("h264", "mjpeg", "ffv1", "mpeg4", "raw"); false if unknown.
bool ExportCodecFromName(const std::string& name, ExportVideoCodec* codec);
// libavcodec's name of the codec's encoder.
const char* ExportEncoderName(ExportVideoCodec codec);
// H.264 when libx264 is linked in, else MPEG-4 Part 2.
ExportVideoCodec DefaultExportCodec();

}  // namespace quorvan

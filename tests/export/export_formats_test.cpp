// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_formats.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quorvan {
namespace {

// Checks the tables of export containers and codecs against rows written out here, and against the
// FFmpeg libraries the test is linked with. The first test walks the container table in order,
// asks FFmpeg for a muxer by name and by extension, and tries the lookup from a path. The second
// goes from codec name to codec to encoder name, then checks the default. Both also feed the
// lookups bad input, which must return false and leave the caller's value alone.
TEST(ExportFormats, EachRowIsTheMuxerItsExtensionNames) {
    struct Row {
        ExportContainer container;
        const char* extension;
        const char* label;
        ExportSound sound;
    } const rows[] = {
        {ExportContainer::kMp4, ".mp4", "MP4", ExportSound::kAac},
        {ExportContainer::kMatroska, ".mkv", "MKV", ExportSound::kRecordedUnits},
        {ExportContainer::kAvi, ".avi", "AVI", ExportSound::kRecordedUnits},
    };
    // An ASSERT, because the loop indexes both tables with one counter and would run past the end
    // of a shorter one.
    ASSERT_EQ(std::size(kExportFormats), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const ExportFormat& format = kExportFormats[i];  // in the order the dialog offers
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(format.container, row.container);
        EXPECT_STREQ(format.extension, row.extension);
        EXPECT_STREQ(format.label, row.label);
        EXPECT_EQ(format.sound, row.sound);
        // Addresses are compared, so the lookup must return the table's own entry and not a copy.
        EXPECT_EQ(&ExportFormatOf(row.container), &format);
        EXPECT_STREQ(ContainerExtension(row.container), row.extension);
        // FFmpeg picks the same muxer for a file of that extension.
        const AVOutputFormat* muxer = av_guess_format(format.muxer, nullptr, nullptr);
        ASSERT_NE(muxer, nullptr) << format.muxer;
        // With no muxer name given, FFmpeg has only the extension to go by.
        const AVOutputFormat* byName =
            av_guess_format(nullptr, (std::string("out") + row.extension).c_str(), nullptr);
        ASSERT_NE(byName, nullptr);
        EXPECT_STREQ(byName->name, muxer->name);
        // The last name is built from the label, as in "b.MP4", so the extension must match in
        // capitals too.
        for (const std::string& name :
             {std::string("a") + row.extension, std::string("/x/CLIP") + row.extension,
              std::string("b.") + row.label}) {
            // -1 is none of the containers, so a lookup that returns true without setting the
            // result is caught.
            ExportContainer found = ExportContainer(-1);
            EXPECT_TRUE(ExportContainerFromPath(name, &found)) << name;
            EXPECT_EQ(found, row.container) << name;
        }
    }
    // Matroska alone refuses uncompressed pictures after saying it takes them.
    EXPECT_FALSE(ExportFormatOf(ExportContainer::kMatroska).takesRawPictures);
    EXPECT_TRUE(ExportFormatOf(ExportContainer::kMp4).takesRawPictures);
    EXPECT_TRUE(ExportFormatOf(ExportContainer::kAvi).takesRawPictures);

    // A bare "mp4" has no dot, "a.mp4.part" ends in another extension, and the space in "a.avi "
    // counts as part of the extension.
    for (const char* other : {"a.mov", "a.mp", "mp4", "", "a.mp4.part", "a.avi "}) {
        ExportContainer kept = ExportContainer::kAvi;
        EXPECT_FALSE(ExportContainerFromPath(other, &kept)) << other;
        EXPECT_EQ(kept, ExportContainer::kAvi) << other;
    }
}

TEST(ExportFormats, CodecsByNameAndTheirEncoders) {
    struct Row {
        const char* name;
        ExportVideoCodec codec;
        const char* encoder;
    } const rows[] = {
        {"h264", ExportVideoCodec::kH264, "libx264"},
        {"mjpeg", ExportVideoCodec::kMjpeg, "mjpeg"},
        {"ffv1", ExportVideoCodec::kFfv1, "ffv1"},
        {"mpeg4", ExportVideoCodec::kMpeg4, "mpeg4"},
        {"raw", ExportVideoCodec::kRawBgr24, "rawvideo"},
    };
    ASSERT_EQ(std::size(kExportCodecs), std::size(rows));
    // Unlike the containers, the codecs are looked up by name, so their order in the table is not
    // checked.
    for (const Row& row : rows) {
        ExportVideoCodec codec = ExportVideoCodec(-1);
        EXPECT_TRUE(ExportCodecFromName(row.name, &codec)) << row.name;
        EXPECT_EQ(codec, row.codec) << row.name;
        EXPECT_STREQ(ExportEncoderName(row.codec), row.encoder) << row.name;
        // Every encoder but the optional libx264 is in every FFmpeg build.
        if (row.codec != ExportVideoCodec::kH264)
            EXPECT_NE(avcodec_find_encoder_by_name(row.encoder), nullptr) << row.encoder;
    }
    // Codec names must match exactly: capitals are refused here, and so is "rawvideo", which is
    // the encoder's name while the codec's is "raw".
    for (const char* unknown : {"H264", "x264", "", "rawvideo"}) {
        ExportVideoCodec kept = ExportVideoCodec::kFfv1;
        EXPECT_FALSE(ExportCodecFromName(unknown, &kept)) << unknown;
        EXPECT_EQ(kept, ExportVideoCodec::kFfv1) << unknown;
    }
    const bool haveX264 = avcodec_find_encoder_by_name("libx264") != nullptr;
    // The default depends on the linked libavcodec: H.264 where libx264 is found, MPEG-4
    // otherwise.
    EXPECT_EQ(DefaultExportCodec(), haveX264 ? ExportVideoCodec::kH264 : ExportVideoCodec::kMpeg4);
}

}  // namespace
}  // namespace quorvan

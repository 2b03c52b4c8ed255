// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/avi_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "export/av_util.h"
#include "export/avio_file.h"
#include "frame/frame_model.h"
#include "platform/file.h"
#include "platform/message_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace quorvan {

// The open file: the muxer and its output, a temporary file beside the one asked for. Only
// a finished capture with pictures is renamed over it; anything else leaves it as it was.
struct AviFile {
    AVFormatContext* ctx = nullptr;
    bool headerWritten = false;
    AvioFile out;

    ~AviFile() {
        FreeOutput();
        avformat_free_context(ctx);
    }
    // The muxer's output, over the temporary file.
    bool Open(const std::string& path) {
        // A bare "-" is a file of that name here, never the standard output.
        if (!out.file.Create(path == "-" ? "./-" : path, nullptr)) return false;
        ctx->pb = out.MakeContext();
        if (ctx->pb) return true;
        out.file.Discard();
        return false;
    }
    void FreeOutput() {
        if (ctx) AvioFile::FreeContext(&ctx->pb);
    }
};

// A stream of the file; the file owns it, so releasing it frees nothing.
struct AviStream {
    AVStream* stream = nullptr;
};

// The encoder and what feeds it: the scaler that turns the bottom-up BGR picture into the
// encoder's format, one frame and one packet, all made once per file.
struct AviCompressedStream {
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool upright = false;  // encoders want the top row first; raw BGR keeps the DIB's order
    // Each of these calls accepts null, so an object that Create abandoned half built can be
    // destroyed too.
    ~AviCompressedStream() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        avcodec_free_context(&encoder);
    }
};

namespace {

constexpr int kCloseWaitSteps = 100;
constexpr auto kCloseWaitStep = std::chrono::milliseconds(10);
constexpr uint32_t kAudioScratchSize = 4096;

// Moves every packet the encoder has ready into the file. 0, or a negative libav error.
int WritePackets(AviCompressedStream& c, AVFormatContext* file, AVStream* stream) {
    for (;;) {
        int rc = avcodec_receive_packet(c.encoder, c.packet);
        // EAGAIN means the encoder wants another picture first, EOF that it is fully drained; both
        // are the normal end of the loop.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // The encoder counts in 1/rate seconds, but avformat_write_header may have given the
        // stream another time base.
        av_packet_rescale_ts(c.packet, c.encoder->time_base, stream->time_base);
        c.packet->stream_index = stream->index;
        rc = AvWritten(av_write_frame(file, c.packet), file);
        // av_write_frame leaves the packet's reference with the caller, so it is dropped before
        // the error check, on failure as well.
        av_packet_unref(c.packet);
        if (rc < 0) return rc;
    }
}

AVPixelFormat EncoderPixelFormat(AviVideoCodec codec, const AVCodec* encoder) {
    switch (codec) {
        case AviVideoCodec::kRawBgr24:
            return AV_PIX_FMT_BGR24;
        case AviVideoCodec::kFfv1:  // lossless: the least lossy format it takes
            return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_BGR24, 0,
                                                     nullptr);
        default:  // 4:2:0 plays everywhere
            return AV_PIX_FMT_YUV420P;
    }
}

// Why a picture cannot be written in this state; 0 when it can.
int StateRefusal(int state) {
    switch (state) {
        case kAviStateClosed:
            return kAviClosed;
        case kAviStateCreating:
            return kAviCreating;
        case kAviStateClosing:
            return kAviClosing;
        case kAviStateRefusing:
            return kAviRefused;
        case kAviStateWriting:
            return kAviWriting;
        default:
            return kAviOk;
    }
}

}  // namespace

BitmapInfoHeader MakeBitmapInfoHeader(int width, int height, int bitCount) {
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<uint16_t>(bitCount);
    // The product is formed in 64 bits, as width x height x bitCount can pass the int range before
    // the division. 640 x 480 at 24 bits gives 921,600.
    header.sizeImage = static_cast<uint32_t>(uint64_t(width) * height * bitCount / 8);
    return header;
}

CAviWriter::CAviWriter(MessageSink* sink)
    : m_sink(sink), m_audioFormat(kConfiguredAudioFormat), m_sampleRate(kConfiguredSampleRate) {}

CAviWriter::~CAviWriter() {
    Close();
}

void CAviWriter::Configure(int audioFormat, int sampleRate) {
    m_audioFormat = audioFormat;
    m_sampleRate = sampleRate;
}

// Reads m_path for the message, so callers clear the path only after reporting. An error of 0
// shows no error text.
void CAviWriter::Report(const char* text, int error) {
    MessageSink& sink = m_sink ? *m_sink : DefaultMessageSink();
    sink.Show({text, m_path, error < 0 ? AvErrorText(error) : std::string()});
}

int CAviWriter::Create(const std::string& path, int bitCount, int width, int height,
                       const BitmapInfoHeader* header, int rate) {
    if (path.empty()) return kAviEmptyPath;
    const int state = m_state.load();
    if (state == kAviStateClosing) return kAviClosing;
    if (state == kAviStateCreating) return kAviCreating;
    if (state != kAviStateClosed) Close();

    const uint64_t frameBytes = uint64_t(width) * uint64_t(height) * uint64_t(bitCount) / 8;
    if (width <= 0 || height <= 0 || bitCount <= 0 || frameBytes > UINT32_MAX)
        return kAviBadGeometry;
    m_state = kAviStateCreating;
    m_bytesWritten = 0;
    m_frameBytes = static_cast<uint32_t>(frameBytes);
    m_path = path;  // for the messages; cleared again on failure
    m_opened = false;
    m_videoFrames = 0;
    m_havePicture = false;
    m_failed = false;

    // The file, written under a temporary name: the one asked for is not touched before
    // the capture is finished (a cancelled codec choice, a failure, must leave it as it was).
    m_pAVIFileInterface = std::make_unique<AviFile>();
    AVFormatContext*& ctx = m_pAVIFileInterface->ctx;
    m_lastWriteError = 0;
    int made = avformat_alloc_output_context2(&ctx, nullptr, "avi", nullptr);
    if (made >= 0 && !m_pAVIFileInterface->Open(path)) made = AVERROR(errno ? errno : EIO);
    if (made < 0) {
        m_lastWriteError = made;  // why, for the caller to tell
        m_pAVIFileInterface.reset();
        m_path.clear();
        m_state = kAviStateClosed;
        return kAviFileFailed;
    }

    // The video stream, in frames per second.
    AVStream* video = rate > 0 ? avformat_new_stream(ctx, nullptr) : nullptr;
    if (!video) return Fail(kAviStreamFailed);
    video->time_base = {1, rate};
    video->avg_frame_rate = {rate, 1};
    m_pStreamInterface = std::make_unique<AviStream>(AviStream{video});

    AviCompression choice = m_compression;
    if (!m_chooser || !m_chooser->Choose(OfferedAviCodecs(), choice)) return Fail(kAviCancelled);
    m_compression = choice;

    // The compressed stream.
    const AVCodec* codec = avcodec_find_encoder_by_name(AviEncoderName(choice.codec));
    auto compressed = std::make_unique<AviCompressedStream>();
    compressed->encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    compressed->frame = av_frame_alloc();
    compressed->packet = av_packet_alloc();
    if (!compressed->encoder || !compressed->frame || !compressed->packet)
        return Fail(kAviCompressFailed);
    m_pAviCompressedStream = std::move(compressed);

    // Its format: the pictures are 24-bit uncompressed, and no bigger than a frame.
    const BitmapInfoHeader format = header ? *header : MakeBitmapInfoHeader(width, height, 24);
    AviCompressedStream& c = *m_pAviCompressedStream;
    AVCodecContext* enc = c.encoder;
    int rc = AVERROR(EINVAL);
    const bool usable = format.bitCount == 24 && format.compression == 0 &&
                        (header || bitCount == 24) && format.width > 0 && format.height > 0 &&
                        3 * uint64_t(format.width) * uint64_t(format.height) <= m_frameBytes;
    if (usable) {
        enc->width = format.width;
        enc->height = format.height;
        enc->time_base = {1, rate};
        enc->framerate = {rate, 1};
        enc->pix_fmt = EncoderPixelFormat(choice.codec, codec);
        enc->max_b_frames = 0;  // AVI has no presentation times to reorder by
        enc->thread_count = 1;  // no frame delay: each write lands in the file at once
        if (choice.keyFrameInterval > 0) enc->gop_size = choice.keyFrameInterval;
        if (choice.dataRateKBps > 0) {
            enc->bit_rate = int64_t(choice.dataRateKBps) * 8000;
        } else if (choice.codec == AviVideoCodec::kMjpeg || choice.codec == AviVideoCodec::kMpeg4) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = FF_QP2LAMBDA * 3;
        }
        if (choice.codec == AviVideoCodec::kMjpeg) enc->color_range = AVCOL_RANGE_JPEG;
        if (choice.codec == AviVideoCodec::kH264)
            av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        rc = avcodec_open2(enc, codec, nullptr);
    }
    if (rc >= 0) {
        c.upright = choice.codec != AviVideoCodec::kRawBgr24;
        c.scaler =
            sws_getContext(enc->width, enc->height, AV_PIX_FMT_BGR24, enc->width, enc->height,
                           enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (c.scaler && enc->color_range == AVCOL_RANGE_JPEG) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(c.scaler, coefficients, 1, coefficients, 1, 0, 1 << 16,
                                     1 << 16);
        }
        c.frame->format = enc->pix_fmt;
        c.frame->width = enc->width;
        c.frame->height = enc->height;
        rc = c.scaler ? av_frame_get_buffer(c.frame, 0) : AVERROR(EINVAL);
    }
    if (rc >= 0) rc = avcodec_parameters_from_context(video->codecpar, enc);
    if (rc < 0) {
        ReleaseAll(false);
        m_state = kAviStateClosed;
        Report(kInvalidCodecMessage, rc);
        m_path.clear();
        return kAviFormatFailed;
    }

    // The audio stream: the raw units, one channel.
    const AudioDescription audio = DescribeAudio(m_audioFormat);
    AVStream* sound = m_sampleRate > 0 ? avformat_new_stream(ctx, nullptr) : nullptr;
    if (!sound) return Fail(kAviStreamFailed);
    m_pAudioStreamInterface = std::make_unique<AviStream>(AviStream{sound});
    sound->time_base = {1, m_sampleRate};
    AVCodecParameters* par = sound->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = audio.codec;
    par->sample_rate = m_sampleRate;
    av_channel_layout_default(&par->ch_layout, 1);
    par->bits_per_coded_sample = audio.bits;
    par->block_align = audio.blockAlign;
    par->bit_rate = int64_t(audio.blockAlign) * m_sampleRate * 8;
    m_audioBlockAlign = static_cast<uint32_t>(audio.blockAlign);
    m_audioSignFlip = audio.signFlip;

    // Raw pictures are stored bottom row first, as they come.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    rc = avformat_write_header(ctx, &options);
    av_dict_free(&options);
    if (rc < 0) return Fail(kAviFormatFailed);
    m_pAVIFileInterface->headerWritten = true;

    m_audioSamples = 0;
    m_writeFailures = 0;
    m_lastWriteError = 0;
    m_failed = false;
    m_opened = true;
    m_header = format;
    m_width = width;
    m_height = height;
    m_bitCount = bitCount;
    m_state = kAviStateOpen;
    return kAviOk;
}

int CAviWriter::Fail(int code) {
    // ReleaseAll needs the path to remove the unfinished file, so the path is cleared after it.
    ReleaseAll(false);
    m_path.clear();
    m_state = kAviStateClosed;
    return code;
}

int CAviWriter::WriteVideo(const uint8_t* pixels, uint32_t keyFlag) {
    return PutPicture(pixels, (keyFlag & 0xff) != 0);
}

int CAviWriter::RepeatVideo() {
    if (int refused = StateRefusal(m_state.load())) return refused;
    return PutPicture(nullptr, false);
}

// One frame: the pixels given, or with none the last picture again.
int CAviWriter::PutPicture(const uint8_t* pixels, bool key) {
    const bool repeat = pixels == nullptr;
    if (int refused = StateRefusal(m_state.load())) return refused;
    std::lock_guard lock(m_writeLock);
    if (int refused = StateRefusal(m_state.load())) return refused;  // closed while we waited
    if (!m_opened) return kAviNotOpened;
    if (!m_pAviCompressedStream) return kAviNoCompressedStream;
    if (!pixels && !(repeat && m_havePicture)) return kAviNoPixels;
    m_state = kAviStateWriting;

    AviCompressedStream& c = *m_pAviCompressedStream;
    AVFrame* frame = c.frame;
    key = key || m_videoFrames == 0;
    // A repeat sends the frame as it was; one the encoder still holds is copied first.
    int rc = av_frame_make_writable(frame);
    if (rc >= 0) {
        if (!repeat) {
            const int rowBytes = 3 * frame->width;
            const uint8_t* source = pixels;
            int stride = rowBytes;
            if (c.upright) {
                source += size_t(frame->height - 1) * rowBytes;
                stride = -rowBytes;
            }
            sws_scale(c.scaler, &source, &stride, 0, frame->height, frame->data, frame->linesize);
            m_havePicture = true;
        }
        frame->pts = m_videoFrames;
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame->key_frame = key;
        rc = avcodec_send_frame(c.encoder, frame);
    }
    if (rc >= 0) rc = WritePackets(c, m_pAVIFileInterface->ctx, m_pStreamInterface->stream);
    // Each picture reaches the file before the write counts as done, so that a full disk
    // is known at the picture that met it.
    if (rc >= 0) {
        AVIOContext* pb = m_pAVIFileInterface->ctx->pb;
        avio_flush(pb);
        if (pb->error < 0) rc = pb->error;
    }
    ++m_videoFrames;
    m_bytesWritten = m_pAVIFileInterface->out.size;
    m_state = kAviStateOpen;
    if (rc < 0) {
        ++m_writeFailures;
        m_lastWriteError = rc;
        m_failed = true;
        return kAviWriteFailed;
    }
    return kAviOk;
}

int CAviWriter::WriteAudio(const uint8_t* bytes, uint32_t n) {
    return PutSound(bytes, n, false);
}

int CAviWriter::WriteSilence(uint64_t samples) {
    const AudioDescription audio = DescribeAudio(m_audioFormat);
    // Silence as the file's format stores it.
    const uint8_t quiet = audio.codec == AV_CODEC_ID_PCM_ALAW    ? 0xd5
                          : audio.codec == AV_CODEC_ID_PCM_MULAW ? 0xff
                          : audio.codec == AV_CODEC_ID_PCM_U8    ? 0x80
                                                                 : 0x00;
    uint8_t block[kAudioScratchSize];
    std::fill(std::begin(block), std::end(block), quiet);
    const uint64_t perBlock = kAudioScratchSize / m_audioBlockAlign;
    while (samples > 0) {
        const uint64_t now = std::min(samples, perBlock);
        if (int rc = PutSound(block, uint32_t(now * m_audioBlockAlign), true)) return rc;
        samples -= now;
    }
    return kAviOk;
}

// Sound units as the source holds them, or (stored) bytes already in the file's form.
int CAviWriter::PutSound(const uint8_t* bytes, uint32_t n, bool stored) {
    // Only an open file takes sound. A picture being written holds it up, never loses it.
    const int state = m_state.load();
    if ((state != kAviStateOpen && state != kAviStateWriting) || (!bytes && n > 0))
        return kAviWriteFailed;
    std::lock_guard lock(m_writeLock);
    if (m_state.load() != kAviStateOpen) return kAviWriteFailed;
    m_state = kAviStateWriting;

    AVFormatContext* file = m_pAVIFileInterface->ctx;
    AVStream* stream = m_pAudioStreamInterface->stream;
    AVPacket* packet = m_pAviCompressedStream->packet;
    uint8_t scratch[kAudioScratchSize];
    uint32_t left = n / m_audioBlockAlign * m_audioBlockAlign;
    int rc = 0;
    while (left > 0 && rc >= 0) {
        uint32_t size = left;
        const uint8_t* data = bytes;
        if (m_audioSignFlip && !stored) {
            size = std::min(size, kAudioScratchSize);
            for (uint32_t i = 0; i < size; ++i) scratch[i] = bytes[i] ^ 0x80;
            data = scratch;
        }
        const int64_t samples = size / m_audioBlockAlign;
        av_packet_unref(packet);  // the pictures' packet: start from clean fields
        packet->data = const_cast<uint8_t*>(data);
        packet->size = static_cast<int>(size);
        packet->stream_index = stream->index;
        packet->pts = packet->dts =
            av_rescale_q(int64_t(m_audioSamples), {1, m_sampleRate}, stream->time_base);
        packet->duration = av_rescale_q(samples, {1, m_sampleRate}, stream->time_base);
        packet->flags = AV_PKT_FLAG_KEY;
        rc = AvWritten(av_write_frame(file, packet), file);
        packet->data = nullptr;
        packet->size = 0;
        m_audioSamples += uint64_t(samples);
        bytes += size;
        left -= size;
    }
    m_bytesWritten = m_pAVIFileInterface->out.size;
    m_state = kAviStateOpen;
    if (rc < 0) {
        m_lastWriteError = rc;
        m_failed = true;
    }
    return rc < 0 ? kAviWriteFailed : kAviOk;
}

std::string CAviWriter::LastWriteErrorText() const {
    const int error = m_lastWriteError.load();
    return error < 0 ? AvErrorText(error) : std::string();
}

void CAviWriter::ReleaseAll(bool report) {
    AVFormatContext* file = m_pAVIFileInterface ? m_pAVIFileInterface->ctx : nullptr;
    const bool written = m_pAVIFileInterface && m_pAVIFileInterface->headerWritten;
    // Only a capture with pictures and no refused write replaces the file asked for.
    bool keep = written && m_opened && m_videoFrames > 0 && !m_failed;

    // The encoder's last pictures still go into the file.
    if (m_pAviCompressedStream) {
        AviCompressedStream& c = *m_pAviCompressedStream;
        int rc = 0;
        if (keep && m_pStreamInterface) {
            rc = avcodec_send_frame(c.encoder, nullptr);
            if (rc >= 0) rc = WritePackets(c, file, m_pStreamInterface->stream);
        }
        if (rc < 0) {
            keep = false;
            if (report) Report(kCompressedStreamReleaseMessage, rc);
        }
        m_pAviCompressedStream.reset();
    }
    m_pStreamInterface.reset();
    m_pAudioStreamInterface.reset();
    if (m_pAVIFileInterface) {
        AviFile& avi = *m_pAVIFileInterface;
        int rc = 0;
        if (keep) {
            rc = AvWritten(av_write_trailer(file), file);
            if (rc >= 0 && file->pb) {
                avio_flush(file->pb);
                if (file->pb->error < 0) rc = file->pb->error;
            }
        }
        avi.FreeOutput();
        if (keep && rc >= 0 && !avi.out.file.Commit(nullptr)) rc = AVERROR(errno ? errno : EIO);
        if (rc < 0 && report) Report(kFileReleaseMessage, rc);
        avi.out.file.Discard();  // what was not put in place goes; the old file stays
        m_pAVIFileInterface.reset();
    }
    m_opened = false;
    m_havePicture = false;
}

int CAviWriter::Close() {
    if (m_state.load() == kAviStateClosed) return kAviOk;
    // Waits up to 100 steps of 10 ms, about one second, for a running write; after that the lock
    // below waits without a limit.
    for (int i = 0; i < kCloseWaitSteps && m_state.load() == kAviStateWriting; ++i)
        std::this_thread::sleep_for(kCloseWaitStep);
    // A write that outlasted the wait still ends before the file goes.
    std::lock_guard lock(m_writeLock);
    // Set under the lock, so a write that was queued behind Close finds the new state in its
    // second check and leaves the released members alone.
    m_state = kAviStateClosing;
    ReleaseAll(true);
    m_path.clear();
    m_state = kAviStateClosed;
    return kAviOk;
}

}  // namespace quorvan

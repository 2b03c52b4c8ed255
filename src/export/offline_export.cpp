// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/offline_export.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "codec/dual_picture.h"
#include "codec/video_decoder.h"
#include "export/av_util.h"
#include "export/avio_file.h"
#include "export/export_labels.h"
#include "frame/frame_time.h"
#include "media/drive_range.h"
#include "media/record_reader.h"
#include "platform/file.h"
#include "platform/message_sink.h"
#include "present/audio_decoder.h"
#include "present/layout.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace quorvan {

namespace {

constexpr int kAacBitRate = 64000;
constexpr size_t kMaxEarlySound = size_t{1} << 20;
// MPEG-4 Part 2 codes a time base of at most 65535 ticks a second; a frame period such as
// 8333/500000 s is then timed on this finer grid, each frame at its exact time rounded to a
// tick, while the file keeps the exact period.
constexpr int kMaxEncoderTicks = 65535;
constexpr int kEncoderTicks = 60000;
// One picture never stands for more than this on the timeline, nor an output frame for more
// than kMaxFrameUs: a recording whose frameSkip has gone wild still plays about as long as
// its block times say.
constexpr int64_t kMaxPictureUs = 2'000'000;
constexpr int64_t kMaxFrameUs = 1'000'000;
// The timeline may run ahead of the block times by at most this (the first picture may come
// late in its second).
constexpr int64_t kClockSlackUs = 2'000'000;
// On a disk written from its start, this many failing blocks in a row past the range's last
// picture are its unused rest (64 MiB).
constexpr uint64_t kUnusedRunBlocks = 16384;

// Where reading starts for units from `from` on: far enough before it that the pictures
// which code only their changes find what they change.
uint64_t WarmUpStart(uint64_t from) {
    return from > kExportWarmUpBytes ? (from - kExportWarmUpBytes) / kBlockSize * kBlockSize : 0;
}

// The channel pictures the cells show: the decoder's own picture of a channel, or its half
// of a dual picture.
struct ChannelPicture {
    const uint8_t* yuv = nullptr;
    unsigned width = 0, height = 0;
    FrameTime time{};
    bool dirty = false;  // changed since it was last drawn into the frame
    SwsContext* scaler = nullptr;
};

class Exporter {
  public:
    Exporter(const ExportRequest& request, ExportObserver* observer, ExportResult* result)
        : m_request(request), m_observer(observer), m_result(result) {}
    ~Exporter();
    bool Run(std::string* reason);

  private:
    bool Fail(std::string text) {
        if (m_reason.empty()) m_reason = std::move(text);
        return false;
    }
    bool FailAv(const std::string& what, int rc) {
        return Fail(what + " (" + AvErrorText(rc) + ")");
    }
    // The grid's first channel; its cells show it and those after it.
    int GridFirst() const { return m_request.gridPage * m_request.gridCells; }
    bool Wanted(int channel) const {
        return m_request.gridCells
                   ? channel >= GridFirst() && channel < GridFirst() + m_request.gridCells
                   : channel == m_request.channel;
    }
    void Show(int channel, const uint8_t* yuv, unsigned w, unsigned h, const FrameTime& time);
    bool Open(unsigned width, unsigned height, int64_t periodUs);
    bool OpenVideo();
    bool OpenAudio();
    bool EmitFrame();
    bool AddSound(const uint8_t* unit, uint32_t n);
    bool EncodeAudioFrame(bool flush);
    bool Drain(AVCodecContext* encoder, AVStream* stream);
    bool Finish();
    // What reading covers: bytes from beginByte (the warm-up) on; units count from fromByte
    // on up to endByte. A ring is read from beginByte to the end and, when it wraps, on from
    // block 0 up to fromByte.
    struct ReadPlan {
        bool any = true;  // false: nothing of the range is recorded
        std::string why;  // why not, when it is not "no pictures in the range"
        uint64_t beginByte = 0, fromByte = 0, endByte = 0;
        bool ring = false, wraps = false;
        bool round = false;    // reading on from block 0
        bool openEnd = false;  // the range's end is not recorded on a disk written from its start
        uint64_t total = 0;    // bytes to read, for the progress
    };
    bool PlanReading(uint64_t size, ReadPlan* plan);
    // The time a picture recorded for `recorded` us takes on the timeline at `now`.
    int64_t Step(int64_t recorded, int64_t now, bool timed, int64_t second);

    const ExportRequest& m_request;
    ExportObserver* m_observer;
    ExportResult* m_result;
    std::string m_reason;

    CRecordReader m_reader;
    RecordingMessageSink m_messages;
    VideoDecoder m_decoder;
    std::vector<uint8_t> m_pictures, m_halves;
    ChannelPicture m_channels[kMaxChannels];
    CellRect m_cells[kMaxLayoutChannels];
    std::unique_ptr<ExportLabels> m_labels;

    AvioFile m_out;
    AVFormatContext* m_file = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_frame = nullptr;      // the composed output picture, 4:2:0
    AVFrame* m_converted = nullptr;  // in the encoder's format when it takes another
    SwsContext* m_converter = nullptr;
    AVFrame* m_sound = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_headerWritten = false;
    AVRational m_period{1, 1};  // of an output frame, in seconds

    AudioDescription m_rawAudio{};
    bool m_aac = false;
    CAudioDecoder m_audioDecoder;
    std::vector<uint8_t> m_pcm;      // decoded sound of one unit
    std::vector<float> m_pending;    // samples waiting for a whole AAC frame
    std::vector<uint8_t> m_flipped;  // raw units with their sign bit flipped
    int64_t m_audioPts = 0;
    std::vector<uint8_t> m_early;  // sound of the range heard before its first picture

    int64_t m_frames = 0;
    // The block clock: the block second of the last timed picture, and how far the timeline
    // may reach by it.
    int64_t m_clockSecond = 0;
    int64_t m_clockEndUs = 0;
};

Exporter::~Exporter() {
    for (ChannelPicture& c : m_channels) sws_freeContext(c.scaler);
    sws_freeContext(m_converter);
    av_frame_free(&m_frame);
    av_frame_free(&m_converted);
    av_frame_free(&m_sound);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    if (m_file) {
        AvioFile::FreeContext(&m_file->pb);
        avformat_free_context(m_file);
    }
}

void Exporter::Show(int channel, const uint8_t* yuv, unsigned w, unsigned h,
                    const FrameTime& time) {
    if (!Wanted(channel)) return;
    ChannelPicture& c = m_channels[channel];
    c.yuv = yuv;
    c.width = w;
    c.height = h;
    c.time = time;
    c.dirty = true;
}

bool Exporter::Open(unsigned width, unsigned height, int64_t periodUs) {
    m_result->width = m_request.width ? m_request.width : int(width);
    m_result->height = m_request.height ? m_request.height : int(height) * 2;
    if (m_result->width < 16 || m_result->height < 16 || m_result->width % 2 ||
        m_result->height % 2 || m_result->width > 8192 || m_result->height > 8192)
        return Fail("bad picture size " + std::to_string(m_result->width) + "x" +
                    std::to_string(m_result->height) + " (even, 16 to 8192)");
    av_reduce(&m_period.num, &m_period.den, periodUs, 1000000, INT_MAX);
    m_result->rateNum = m_period.den;
    m_result->rateDen = m_period.num;
    const int cells = m_request.gridCells ? m_request.gridCells : 1;
    LayoutCells(m_result->width, m_result->height, cells, cells, 0, m_cells, nullptr);
    for (CellRect& r : m_cells) {  // whole chroma samples
        r.left &= ~1, r.top &= ~1, r.right &= ~1, r.bottom &= ~1;
    }

    int rc = avformat_alloc_output_context2(&m_file, nullptr,
                                            ExportFormatOf(m_request.container).muxer, nullptr);
    if (rc < 0) return FailAv("no muxer", rc);
    std::string why;
    if (!m_out.file.Create(m_request.output, &why)) return Fail("cannot create (" + why + ")");
    m_file->pb = m_out.MakeContext();
    if (!m_file->pb) return Fail("out of memory");
    m_packet = av_packet_alloc();
    if (!m_packet || !OpenVideo() || (m_request.audio && !OpenAudio())) return false;
    for (const auto& [key, value] : m_request.metadata)
        av_dict_set(&m_file->metadata, key.c_str(), value.c_str(), 0);
    AVDictionary* options = nullptr;
    // MP4 keeps only the tags it knows unless told to keep them all.
    if (!m_request.metadata.empty() && m_request.container == ExportContainer::kMp4)
        av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    rc = avformat_write_header(m_file, &options);
    av_dict_free(&options);
    if (rc < 0) return FailAv("cannot write the header", AvWritten(rc, m_file));
    m_headerWritten = true;
    return true;
}

bool Exporter::OpenVideo() {
    const char* encoder = ExportEncoderName(m_request.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return Fail(std::string("encoder ") + encoder + " missing");
    const bool refusedRaw = m_request.codec == ExportVideoCodec::kRawBgr24 &&
                            !ExportFormatOf(m_request.container).takesRawPictures;
    if (refusedRaw || avformat_query_codec(m_file->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
        return Fail(std::string(encoder) + " cannot go into this container");
    m_videoStream = avformat_new_stream(m_file, nullptr);
    m_video = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    if (!m_videoStream || !m_video || !m_frame) return Fail("out of memory");

    AVCodecContext* enc = m_video;
    enc->width = m_result->width;
    enc->height = m_result->height;
    enc->time_base = m_period.den <= kMaxEncoderTicks ? m_period : AVRational{1, kEncoderTicks};
    enc->framerate = {m_period.den, m_period.num};
    enc->sample_aspect_ratio = {1, 1};
    enc->thread_count = m_request.threads;
    switch (m_request.codec) {
        case ExportVideoCodec::kRawBgr24:
            enc->pix_fmt = AV_PIX_FMT_BGR24;
            break;
        case ExportVideoCodec::kMjpeg:
            enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
            break;
        default:
            enc->pix_fmt = AV_PIX_FMT_YUV420P;
    }
    if (m_request.container == ExportContainer::kAvi) enc->max_b_frames = 0;  // no reordering
    if (m_file->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_request.codec == ExportVideoCodec::kH264) {
        av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        av_opt_set_double(enc->priv_data, "crf", m_request.quality >= 0 ? m_request.quality : 23,
                          0);
    } else if (m_request.codec == ExportVideoCodec::kMpeg4 ||
               m_request.codec == ExportVideoCodec::kMjpeg) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality =
            FF_QP2LAMBDA * std::clamp(m_request.quality >= 0 ? m_request.quality : 3, 1, 31);
    }
    int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) return FailAv("cannot open the encoder", rc);
    rc = avcodec_parameters_from_context(m_videoStream->codecpar, enc);
    if (rc < 0) return FailAv("cannot describe the video", rc);
    // The file is timed by the exact period (a muxer may refine it, never coarsen it).
    m_videoStream->time_base = m_period;
    m_videoStream->avg_frame_rate = enc->framerate;

    // The composed picture; black until a channel is drawn.
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = enc->width;
    m_frame->height = enc->height;
    if ((rc = av_frame_get_buffer(m_frame, 0)) < 0) return FailAv("out of memory", rc);
    std::memset(m_frame->data[0], 16, size_t(m_frame->linesize[0]) * enc->height);
    std::memset(m_frame->data[1], 128, size_t(m_frame->linesize[1]) * enc->height / 2);
    std::memset(m_frame->data[2], 128, size_t(m_frame->linesize[2]) * enc->height / 2);
    if (enc->pix_fmt != AV_PIX_FMT_YUV420P) {
        m_converter =
            sws_getContext(enc->width, enc->height, AV_PIX_FMT_YUV420P, enc->width, enc->height,
                           enc->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
        m_converted = av_frame_alloc();
        if (!m_converter || !m_converted) return Fail("out of memory");
        m_converted->format = enc->pix_fmt;
        m_converted->width = enc->width;
        m_converted->height = enc->height;
        if ((rc = av_frame_get_buffer(m_converted, 0)) < 0) return FailAv("out of memory", rc);
    }
    return true;
}

bool Exporter::OpenAudio() {
    m_audioStream = avformat_new_stream(m_file, nullptr);
    if (!m_audioStream) return Fail("out of memory");
    const int rate = m_request.sampleRate;
    m_audioStream->time_base = {1, rate};
    m_aac = ExportFormatOf(m_request.container).sound == ExportSound::kAac;
    if (!m_aac) {  // the units as they are
        m_rawAudio = DescribeAudio(m_request.audioFormat);
        AVCodecParameters* par = m_audioStream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = m_rawAudio.codec;
        par->sample_rate = rate;
        av_channel_layout_default(&par->ch_layout, 1);
        par->bits_per_coded_sample = m_rawAudio.bits;
        par->block_align = m_rawAudio.blockAlign;
        par->bit_rate = int64_t(m_rawAudio.blockAlign) * rate * 8;
        return true;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    m_audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    m_sound = av_frame_alloc();
    if (!m_audio || !m_sound) return Fail("no AAC encoder");
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = rate;
    m_audio->bit_rate = kAacBitRate;
    m_audio->time_base = {1, rate};
    av_channel_layout_default(&m_audio->ch_layout, 1);
    if (m_file->oformat->flags & AVFMT_GLOBALHEADER) m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(m_audio, codec, nullptr);
    if (rc < 0) return FailAv("cannot open the AAC encoder", rc);
    rc = avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    if (rc < 0) return FailAv("cannot describe the sound", rc);
    m_sound->format = AV_SAMPLE_FMT_FLTP;
    m_sound->nb_samples = m_audio->frame_size;
    m_sound->sample_rate = rate;
    av_channel_layout_default(&m_sound->ch_layout, 1);
    if ((rc = av_frame_get_buffer(m_sound, 0)) < 0) return FailAv("out of memory", rc);
    m_audioDecoder.Setup(m_request.audioFormat, uint32_t(rate));
    return true;
}

bool Exporter::Drain(AVCodecContext* encoder, AVStream* stream) {
    for (;;) {
        int rc = avcodec_receive_packet(encoder, m_packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return FailAv("encoding failed", rc);
        av_packet_rescale_ts(m_packet, encoder->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        rc = AvWritten(av_interleaved_write_frame(m_file, m_packet), m_file);
        if (rc < 0) return FailAv("cannot write", rc);
    }
}

bool Exporter::EmitFrame() {
    int rc = 0;
    for (int i = 0; i < (m_request.gridCells ? m_request.gridCells : 1); ++i) {
        const int channel = m_request.gridCells ? GridFirst() + i : m_request.channel;
        if (channel >= kMaxChannels) break;  // the last page's empty cells stay black
        ChannelPicture& c = m_channels[channel];
        if (!c.dirty) continue;
        c.dirty = false;
        const CellRect& cell = m_cells[i];
        if ((rc = av_frame_make_writable(m_frame)) < 0) return FailAv("out of memory", rc);
        c.scaler = sws_getCachedContext(c.scaler, int(c.width), int(c.height), AV_PIX_FMT_YUV420P,
                                        cell.Width(), cell.Height(), AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!c.scaler) return Fail("cannot scale a picture");
        const uint8_t* src[3] = {c.yuv, c.yuv + c.width * c.height,
                                 c.yuv + c.width * c.height + (c.width / 2) * (c.height / 2)};
        const int srcPitch[3] = {int(c.width), int(c.width / 2), int(c.width / 2)};
        uint8_t* dst[3];
        for (int p = 0; p < 3; ++p) {
            const int shift = p ? 1 : 0;
            dst[p] = m_frame->data[p] + (cell.top >> shift) * m_frame->linesize[p] +
                     (cell.left >> shift);
        }
        sws_scale(c.scaler, src, srcPitch, 0, int(c.height), dst, m_frame->linesize);
        if (m_labels) {
            YuvPlanes planes{{m_frame->data[0], m_frame->data[1], m_frame->data[2]},
                             {m_frame->linesize[0], m_frame->linesize[1], m_frame->linesize[2]},
                             m_frame->width,
                             m_frame->height};
            m_labels->Draw(planes, cell.left + 4, cell.top + 2, channel, c.time);
        }
    }
    AVFrame* frame = m_frame;
    if (m_converter) {
        if ((rc = av_frame_make_writable(m_converted)) < 0) return FailAv("out of memory", rc);
        sws_scale(m_converter, m_frame->data, m_frame->linesize, 0, m_frame->height,
                  m_converted->data, m_converted->linesize);
        frame = m_converted;
    }
    frame->pts = av_rescale_q(m_frames++, m_period, m_video->time_base);
    if ((rc = avcodec_send_frame(m_video, frame)) < 0) return FailAv("encoding failed", rc);
    return Drain(m_video, m_videoStream);
}

bool Exporter::EncodeAudioFrame(bool flush) {
    const int size = m_audio->frame_size;
    if (!flush && int(m_pending.size()) < size) return true;
    const int n = std::min(size, int(m_pending.size()));
    if (n > 0) {
        int rc = av_frame_make_writable(m_sound);
        if (rc < 0) return FailAv("out of memory", rc);
        auto* samples = reinterpret_cast<float*>(m_sound->data[0]);
        std::copy(m_pending.begin(), m_pending.begin() + n, samples);
        std::fill(samples + n, samples + size, 0.0f);
        m_pending.erase(m_pending.begin(), m_pending.begin() + n);
        m_sound->pts = m_audioPts;
        m_audioPts += size;
        if ((rc = avcodec_send_frame(m_audio, m_sound)) < 0) return FailAv("encoding failed", rc);
    }
    if (flush && m_pending.empty()) avcodec_send_frame(m_audio, nullptr);
    return Drain(m_audio, m_audioStream);
}

bool Exporter::AddSound(const uint8_t* unit, uint32_t n) {
    if (!m_audioStream) return true;
    if (m_aac) {
        m_pcm.resize(std::max<size_t>(m_pcm.size(), m_audioDecoder.DecodedSize(n)));
        uint32_t length = 0;
        m_audioDecoder.Decode(unit, n, m_pcm.data(), uint32_t(m_pcm.size()), length);
        if (m_audioDecoder.DeviceFormat().bitsPerSample == 16) {
            for (uint32_t i = 0; i + 1 < length; i += 2)
                m_pending.push_back(int16_t(m_pcm[i] | m_pcm[i + 1] << 8) / 32768.0f);
        } else {
            for (uint32_t i = 0; i < length; ++i) m_pending.push_back((m_pcm[i] - 128) / 128.0f);
        }
        m_result->audioSamples += length / (m_audioDecoder.DeviceFormat().bitsPerSample / 8);
        while (int(m_pending.size()) >= m_audio->frame_size)
            if (!EncodeAudioFrame(false)) return false;
        return true;
    }
    const uint32_t bytes = n / uint32_t(m_rawAudio.blockAlign) * uint32_t(m_rawAudio.blockAlign);
    if (bytes == 0) return true;
    const uint8_t* data = unit;
    if (m_rawAudio.signFlip) {
        m_flipped.assign(unit, unit + bytes);
        for (uint8_t& b : m_flipped) b ^= 0x80;
        data = m_flipped.data();
    }
    const int64_t samples = bytes / m_rawAudio.blockAlign;
    av_packet_unref(m_packet);
    int rc = av_new_packet(m_packet, int(bytes));
    if (rc < 0) return FailAv("out of memory", rc);
    std::memcpy(m_packet->data, data, bytes);
    m_packet->stream_index = m_audioStream->index;
    m_packet->pts = m_packet->dts =
        av_rescale_q(m_audioPts, {1, m_request.sampleRate}, m_audioStream->time_base);
    m_packet->duration = av_rescale_q(samples, {1, m_request.sampleRate}, m_audioStream->time_base);
    m_packet->flags = AV_PKT_FLAG_KEY;
    m_audioPts += samples;
    m_result->audioSamples += uint64_t(samples);
    rc = AvWritten(av_interleaved_write_frame(m_file, m_packet), m_file);
    if (rc < 0) return FailAv("cannot write", rc);
    return true;
}

bool Exporter::Finish() {
    int rc = avcodec_send_frame(m_video, nullptr);
    if (rc < 0 || !Drain(m_video, m_videoStream))
        return rc < 0 ? FailAv("encoding failed", rc) : false;
    if (m_audio) {
        while (!m_pending.empty())
            if (!EncodeAudioFrame(true)) return false;
        avcodec_send_frame(m_audio, nullptr);
        if (!Drain(m_audio, m_audioStream)) return false;
    }
    rc = AvWritten(av_write_trailer(m_file), m_file);
    if (rc < 0) return FailAv("cannot finish the file", rc);
    avio_flush(m_file->pb);
    if (m_file->pb->error < 0) return FailAv("cannot write", m_file->pb->error);
    std::string why;
    if (!m_out.file.Commit(&why)) return Fail("cannot write (" + why + ")");
    return true;
}

bool Exporter::Run(std::string* reason) {
    const auto start = std::chrono::steady_clock::now();
    auto done = [&](bool ok) {
        m_result->frames = uint64_t(m_frames);
        m_result->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            m_out.file.Discard();
            if (!m_out.reason.empty() && m_reason.find(m_out.reason) == std::string::npos)
                m_reason += " (" + m_out.reason + ")";
            *reason = m_reason;
        }
        return ok;
    };
    const int cells = m_request.gridCells;
    if (cells != 0 && cells != 1 && cells != 4 && cells != 9 && cells != 16)
        return done(Fail("grid of " + std::to_string(cells) + " cells (1, 4, 9 or 16)"));
    if (m_request.channel < 0 || m_request.channel >= kMaxChannels)
        return done(Fail("bad channel " + std::to_string(m_request.channel)));
    if (m_request.gridPage < 0 || GridFirst() >= kMaxChannels)
        return done(Fail("bad grid page " + std::to_string(m_request.gridPage)));
    if (m_request.toByte && m_request.toByte <= m_request.fromByte)
        return done(Fail("empty byte range"));
    if (m_request.labels) {
        if (!TextAvailable()) return done(Fail("labels need the text drawing of QtGui"));
        m_labels = std::make_unique<ExportLabels>();
    }

    m_reader.SetMessageSink(&m_messages);
    m_reader.SetFormat(m_request.videoFormat);
    if (!m_reader.Open(m_request.input, m_request.isDrive)) {
        std::string text = m_messages.messages.empty() ? "Open Error" : m_messages.messages[0].text;
        if (!m_messages.messages.empty() && !m_messages.messages[0].detail.empty())
            text += " (" + m_messages.messages[0].detail + ")";
        return done(Fail(text));
    }
    m_decoder.Reset(m_request.videoFormat);
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // One picture per channel, kept for the pictures that code only their changes.
    m_pictures.assign(size_t(kMaxChannels) * kPictureBufferSize, 0);
    m_halves.assign(size_t(kMaxChannels) * kPictureBufferSize / 2, 0);

    // The bytes read: a byte range from its warm-up on; on a drive, a time range from where
    // the jump to its start time lands, in ring order; else the whole recording.
    const uint64_t size = m_reader.Size();
    ReadPlan plan;
    if (!PlanReading(size, &plan)) return done(false);
    if (plan.beginByte) m_reader.SetPosition(plan.beginByte);
    const uint64_t fromByte = plan.fromByte, endByte = plan.endByte;
    // Distance read, in ring order from beginByte.
    auto readSoFar = [&](uint64_t position) {
        return plan.round ? size - plan.beginByte + position : position - plan.beginByte;
    };

    bool started = false;
    int64_t now = 0, periodUs = 0;  // the timeline, in microseconds
    uint64_t failingRun = 0;        // blocks failing their check in a row
    while (plan.any) {
        const uint64_t before = m_reader.Position();
        const uint32_t length = m_reader.ReadNext(unit.get());
        if (!length) {
            if (m_reader.Position() <= before) {  // the end
                // A full disk goes on at its start; the ring ends where the range began.
                if (plan.ring && plan.wraps && !plan.round) {
                    plan.round = true;
                    m_reader.SetPosition(0);
                    continue;
                }
                break;
            }
            if (plan.ring ? plan.round && m_reader.Position() >= fromByte
                          : m_reader.Position() >= endByte)
                break;  // a bad block ended the range
            // The unused rest of a disk written from its start, past the range's last block.
            if (plan.openEnd && ++failingRun >= kUnusedRunBlocks && started) break;
            continue;  // a bad block, skipped
        }
        failingRun = 0;
        // The unit's last byte comes just before the start code that ended it.
        const uint64_t unitEnd = m_reader.Position() - 1;
        if (plan.ring ? plan.round && unitEnd >= fromByte : unitEnd >= endByte) break;
        const bool inBytes = plan.round || unitEnd >= fromByte;
        if (m_observer) {
            m_observer->Progress(std::min(readSoFar(m_reader.Position()), plan.total), plan.total,
                                 m_result->pictures);
            if (m_observer->Stop()) return done(Fail("interrupted"));
        }
        FrameTime time{};
        const bool timed = m_reader.CurrentTime(&time) != 0;
        const int64_t second = timed ? FrameSeconds(time) : -1;
        if (inBytes && m_request.toSeconds >= 0 && timed && second >= m_request.toSeconds) break;
        // Round the ring past the newest block, the older recording comes back.
        if (plan.ring && inBytes && m_request.fromSeconds >= 0 && timed &&
            second < m_request.fromSeconds)
            break;
        const bool inRange =
            inBytes && (m_request.fromSeconds < 0 || (timed && second >= m_request.fromSeconds));

        if (m_reader.Audio()) {
            const bool heard = m_request.videoFormat != ZK_ZKC || m_reader.Channel() == 0;
            if (!inRange || !heard) continue;
            if (started) {
                if (!AddSound(unit.get(), length)) return done(false);
            } else if (m_early.size() < kMaxEarlySound) {  // the file opens with a picture
                m_early.insert(m_early.end(), unit.get(), unit.get() + length);
            }
            continue;
        }
        if (m_decoder.ParseHeader(unit.get(), length) == 0) continue;
        // Output frames due before this picture show what came before it; its decoding
        // changes its channel's picture in place.
        if (started) {
            while (m_frames * periodUs < now)
                if (!EmitFrame()) return done(false);
        }
        const int channel = m_decoder.Channel() & 15;
        const unsigned w = m_decoder.Width(), h = m_decoder.Height();
        const int64_t recorded =
            int64_t(m_reader.FrameSkip() + 1) * FrameIntervalFor(h, m_request.videoFormat);
        // A picture no cell shows only takes its time on the timeline.
        const bool shown = m_decoder.dualPicture ? Wanted(m_decoder.firstChannel & 15) ||
                                                       Wanted(m_decoder.secondChannel & 15)
                                                 : Wanted(channel);
        uint8_t* picture = m_pictures.data() + size_t(channel) * kPictureBufferSize;
        if (!shown) {
            if (started && inRange) {
                ++m_result->pictures;
                now += Step(recorded, now, timed, second);
            }
            continue;
        }
        if (!m_decoder.Decode(unit.get(), length, picture)) continue;

        // Each channel keeps its own half: a cell shows it until that channel's next picture.
        const PictureChannels channels = ParsedPictureChannels(m_decoder);
        uint8_t* left = m_halves.data() + size_t(channels.firstChannel) * kPictureBufferSize / 2;
        uint8_t* right = m_halves.data() + size_t(channels.secondChannel) * kPictureBufferSize / 2;
        const ChannelPictures parts = SplitChannelPictures(channels, picture, w, h, left, right);
        if (parts.unsplit) continue;
        bool wanted = false;
        for (const auto& part : parts) {
            Show(part.channel, part.yuv, part.width, part.height, time);
            wanted = wanted || Wanted(part.channel);
        }
        if (!inRange) continue;
        if (!started && wanted) {
            // One output frame per round of the recorded channels, as a capture makes.
            const int channels = std::max(1, __builtin_popcount(m_reader.ChannelMask()));
            m_clockSecond = second;
            m_clockEndUs = kClockSlackUs;
            periodUs = std::min(std::min(recorded, kMaxPictureUs) * channels, kMaxFrameUs);
            const unsigned pw = m_decoder.dualPicture ? w / 2 : w;
            if (!Open(pw, h, periodUs)) return done(false);
            started = true;
            if (!m_early.empty() && !AddSound(m_early.data(), uint32_t(m_early.size())))
                return done(false);
        }
        if (!started) continue;
        ++m_result->pictures;
        now += Step(recorded, now, timed, second);
    }
    if (!started) {
        if (!plan.why.empty()) return done(Fail(plan.why));
        return done(Fail(m_request.gridCells
                             ? "no pictures in the range"
                             : "no pictures of channel " + std::to_string(m_request.channel) +
                                   " in the range"));
    }
    while (m_frames * periodUs < now)
        if (!EmitFrame()) return done(false);
    return done(Finish());
}

int64_t Exporter::Step(int64_t recorded, int64_t now, bool timed, int64_t second) {
    const int64_t step = std::min(recorded, kMaxPictureUs);
    if (!timed) return step;
    if (second != m_clockSecond) {
        // A later second lets the timeline on by the seconds between; a gap in the recording
        // is not waited out, and a clock that went back counts as one second on.
        const int64_t on =
            second > m_clockSecond ? (second - m_clockSecond) * 1'000'000 : 1'000'000;
        m_clockEndUs = std::min(m_clockEndUs + on, now + kClockSlackUs);
        m_clockSecond = second;
    }
    return std::clamp<int64_t>(m_clockEndUs - now, 0, step);
}

bool Exporter::PlanReading(uint64_t size, ReadPlan* plan) {
    plan->endByte = m_request.toByte ? std::min(m_request.toByte, size) : size;
    plan->fromByte = std::min(m_request.fromByte, plan->endByte);
    const bool timeRange = m_request.fromSeconds >= 0 || m_request.toSeconds >= 0;
    const bool byteRange = m_request.fromByte || m_request.toByte;
    if (m_request.isDrive && timeRange && !byteRange) {
        std::string why;
        auto file = OpenRecordingFile(m_request.input, true, &why);
        if (!file) return Fail("Open Error (" + why + ")");
        file->SetRandomAccess();
        const DriveRange range = FindDriveRange(*file, m_request.videoFormat, m_request.fromSeconds,
                                                m_request.toSeconds);
        if (!range.any) {
            plan->any = false;
            plan->why = range.why;
            return true;
        }
        plan->ring = true;
        plan->wraps = range.wraps;
        plan->fromByte = range.fromByte;
        plan->endByte = size;
        const bool endKnown = range.endKnown;
        const uint64_t endAt = range.endByte;
        plan->openEnd = !endKnown && !plan->wraps;
        plan->beginByte = WarmUpStart(plan->fromByte);
        if (!endKnown)
            plan->total = plan->wraps ? size : size - plan->beginByte;
        else if (endAt >= plan->fromByte)
            plan->total = endAt - plan->beginByte;
        else
            plan->total = size - plan->beginByte + endAt;
        plan->total = std::max<uint64_t>(plan->total, 1);
        return true;
    }
    plan->beginByte = WarmUpStart(plan->fromByte);
    plan->total = plan->endByte - plan->beginByte;
    return true;
}

}  // namespace

bool ExportRecording(const ExportRequest& request, ExportObserver* observer, ExportResult* result,
                     std::string* reason) {
    ExportResult ignored;
    if (!result) result = &ignored;
    // The encoders' statistics are not the caller's business; errors still show.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    *result = {};
    Exporter exporter(request, observer, result);
    std::string why;
    const bool ok = exporter.Run(&why);
    if (!ok && reason) *reason = why;
    return ok;
}

}  // namespace quorvan

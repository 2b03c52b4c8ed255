// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/offline_export.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/channel_workers.h"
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
    bool dirty = false;   // changed since it was last drawn into the frame
    bool scaled = false;  // already scaled into the channel's cell image
    SwsContext* scaler = nullptr;
};

// A channel's picture scaled into its cell, laid out as the composed frame's planes are
// (the same line lengths, the same alignment), so that scaling gives the bytes it gives
// straight into the frame.
struct CellImage {
    uint8_t* base = nullptr;  // av_malloc'd
    uint8_t* plane[3] = {};
    int linesize[3] = {};
    bool valid = false;
};

// A unit on its way through the decoding threads: what reading it told, and what decoding
// and scaling its picture gave.
struct UnitJob {
    std::unique_ptr<uint8_t[]> unit;
    uint32_t length = 0;
    // What the reader said of it.
    bool audio = false;
    FrameTime time{};
    bool timed = false;
    int64_t second = -1;
    bool inRange = false;
    uint16_t channelMask = 0;
    int frameSkip = 0;
    // What its header said.
    unsigned width = 0, height = 0;
    bool dual = false;
    bool shown = false;  // some cell shows one of its channels
    // Scaled on the thread that decoded it, once the cells are laid out.
    bool scale = false;
    // What decoding gave.
    bool decoded = false;
    ChannelPictures parts;
    CellImage cells[2];
};

// The encoder's side of the export (encoding, muxing), on a thread of its own: what the
// composing side posts runs there in the order posted. On one thread, at once.
class EncodeQueue {
  public:
    using Task = std::function<bool()>;
    ~EncodeQueue() { Close(); }
    void Start() {
        m_thread = std::thread([this] { Loop(); });
    }
    // False once a task has failed: the export ends.
    bool Post(Task task) {
        if (!m_thread.joinable()) return m_ok = m_ok && task();
        std::unique_lock<std::mutex> hold(m_lock);
        m_room.wait(hold, [&] { return m_tasks.size() < kDepth || !m_ok; });
        if (!m_ok) return false;
        m_tasks.push_back(std::move(task));
        m_ready.notify_one();
        return true;
    }
    // Drops what waits: the export ends without its file.
    void Abort() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ok = false;
        m_tasks.clear();
        m_room.notify_all();
    }
    // Waits for every task posted; false when one failed.
    bool Close() {
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_closed = true;
            }
            m_ready.notify_one();
            m_thread.join();
        }
        return m_ok;
    }

  private:
    // Frames waiting for the encoder: enough to ride out its uneven pace, few enough to keep
    // memory small.
    static constexpr size_t kDepth = 16;
    void Loop() {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_ready.wait(hold, [&] { return !m_tasks.empty() || m_closed; });
            if (m_tasks.empty()) return;
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_room.notify_one();
            if (!m_ok) continue;  // after a failure the rest is dropped
            hold.unlock();
            const bool ok = task();
            hold.lock();
            if (!ok) {
                m_ok = false;
                m_room.notify_all();
            }
        }
    }
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_ready, m_room;
    std::deque<Task> m_tasks;
    bool m_closed = false;
    bool m_ok = true;
};

class Exporter {
  public:
    Exporter(const ExportRequest& request, ExportObserver* observer, ExportResult* result)
        : m_request(request), m_observer(observer), m_result(result) {}
    ~Exporter();
    bool Run(std::string* reason);

  private:
    // From the composing and the encoding thread alike.
    bool Fail(std::string text) {
        std::lock_guard<std::mutex> hold(m_reasonLock);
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
    // A picture scaled on a decoding thread into its cell of the frame.
    bool ShowScaled(int channel, const CellImage& cell, const FrameTime& time);
    // The cell of a channel shown, 0 to cells - 1.
    int CellOf(int channel) const { return m_request.gridCells ? channel - GridFirst() : 0; }
    // Scales a channel's picture into its cell: into the frame, or into a cell image.
    bool ScaleChannel(SwsContext** scaler, const uint8_t* yuv, unsigned w, unsigned h, int cell,
                      uint8_t* const dst[3], const int dstPitch[3]);
    // Lays a cell image out for `cell` (allocating it on first use).
    bool LayOut(CellImage* image, int cell);
    void CopyCell(const CellImage& from, int cell, uint8_t* const dst[3],
                  const int dstPitch[3]) const;
    // The decoding threads' job: decodes, splits and, once the cells are laid out, scales.
    void Decode(int worker, size_t slot);
    bool StartScaling();
    // What a unit read means for the export, in the order read.
    enum class Next { Go, Stop, Fail };
    Next Take(const UnitJob& job);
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
    std::mutex m_reasonLock;
    std::string m_reason;

    // Decoding: each channel's pictures in turn, the channels side by side.
    ChannelWorkers m_workers;
    std::vector<UnitJob> m_jobs;
    std::vector<std::unique_ptr<VideoDecoder>> m_decoders;
    std::vector<std::vector<uint8_t>> m_workerHalves;
    std::vector<SwsContext*> m_workerScalers;      // per worker and channel
    bool m_scaling = false;                        // the cells are laid out: the threads scale
    int m_cellOffset[kMaxLayoutChannels][3] = {};  // of each cell in the frame, modulo 64
    size_t m_cellBytes = 0;
    int m_cellLinesize[3] = {};              // the frame's, for the threads
    CellImage m_channelCells[kMaxChannels];  // the latest scaled picture of each channel
    EncodeQueue m_encoder;
    // The timeline, as the units taken in order move it.
    bool m_started = false;
    int64_t m_now = 0, m_periodUs = 0;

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
    m_encoder.Close();
    m_workers.Stop();
    for (SwsContext* scaler : m_workerScalers) sws_freeContext(scaler);
    for (UnitJob& job : m_jobs)
        for (CellImage& cell : job.cells) av_freep(&cell.base);
    for (CellImage& cell : m_channelCells) av_freep(&cell.base);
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

bool Exporter::ScaleChannel(SwsContext** scaler, const uint8_t* yuv, unsigned w, unsigned h,
                            int cell, uint8_t* const dst[3], const int dstPitch[3]) {
    const CellRect& r = m_cells[cell];
    *scaler =
        sws_getCachedContext(*scaler, int(w), int(h), AV_PIX_FMT_YUV420P, r.Width(), r.Height(),
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*scaler) return false;
    const uint8_t* src[3] = {yuv, yuv + w * h, yuv + w * h + (w / 2) * (h / 2)};
    const int srcPitch[3] = {int(w), int(w / 2), int(w / 2)};
    sws_scale(*scaler, src, srcPitch, 0, int(h), dst, dstPitch);
    return true;
}

// The frame's planes at a cell's top left corner.
static void CellPlanes(AVFrame* frame, const CellRect& cell, uint8_t* dst[3]) {
    for (int p = 0; p < 3; ++p) {
        const int shift = p ? 1 : 0;
        dst[p] = frame->data[p] + (cell.top >> shift) * frame->linesize[p] + (cell.left >> shift);
    }
}

bool Exporter::LayOut(CellImage* image, int cell) {
    if (!image->base) {
        image->base = static_cast<uint8_t*>(av_malloc(m_cellBytes));
        if (!image->base) return false;
    }
    uint8_t* p = image->base;
    for (int k = 0; k < 3; ++k) {
        // Aligned as the cell is in the frame.
        p += (m_cellOffset[cell][k] - int(reinterpret_cast<uintptr_t>(p) % 64) + 64) % 64;
        image->plane[k] = p;
        image->linesize[k] = m_cellLinesize[k];
        const int rows = (m_cells[cell].Height() + (k ? 1 : 0)) >> (k ? 1 : 0);
        p += size_t(image->linesize[k]) * size_t(rows);
    }
    return true;
}

void Exporter::CopyCell(const CellImage& from, int cell, uint8_t* const dst[3],
                        const int dstPitch[3]) const {
    const CellRect& r = m_cells[cell];
    for (int p = 0; p < 3; ++p) {
        const int shift = p ? 1 : 0;
        const int rows = (r.Height() + shift) >> shift, bytes = (r.Width() + shift) >> shift;
        for (int y = 0; y < rows; ++y)
            std::memcpy(dst[p] + y * dstPitch[p], from.plane[p] + y * from.linesize[p],
                        size_t(bytes));
    }
}

bool Exporter::ShowScaled(int channel, const CellImage& image, const FrameTime& time) {
    if (!Wanted(channel)) return true;
    if (!image.valid) return Fail("cannot scale a picture");
    CellImage& kept = m_channelCells[channel];
    const int cell = CellOf(channel);
    if (!LayOut(&kept, cell)) return Fail("out of memory");
    CopyCell(image, cell, kept.plane, kept.linesize);
    ChannelPicture& c = m_channels[channel];
    c.yuv = nullptr;
    c.scaled = true;
    c.time = time;
    c.dirty = true;
    return true;
}

bool Exporter::EmitFrame() {
    int rc = 0;
    for (int i = 0; i < (m_request.gridCells ? m_request.gridCells : 1); ++i) {
        const int channel = m_request.gridCells ? GridFirst() + i : m_request.channel;
        if (channel >= kMaxChannels) break;  // the last page's empty cells stay black
        ChannelPicture& c = m_channels[channel];
        if (!c.dirty) continue;
        c.dirty = false;
        if ((rc = av_frame_make_writable(m_frame)) < 0) return FailAv("out of memory", rc);
        uint8_t* dst[3];
        CellPlanes(m_frame, m_cells[i], dst);
        if (c.scaled) {
            CopyCell(m_channelCells[channel], i, dst, m_frame->linesize);
        } else if (!ScaleChannel(&c.scaler, c.yuv, c.width, c.height, i, dst, m_frame->linesize)) {
            return Fail("cannot scale a picture");
        }
        if (m_labels) {
            const CellRect& cell = m_cells[i];
            YuvPlanes planes{{m_frame->data[0], m_frame->data[1], m_frame->data[2]},
                             {m_frame->linesize[0], m_frame->linesize[1], m_frame->linesize[2]},
                             m_frame->width,
                             m_frame->height};
            m_labels->Draw(planes, cell.left + 4, cell.top + 2, channel, c.time);
        }
    }
    // The encoder gets a frame of its own: the composed one goes on changing meanwhile, and
    // a buffer handed between threads by its reference count alone would be freed by one
    // while another still reads it.
    AVFrame* sent = av_frame_alloc();
    if (!sent) return Fail("out of memory");
    sent->format = m_converter ? m_converted->format : m_frame->format;
    sent->width = m_frame->width;
    sent->height = m_frame->height;
    if ((rc = av_frame_get_buffer(sent, 0)) < 0) {
        av_frame_free(&sent);
        return FailAv("out of memory", rc);
    }
    if (m_converter) {
        sws_scale(m_converter, m_frame->data, m_frame->linesize, 0, m_frame->height, sent->data,
                  sent->linesize);
    } else if ((rc = av_frame_copy(sent, m_frame)) < 0) {
        av_frame_free(&sent);
        return FailAv("out of memory", rc);
    }
    sent->pts = av_rescale_q(m_frames++, m_period, m_video->time_base);
    // Owned by the task alone: freed on the encoder's thread once sent, as the encoder's own
    // threads expect, and by a stop or a failure that drops the task unrun.
    std::shared_ptr<AVFrame> owned(sent, [](AVFrame* frame) { av_frame_free(&frame); });
    return m_encoder.Post([this, owned = std::move(owned)]() mutable {
        const int rc = avcodec_send_frame(m_video, owned.get());
        owned.reset();
        if (rc < 0) return FailAv("encoding failed", rc);
        return Drain(m_video, m_videoStream);
    });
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
    // One picture per channel, kept for the pictures that code only their changes.
    m_pictures.assign(size_t(kMaxChannels) * kPictureBufferSize, 0);
    m_halves.assign(size_t(kMaxChannels) * kPictureBufferSize / 2, 0);
    // Decoding on threads of its own, and encoding on another, unless on one thread.
    const int threads = ChannelWorkers::ThreadsFor(m_request.threads);
    const size_t inFlight = threads > 1 ? size_t(threads) * 8 + 4 : 1;
    m_jobs.resize(inFlight);
    for (UnitJob& job : m_jobs) job.unit.reset(new uint8_t[kMaxVideoUnit]);
    const int workers = ChannelWorkers::WorkersFor(m_request.threads);
    for (int i = 0; i < workers; ++i) {
        m_decoders.push_back(std::make_unique<VideoDecoder>());
        m_decoders.back()->Reset(m_request.videoFormat);
        m_workerHalves.emplace_back(kPictureBufferSize, 0);
    }
    m_workerScalers.assign(size_t(workers) * kMaxChannels, nullptr);
    m_workers.Start(threads, inFlight, [this](int worker, size_t slot) { Decode(worker, slot); });
    if (threads > 1) m_encoder.Start();
    auto fail = [&] {
        m_encoder.Abort();
        return done(false);
    };
    // Takes the oldest unit read, or every one.
    auto takeOldest = [&] {
        const Next next = Take(m_jobs[m_workers.Oldest()]);
        m_workers.Release();
        return next;
    };
    auto takeAll = [&] {
        Next next = Next::Go;
        while (next == Next::Go && m_workers.InFlight()) next = takeOldest();
        return next;
    };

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

    uint64_t failingRun = 0;  // blocks failing their check in a row
    Next next = Next::Go;
    while (plan.any && next == Next::Go) {
        if (m_workers.Full() && (next = takeOldest()) != Next::Go) break;
        UnitJob& job = m_jobs[m_workers.Next()];
        const uint64_t before = m_reader.Position();
        const uint32_t length = m_reader.ReadNext(job.unit.get());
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
            // The unused rest of a disk written from its start, past the range's last block:
            // whether a picture has started the file is known once the units read are taken.
            if (plan.openEnd && ++failingRun >= kUnusedRunBlocks) {
                if ((next = takeAll()) != Next::Go) break;
                if (m_started) break;
            }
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
            if (m_observer->Stop()) return Fail("interrupted"), fail();
        }
        job.length = length;
        job.timed = m_reader.CurrentTime(&job.time) != 0;
        job.second = job.timed ? FrameSeconds(job.time) : -1;
        if (inBytes && m_request.toSeconds >= 0 && job.timed && job.second >= m_request.toSeconds)
            break;
        // Round the ring past the newest block, the older recording comes back.
        if (plan.ring && inBytes && m_request.fromSeconds >= 0 && job.timed &&
            job.second < m_request.fromSeconds)
            break;
        job.inRange = inBytes && (m_request.fromSeconds < 0 ||
                                  (job.timed && job.second >= m_request.fromSeconds));
        job.audio = m_reader.Audio();
        job.frameSkip = m_reader.FrameSkip();
        job.channelMask = m_reader.ChannelMask();
        if (job.audio) {
            const bool heard = m_request.videoFormat != ZK_ZKC || m_reader.Channel() == 0;
            if (!job.inRange || !heard) continue;
            m_workers.Submit(-1);
            continue;
        }
        if (m_decoder.ParseHeader(job.unit.get(), length) == 0) continue;
        job.width = m_decoder.Width();
        job.height = m_decoder.Height();
        job.dual = m_decoder.dualPicture != 0;
        const int channel = m_decoder.Channel() & 15;
        // A picture no cell shows only takes its time on the timeline.
        job.shown = m_decoder.dualPicture ? Wanted(m_decoder.firstChannel & 15) ||
                                                Wanted(m_decoder.secondChannel & 15)
                                          : Wanted(channel);
        job.scale = m_scaling;
        m_workers.Submit(job.shown ? channel : -1);
        // Until the cells are laid out, each picture is taken at once: the cells then show
        // what the channels' own buffers hold.
        if (!m_scaling && (next = takeAll()) != Next::Go) break;
    }
    if (next == Next::Go) next = takeAll();
    if (next == Next::Fail) return fail();
    if (!m_started) {
        if (!plan.why.empty()) return done(Fail(plan.why));
        return done(Fail(m_request.gridCells
                             ? "no pictures in the range"
                             : "no pictures of channel " + std::to_string(m_request.channel) +
                                   " in the range"));
    }
    while (m_frames * m_periodUs < m_now)
        if (!EmitFrame()) return fail();
    if (!m_encoder.Close()) return done(false);
    return done(Finish());
}

Exporter::Next Exporter::Take(const UnitJob& job) {
    if (job.audio) {
        if (m_started) {
            auto sound =
                std::make_shared<std::vector<uint8_t>>(job.unit.get(), job.unit.get() + job.length);
            return m_encoder.Post(
                       [this, sound] { return AddSound(sound->data(), uint32_t(sound->size())); })
                       ? Next::Go
                       : Next::Fail;
        }
        if (m_early.size() < kMaxEarlySound)  // the file opens with a picture
            m_early.insert(m_early.end(), job.unit.get(), job.unit.get() + job.length);
        return Next::Go;
    }
    // Output frames due before this picture show what came before it.
    if (m_started) {
        while (m_frames * m_periodUs < m_now)
            if (!EmitFrame()) return Next::Fail;
    }
    const int64_t recorded =
        int64_t(job.frameSkip + 1) * FrameIntervalFor(job.height, m_request.videoFormat);
    if (!job.shown) {
        if (m_started && job.inRange) {
            ++m_result->pictures;
            m_now += Step(recorded, m_now, job.timed, job.second);
        }
        return Next::Go;
    }
    if (!job.decoded || job.parts.unsplit) return Next::Go;
    // Each channel keeps its own picture: a cell shows it until that channel's next one.
    bool wanted = false;
    for (int i = 0; i < job.parts.count; ++i) {
        const auto& part = job.parts.pictures[i];
        if (job.scale) {
            if (!ShowScaled(part.channel, job.cells[i], job.time)) return Next::Fail;
        } else {
            Show(part.channel, part.yuv, part.width, part.height, job.time);
        }
        wanted = wanted || Wanted(part.channel);
    }
    if (!job.inRange) return Next::Go;
    if (!m_started && wanted) {
        // One output frame per round of the recorded channels, as a capture makes.
        const int channels = std::max(1, __builtin_popcount(job.channelMask));
        m_clockSecond = job.second;
        m_clockEndUs = kClockSlackUs;
        m_periodUs = std::min(std::min(recorded, kMaxPictureUs) * channels, kMaxFrameUs);
        const unsigned pw = job.dual ? job.width / 2 : job.width;
        if (!Open(pw, job.height, m_periodUs)) return Next::Fail;
        m_started = true;
        if (!m_early.empty()) {
            auto sound = std::make_shared<std::vector<uint8_t>>(std::move(m_early));
            m_early.clear();
            if (!m_encoder.Post(
                    [this, sound] { return AddSound(sound->data(), uint32_t(sound->size())); }))
                return Next::Fail;
        }
        if (!StartScaling()) return Next::Fail;
    }
    if (!m_started) return Next::Go;
    ++m_result->pictures;
    m_now += Step(recorded, m_now, job.timed, job.second);
    return Next::Go;
}

bool Exporter::StartScaling() {
    const int cells = m_request.gridCells ? m_request.gridCells : 1;
    int rows[3] = {0, 0, 0};
    for (int i = 0; i < cells; ++i) {
        uint8_t* dst[3];
        CellPlanes(m_frame, m_cells[i], dst);
        for (int p = 0; p < 3; ++p) {
            m_cellOffset[i][p] = int(reinterpret_cast<uintptr_t>(dst[p]) % 64);
            rows[p] = std::max(rows[p], (m_cells[i].Height() + (p ? 1 : 0)) >> (p ? 1 : 0));
        }
    }
    m_cellBytes = 0;
    for (int p = 0; p < 3; ++p) m_cellLinesize[p] = m_frame->linesize[p];
    for (int p = 0; p < 3; ++p) m_cellBytes += size_t(m_frame->linesize[p]) * size_t(rows[p]) + 64;
    for (UnitJob& job : m_jobs)
        for (CellImage& image : job.cells)
            if (!(image.base = static_cast<uint8_t*>(av_malloc(m_cellBytes))))
                return Fail("out of memory");
    // What the channels' buffers hold is scaled now: from here on the threads decode on into
    // them.
    for (int channel = 0; channel < kMaxChannels; ++channel) {
        ChannelPicture& c = m_channels[channel];
        if (!Wanted(channel) || !c.dirty || !c.yuv) continue;
        CellImage& kept = m_channelCells[channel];
        if (!LayOut(&kept, CellOf(channel))) return Fail("out of memory");
        if (!ScaleChannel(&c.scaler, c.yuv, c.width, c.height, CellOf(channel), kept.plane,
                          kept.linesize))
            return Fail("cannot scale a picture");
        c.yuv = nullptr;
        c.scaled = true;
    }
    m_scaling = true;
    return true;
}

void Exporter::Decode(int worker, size_t slot) {
    UnitJob& job = m_jobs[slot];
    VideoDecoder& decoder = *m_decoders[size_t(worker)];
    job.decoded = false;
    job.parts = ChannelPictures{};
    if (decoder.ParseHeader(job.unit.get(), job.length) == 0) return;
    const int key = decoder.Channel() & 15;
    uint8_t* picture = m_pictures.data() + size_t(key) * kPictureBufferSize;
    if (!decoder.Decode(job.unit.get(), job.length, picture)) return;
    job.decoded = true;
    const PictureChannels channels = ParsedPictureChannels(decoder);
    uint8_t* left;
    uint8_t* right;
    if (job.scale) {  // halves of the thread's own, scaled at once
        left = m_workerHalves[size_t(worker)].data();
        right = left + kPictureBufferSize / 2;
    } else {  // each channel keeps its own half until the cells are laid out
        left = m_halves.data() + size_t(channels.firstChannel) * kPictureBufferSize / 2;
        right = m_halves.data() + size_t(channels.secondChannel) * kPictureBufferSize / 2;
    }
    job.parts =
        SplitChannelPictures(channels, picture, decoder.Width(), decoder.Height(), left, right);
    if (!job.scale || job.parts.unsplit) return;
    for (int i = 0; i < job.parts.count; ++i) {
        const auto& part = job.parts.pictures[i];
        CellImage& image = job.cells[i];
        image.valid = false;
        if (!Wanted(part.channel)) continue;
        const int cell = CellOf(part.channel);
        if (!LayOut(&image, cell)) continue;
        SwsContext** scaler =
            &m_workerScalers[size_t(worker) * kMaxChannels + size_t(part.channel)];
        image.valid = ScaleChannel(scaler, part.yuv, part.width, part.height, cell, image.plane,
                                   image.linesize);
    }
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

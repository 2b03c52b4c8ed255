// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CAviWriter: an AVI file with one compressed video stream, made from 24-bit bottom-up
// pictures, and one audio stream holding the raw sound units. Every operation returns 0 or
// one of the result codes below. Create and Close run on the window thread; the writes run
// on the engine's worker or inside the display's drawing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "export/avi_codec.h"

namespace quorvan {

class MessageSink;

// The 40-byte bitmap header of the pictures handed to the writer.
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // positive: rows bottom first
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;  // uncompressed
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
// An uncompressed header of that geometry, its image size width x height x bitCount / 8.
BitmapInfoHeader MakeBitmapInfoHeader(int width, int height, int bitCount);

enum AviResult : int {
    kAviOk = 0,
    kAviClosed = 100,
    kAviCreating = 101,
    kAviClosing = 102,
    kAviRefused = 103,
    kAviWriting = 105,
    kAviWriteFailed = 200,
    kAviNoPixels = 206,
    kAviEmptyPath = 302,
    kAviCancelled = 402,
    kAviNotOpened = 403,
    kAviBadGeometry = 404,
    kAviFileFailed = 600,
    kAviStreamFailed = 602,
    kAviCompressFailed = 603,
    kAviFormatFailed = 606,
    kAviNoCompressedStream = 607,
};

enum AviState : int {
    kAviStateClosed = 0,
    kAviStateOpen = 1,
    kAviStateCreating = 2,
    kAviStateClosing = 3,
    kAviStateRefusing = 4,
    kAviStateWriting = 5,
};

inline constexpr const char* kInvalidCodecMessage = "Invalid codec!";
inline constexpr const char* kCompressedStreamReleaseMessage =
    "AVIStreamRelease( m_pAviCompressedStream ) != 0 (不該發生的錯誤)";
inline constexpr const char* kVideoStreamReleaseMessage =
    "AVIStreamRelease( m_pStreamInterface ) != 0 (不該發生的錯誤)";
inline constexpr const char* kAudioStreamReleaseMessage =
    "AVIStreamRelease( m_pAudioStreamInterface ) != 0 (不該發生的錯誤)";
inline constexpr const char* kFileReleaseMessage =
    "AVIFileRelease( m_pAVIFileInterface ) != 0 (不該發生的錯誤)";

struct AviFile;
struct AviCompressedStream;
struct AviStream;

class CAviWriter {
  public:
    // Messages go to `sink`, or to the default sink when none is given.
    explicit CAviWriter(MessageSink* sink = nullptr);
    ~CAviWriter();  // closes an open file
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // The configured AudioFormat and sample rate, used by the next Create.
    void Configure(int audioFormat, int sampleRate);
    // Who picks the codec at Create; without one every Create is cancelled (402).
    void SetCodecChooser(AviCodecChooser* chooser) { m_chooser = chooser; }
    // The last choice, offered again at the next Create.
    const AviCompression& Compression() const { return m_compression; }

    int Create(const std::string& path, int bitCount, int width, int height,
               const BitmapInfoHeader* header, int rate);
    // One picture of width x height x bitCount / 8 bytes, rows bottom first; a key frame
    // when the low byte of keyFlag is set or no frame has been written yet.
    int WriteVideo(const uint8_t* pixels, uint32_t keyFlag);
    // The last picture again as the next frame, left to the codec to make a key frame or
    // not; kAviNoPixels before the first picture.
    int RepeatVideo();
    // n bytes of sound units as the source holds them.
    int WriteAudio(const uint8_t* bytes, uint32_t n);
    // That many samples of silence on the audio stream.
    int WriteSilence(uint64_t samples);
    // Finishes the file. The pictures and sound go under the path given at Create only when
    // at least one picture was written and no write was refused; otherwise a file that was
    // there stays as it was, and the temporary file beside it is removed.
    int Close();

    int State() const { return m_state.load(); }
    uint32_t VideoFrames() const { return m_videoFrames; }
    // Bytes handed to the file since Create, readable from any thread while it is written.
    uint64_t BytesWritten() const { return m_bytesWritten.load(); }
    uint64_t AudioSamples() const { return m_audioSamples; }
    uint32_t WriteFailures() const { return m_writeFailures; }
    uint32_t AudioBlockAlign() const { return m_audioBlockAlign; }
    int SampleRate() const { return m_sampleRate; }
    // Why the platform last rejected a write of this file, such as "File too large", or
    // refused to make it (600); empty when neither happened since Create.
    std::string LastWriteErrorText() const;
    const std::string& Path() const { return m_path; }

  private:
    int PutPicture(const uint8_t* pixels, bool key);
    int PutSound(const uint8_t* bytes, uint32_t n, bool stored);
    int Fail(int code);  // releases what Create made so far, state 0
    void ReleaseAll(bool report);
    void Report(const char* text, int error);

    MessageSink* m_sink;
    AviCodecChooser* m_chooser = nullptr;
    AviCompression m_compression;
    std::atomic<int> m_state{kAviStateClosed};
    std::atomic<uint64_t> m_bytesWritten{0};
    // libavformat is not safe for two writers at once: the worker's sound and the
    // display's pictures take turns on this, and Close takes it to end the last write.
    std::mutex m_writeLock;

    std::unique_ptr<AviFile> m_pAVIFileInterface;
    std::unique_ptr<AviStream> m_pStreamInterface;
    std::unique_ptr<AviCompressedStream> m_pAviCompressedStream;
    std::unique_ptr<AviStream> m_pAudioStreamInterface;

    std::string m_path;
    int m_width = 0, m_height = 0, m_bitCount = 0;
    uint32_t m_frameBytes = 0;
    BitmapInfoHeader m_header;
    uint32_t m_videoFrames = 0;
    uint64_t m_audioSamples = 0;
    uint32_t m_audioBlockAlign = 1;
    bool m_audioSignFlip = false;  // signed 8-bit units are stored as unsigned
    uint32_t m_writeFailures = 0;
    std::atomic<int> m_lastWriteError{0};  // the libav error of the last rejected write
    bool m_opened = false;
    bool m_havePicture = false;  // the encoder's frame holds a picture to repeat
    bool m_failed = false;       // a write was refused: the file is not kept
    int m_audioFormat;
    int m_sampleRate;
};

}  // namespace quorvan

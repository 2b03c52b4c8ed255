// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CLocalRecorder: the live stream into a recording. It waits for the first full picture,
// rewrites the network's picture headers into the configured layout, derives frameSkip from
// the pictures' sequence numbers and writes the units through a RecordWriter, with header
// times from the local clock. Start and Stop come from the window's thread while the live
// loop writes on the worker: one lock serialises them, so a file is never closed under a
// write. A failed write stops the recording, keeps its whole blocks and says why.

#include <cstdint>
#include <mutex>
#include <string>

#include "media/record_writer.h"
#include "platform/message_sink.h"

namespace quorvan {

// What the user sees when a write fails and the recording stops; the system's reason
// goes with it as the message's detail.
inline constexpr const char* kRecordingStoppedText = "Запись остановлена";

// Written after every audio start code where a DVR puts two header bytes: readers skip six
// bytes from the start code, and without these the first two samples of every unit would
// be lost. A-law silence, and never zero, so that they cannot form a start code with the
// first samples.
inline constexpr uint8_t kAudioFiller[2] = {0xD5, 0xD5};

// How Start makes the recording's file.
struct RecordingFileRule {
    CreateMode mode = CreateMode::Truncate;
    // The file is made only when the first full picture is written, and removed again when
    // it ends up empty: a session that brings no picture leaves no file, and an existing one
    // is kept until there is something to replace it with.
    bool onFirstPicture = false;
};

class CLocalRecorder {
  public:
    // messages receives the notice of a recording stopped by a failed write; nullptr: the
    // default sink.
    explicit CLocalRecorder(MessageSink* messages = nullptr);
    ~CLocalRecorder();
    CLocalRecorder(const CLocalRecorder&) = delete;
    CLocalRecorder& operator=(const CLocalRecorder&) = delete;

    // Header layout of the incoming units (2 for the network), the VideoFormat written and
    // the layout size (1, 4, 9 or 16).
    void Setup(int sourceLayout, int format, int layoutCells);
    // Seconds since 1970 UTC for the block headers; the system clock unless set (tests).
    void SetClock(RecordWriter::Clock clock);

    // Creates the file as the rule says (by default at once, truncating it). 0 while a
    // recording runs (it goes on) or when the file cannot be made (the system's reason in
    // *reason). A file made at the first picture that cannot be made stops the recording
    // as a failed write does.
    int Start(const std::string& path, std::string* reason = nullptr, RecordingFileRule rule = {});
    // Pads the last block (new style) and closes the file; nothing when idle.
    void Stop();
    int IsRecording() const;

    // One video unit with its start code; its header is rewritten in place. 1 when it was
    // written: not before the first full picture, and not when idle.
    int WriteVideo(uint8_t* unit, uint32_t n);
    // One audio unit's samples, as received. 1 when written.
    int WriteAudio(const uint8_t* samples, uint32_t n);

    // Bytes in the file so far, the current block's included.
    uint64_t BytesWritten() const;
    // The file of the running (or last) recording, once it is made: empty before.
    std::string Path() const;

  private:
    // Under the lock: a failed write closes the file; the caller reports it unlocked.
    bool StopOnFailure(std::string* reason);
    // Under the lock: makes the file of a recording that waited for its first picture.
    bool MakeFile(std::string* reason);
    // Under the lock: closes the file, and removes it when the rule says an empty one goes.
    bool CloseFile(std::string* reason);
    void ReportStopped(const std::string& path, const std::string& reason);

    MessageSink* m_messages;
    mutable std::mutex m_lock;
    RecordWriter m_writer;
    std::string m_requestedPath;  // as given to Start
    std::string m_path;           // the file made
    RecordingFileRule m_rule;
    bool m_active = false;
    bool m_started = false;
    int m_sourceLayout = 2;
    int m_format = 6;
    int m_layoutCells = 4;
    uint8_t m_frameSkip = 0;
    // Sequence numbers of the last two pictures; kept from one recording to the next.
    uint16_t m_prevSeq = 0;
    uint16_t m_curSeq = 0;
};

}  // namespace quorvan

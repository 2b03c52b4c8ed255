// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CPlayerEngine, the player core. It owns every media part, runs one worker thread with the
// file playback loop (player mode) or the live loop (client mode) and takes the window's
// commands. Commands never wait for the worker: they write the speed and a command and
// signal the command event; the worker takes the command at the top of its next pass. The
// window learns the engine's state by polling the queries.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "codec/video_decoder.h"
#include "engine/avi_capture.h"
#include "engine/avi_sink.h"
#include "engine/avi_writer_sink.h"
#include "engine/engine_parts.h"
#include "engine/play_control.h"
#include "engine/video_display.h"
#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"
#include "platform/notify.h"
#include "platform/wave_device.h"
#include "platform/worker_thread.h"
#include "present/audio_decoder.h"
#include "present/wave_out.h"

namespace quorvan {

constexpr int kModePlayer = 1;
constexpr int kModeClient = 2;
constexpr int kLiveAviOnTick = 6;
constexpr int kLiveAviEveryPicture = 7;
constexpr uint32_t kInitialFrameInterval = 33333;  // microseconds

// The parts an engine is built with. It owns the objects handed over; a missing display
// becomes a NullVideoDisplay. A missing network client becomes the engine's own CNetClient
// (over the display's mouse record) when ownNetClient is set, and a missing recorder its
// own CLocalRecorder (reporting to messages) when ownRecorder is set; otherwise the engine
// has none (it cannot connect or record locally).
struct EngineParts {
    std::unique_ptr<VideoDisplay> display;
    std::unique_ptr<NetClientPart> net;
    bool ownNetClient = false;
    std::unique_ptr<LocalRecorderPart> recorder;
    bool ownRecorder = false;
    WaveDevice* waveDevice = nullptr;  // not owned; nullptr: the system's default output
    MessageSink* messages = nullptr;   // "Open Error" and the sound errors; nullptr: default
};

// Cells of the layout that holds channelCount channels: 16 above 9, 9 above 4, 4 above 1,
// else 1.
constexpr int LayoutCellsFor(int channelCount) {
    return channelCount > 9 ? 16 : channelCount > 4 ? 9 : channelCount > 1 ? 4 : 1;
}

class CPlayerEngine : public CWorkerThread {
  public:
    // An engine with its own network client and recorder, no window and the default sound
    // output.
    CPlayerEngine();
    explicit CPlayerEngine(EngineParts parts);
    // Ends the network session and the worker (at most 5000 ms each, then without limit,
    // so that no part is destroyed under a loop that still runs).
    ~CPlayerEngine() override;

    // Engines alive in the process; the first sets up the process-wide services and the
    // last releases them.
    static int InstanceCount();

    // Start-up, once: the build configuration and the video window. window receives the
    // network client's and the video window's notices; rect is the video area.
    void Configure(Notifier* window, const DisplayRect& rect, int videoFormat, int audioFormat,
                   int channelCount, int sampleRate, int spare);
    // 1 player, 2 client; anything else returns 0 and changes nothing. In player mode cells
    // 1-16 become the layout; any other value keeps it.
    int SetMode(int type, int cells);

    // Opens a recording (a file, or with isDrive a raw drive) and starts the worker, which
    // plays it forwards at the current speed. 0 when the reader cannot open it (it has shown
    // "Open Error") or no thread can be made.
    int OpenRecording(const std::string& path, bool isDrive);
    // Stops the worker if a recording is open; the file stays open until the next open.
    void CloseRecording();

    // Client mode: a live session to a DVR at address (dotted IPv4 text) and port, or to
    // the DVR named dvrName through the relay server. Resets the decoder to the network
    // layout, configures the network client, starts the worker (the live loop) and then the
    // session thread; connecting and logging in happen afterwards on the session thread,
    // which reports through its state and WM_NET_* notices. A session or worker still
    // running is ended first. 0 without a network client, in player mode, or when a
    // thread cannot be started.
    int Connect(const std::string& address, int port, const std::string& password);
    int ConnectByName(const std::string& relayAddress, int relayPort, const std::string& dvrName,
                      const std::string& password);
    // Ends the network session and the worker. Always 1.
    int Disconnect();
    // Forwarded to the network client; without one: 0, idle, nothing sent.
    int IsConnected() const;
    // The session lost its connection and is reopening it (the last picture is old).
    int IsLinkLost() const;
    int GetState() const;
    int SendKey(int code);
    void SetTimeout(uint32_t ms);
    uint32_t GetTimeout() const;
    // The network client's last error text, for the window's message after a failure.
    std::string LastError() const;

    // Play control; each returns 1. The worker applies them at its next pass.
    int Pause();
    int Play(double s);
    int PlayBackward(double s);
    int FastForward();
    int FastBackward();
    int StepForward();
    int StepBackward();
    int Seek(uint64_t position);
    void SetRepeat(int f) { m_repeat = f ? 1 : 0; }
    int Repeat() const { return m_repeat; }
    // The speed as the window sets it directly (1.0 before opening a recording), with the
    // limits of Play.
    void SetSpeed(double s) { m_speed = PlaySpeed(s); }

    // Queries, from the window thread at any time.
    int Mode() const { return m_mode; }
    int PlayState() const { return m_playState; }
    double Speed() const { return m_speed; }
    uint64_t Position() const;
    uint64_t Size() const { return m_reader.Size(); }
    int IsRecordingOpen() const { return m_reader.IsOpen(); }
    // Time of the block last read; 0 while no loop runs or before a valid block.
    int CurrentTime(FrameTime* time) const;
    std::string RecordingPath() const { return m_reader.Path(); }
    int PendingCommand() const { return m_command.Pending(); }
    // The worker has taken the last command posted; with a paused play state afterwards, a
    // seek or a step has been carried out.
    bool CommandTaken() const { return m_command.Taken(); }
    // The position (as a forward read reports it) of the unit whose picture the loop is
    // presenting or presented last; a display's observer reads it inside Present.
    uint64_t PresentedPosition() const { return m_presentedPosition; }
    uint64_t SeekPosition() const { return m_seekPosition; }
    int LayoutCells() const { return m_layoutCells; }
    uint32_t FrameInterval() const { return m_frameInterval; }
    int ConfiguredVideoFormat() const { return m_videoFormat; }
    int ConfiguredAudioFormat() const { return m_audioFormat; }
    int ChannelCount() const { return m_channelCount; }
    int SampleRate() const { return m_sampleRate; }
    int Spare() const { return m_spare; }

    // Sound output.
    void SetVolume(uint32_t v) { m_wave.SetVolume(v); }
    uint32_t Volume() const { return m_wave.Volume(); }
    void SetMute(int f) { m_wave.SetMute(f); }
    int Mute() const { return m_wave.Mute(); }

    // Video window.
    int SetLayout(int cells, int page) { return m_display->SetLayout(cells, page) ? 1 : 0; }
    DisplayLayout Layout() const { return m_display->GetLayout(); }
    void SetTimeFormat(const std::string& format) { m_display->SetTimeFormat(format); }
    std::string TimeFormat() const { return m_display->TimeFormat(); }
    void SetShowTime(int f) { m_display->SetShowTime(f != 0); }
    int ShowTime() const { return m_display->ShowTime() ? 1 : 0; }
    void SetTextColour(uint32_t colour) {
        m_display->SetTextColour(colour == 0 ? kNearBlack : colour);
    }
    void SetOutlineColour(uint32_t colour) {
        m_display->SetOutlineColour(colour == 0 ? kNearBlack : colour);
    }
    void SetFont(int height, int width, int weight, int italic, const std::string& face) {
        m_display->SetLabelFont(height, width, weight, italic != 0, face);
    }
    void SetFont(const LabelFont& font) {
        SetFont(font.height, font.width, font.weight, font.italic, font.face);
    }
    void SetUseDirectDraw(int f) { m_display->UseDirectDraw(f != 0); }
    int UseDirectDraw() const { return m_display->UsesDirectDraw() ? 1 : 0; }
    VideoDisplay& DisplayWindow() { return *m_display; }
    int Snapshot(const std::string& path) { return m_display->SaveSnapshot(path) ? 1 : 0; }

    // Local recording of the live stream; starting stops a running recording first. It
    // never replaces a file: the next free name is taken instead.
    int StartLocalRecording(const std::string& path);
    void StopLocalRecording();
    int IsLocalRecording() const;
    // The running (or last) local recording's bytes so far and its file.
    uint64_t LocalRecordingBytes() const { return m_recorder ? m_recorder->BytesWritten() : 0; }
    std::string LocalRecordingPath() const { return m_recorder ? m_recorder->Path() : ""; }

    // The AVI button (window thread): starts a capture, asking through the interface set
    // with SetAviCaptureUi, or finishes the one running. Does nothing while nothing plays
    // and no DVR is connected, or without an interface.
    void AviCommand();
    // On the window's timer: finishes the command's side of a capture whose file ended by
    // itself (a write was refused). Closing the window finishes a capture with AviFinish.
    void CheckAviCapture();
    void AviFinish();
    // Not owned; must outlive the engine's capture. nullptr: the command does nothing.
    void SetAviCaptureUi(AviCaptureUi* ui) { m_aviUi = ui; }
    // Who picks the video codec when a capture starts (not owned).
    void SetAviCodecChooser(AviCodecChooser* chooser) {
        m_aviFile->Writer().SetCodecChooser(chooser);
    }
    int AviActive() const { return m_aviActive ? 1 : 0; }
    int AviBusy() const { return m_aviBusy ? 1 : 0; }
    const std::string& AviPath() const { return m_aviPath; }
    int AviChannels() const { return m_aviChannels; }
    const CAviWriter& AviWriter() const { return m_aviFile->Writer(); }

    // What the loops write sound and live pictures to: the capture command's file, or the
    // sink set here instead (for tests of the loops). Set it while no loop runs.
    void SetAviSink(std::unique_ptr<AviSink> sink) {
        m_aviOverride = std::move(sink);
        m_avi = m_aviOverride ? m_aviOverride.get() : m_aviFile.get();
    }
    AviSink* Avi() const { return m_avi; }
    // How the live loop writes AVI pictures while capture runs: kLiveAviEveryPicture (7,
    // the default) every decoded picture, kLiveAviOnTick (6) the last decoded picture on
    // every AviTick. Other values are ignored.
    void SetLiveAviMode(int mode);
    int LiveAviMode() const { return m_liveAviMode; }
    // Signalled by the window's 40 ms timer for one AVI picture in mode 6; manual reset,
    // reset by the live loop.
    Event& AviTick() { return m_aviTick; }

    int SaveClip(uint64_t from, uint64_t to, const std::string& path) {
        return m_reader.SaveClip(from, to, path);
    }
    void SetAutoReconnect(int f) { m_autoReconnect = f; }
    int AutoReconnect() const { return m_autoReconnect; }

    // The owned parts, for reading their state.
    const CRecordReader& Reader() const { return m_reader; }
    const VideoDecoder& Decoder() const { return m_video; }
    const CAudioDecoder& AudioDecoder() const { return m_audioDec; }
    const CWaveOut& WaveOut() const { return m_wave; }

  protected:
    // Runs the loop of the mode the engine is in when the thread starts.
    void Run() override;

    // The player-mode loop body (file_playback.cpp). Tests of the command paths replace it
    // with one that only follows commands; a class that does so must stop the worker in its
    // own destructor. OpenRecording has posted the forward command before the loop starts,
    // so the loop must not post it again: a command given in between would be lost.
    virtual void RunFilePlayback();

    // For the loops: takes a command posted since the last take and enters its state;
    // false when there was none. Call when CommandEvent() is found signalled.
    bool TakeCommand();
    Event& CommandEvent() { return m_command.CommandEvent(); }
    // For the loops, at their end: playState 0 and no command carried over.
    void FinishLoop();

  private:
    // First and last instance of the process; constructed before and destroyed after
    // every part.
    struct ProcessServices {
        ProcessServices();
        ~ProcessServices();
        ProcessServices(const ProcessServices&) = delete;
        ProcessServices& operator=(const ProcessServices&) = delete;
    };

    // The loops' working storage and steps (file_playback.cpp, live_loop.cpp).
    friend class FilePlaybackLoop;
    friend class LiveLoop;

    // The client-mode loop body (live_loop.cpp).
    void RunLive();
    // Both connects: ends a running session, resets the decoder to the network layout, lets
    // configure set the session up, then starts the worker and the session thread.
    int StartSession(const std::function<void()>& configure);

    // For the loops: publishes the reader's position, time, channelMask and frameSkip for
    // the window's queries and the AVI command; call after every read. The reader itself is
    // the worker's while a loop runs.
    void PublishReaderState();
    // For the loops: the size of the picture last decoded, for the AVI command.
    void PublishPictureSize(unsigned width, unsigned height);
    // For the loops: the position and time of the picture shown, while the reader itself is
    // elsewhere (reverse play reads ahead of what it shows).
    void PublishShown(uint64_t position, const FrameTime& time);
    void AviStart();
    // Stops the worker without limit; playState 0.
    void StopWorker();
    // Sets the audio decoder up (unless a loop is decoding) and opens the wave-out device
    // with its format; a loop that keeps running gets its ring primed again.
    void OpenSound();

    ProcessServices m_services;

    // The parts, destroyed in reverse order.
    CRecordReader m_reader;
    std::unique_ptr<NetClientPart> m_net;
    VideoDecoder m_video;
    std::unique_ptr<VideoDisplay> m_display;
    CAudioDecoder m_audioDec;
    CWaveOut m_wave;
    std::unique_ptr<LocalRecorderPart> m_recorder;
    std::unique_ptr<AviWriterSink> m_aviFile;
    std::unique_ptr<AviSink> m_aviOverride;
    AviSink* m_avi = nullptr;

    // Shared with the worker.
    std::atomic<int> m_mode{kModeClient};
    std::atomic<double> m_speed{1.0};
    std::atomic<int> m_repeat{0};
    std::atomic<int> m_layoutCells{4};
    std::atomic<uint64_t> m_seekPosition{0};
    std::atomic<int> m_playState{kStateStopped};
    std::atomic<uint32_t> m_frameInterval{kInitialFrameInterval};
    std::atomic<uint64_t> m_presentedPosition{0};
    CommandMailbox m_command;  // pendingCommand and commandEvent
    std::atomic<int> m_liveAviMode{kLiveAviEveryPicture};
    Event m_aviTick;

    // Set by Configure while no loop runs.
    int m_videoFormat = kConfiguredVideoFormat;
    int m_audioFormat = kConfiguredAudioFormat;
    int m_channelCount = kConfiguredChannelCount;
    int m_sampleRate = kConfiguredSampleRate;
    int m_spare = 0;

    int m_autoReconnect = 1;

    // The AVI command's state; the window thread's.
    AviCaptureUi* m_aviUi = nullptr;
    bool m_aviActive = false;
    bool m_aviBusy = false;
    std::string m_aviPath;
    int m_aviChannels = 0;

    // What the window's Position and CurrentTime report while the worker owns the reader.
    mutable std::mutex m_publishedLock;
    uint64_t m_publishedPosition = 0;
    FrameTime m_publishedTime;
    bool m_publishedTimeValid = false;
    uint16_t m_publishedChannelMask = 0;
    int m_publishedFrameSkip = 0;
    unsigned m_publishedWidth = 0;
    unsigned m_publishedHeight = 0;
};

}  // namespace quorvan

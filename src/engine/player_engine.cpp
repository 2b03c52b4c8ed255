// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/player_engine.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/local_recorder_part.h"
#include "engine/net_client_part.h"

namespace quorvan {

namespace {

std::mutex g_instanceLock;
int g_instances = 0;

// Process-wide services of the first engine. POSIX sockets need no library start-up, and
// msClock reads the monotonic clock, so it needs neither a timer nor a finer timer
// resolution; the counting stays so that a platform that does need them has one place.
void StartProcessServices() {}
void StopProcessServices() {}

}  // namespace

CPlayerEngine::ProcessServices::ProcessServices() {
    std::lock_guard lock(g_instanceLock);
    if (g_instances++ == 0) StartProcessServices();
}

CPlayerEngine::ProcessServices::~ProcessServices() {
    std::lock_guard lock(g_instanceLock);
    if (--g_instances == 0) StopProcessServices();
}

int CPlayerEngine::InstanceCount() {
    std::lock_guard lock(g_instanceLock);
    return g_instances;
}

CPlayerEngine::CPlayerEngine()
    : CPlayerEngine(EngineParts{.ownNetClient = true, .ownRecorder = true}) {}

CPlayerEngine::CPlayerEngine(EngineParts parts)
    : m_net(std::move(parts.net)),
      m_display(parts.display ? std::move(parts.display) : std::make_unique<NullVideoDisplay>()),
      m_wave(parts.waveDevice, parts.messages),
      m_recorder(std::move(parts.recorder)),
      m_aviFile(std::make_unique<AviWriterSink>(parts.messages)),
      m_avi(m_aviFile.get()) {
    m_reader.SetMessageSink(parts.messages);
    m_display->SetCaptureSink(m_aviFile.get());
    // The session reads the window's mouse record; it is stopped in the destructor's body,
    // before the display goes.
    if (!m_net && parts.ownNetClient) m_net = MakeNetClientPart(&m_display->MouseRecord());
    if (!m_recorder && parts.ownRecorder) m_recorder = MakeLocalRecorderPart(parts.messages);
}

CPlayerEngine::~CPlayerEngine() {
    // The parts below are destroyed after this body: no thread may still be using them.
    if (m_net && !m_net->RequestEnd(kRequestEndTimeoutMs)) m_net->StopAndWait();
    if (!RequestEnd(kRequestEndTimeoutMs)) StopAndWait();
    m_playState = kStateStopped;
    // The window may outlive the engine; it must not keep composing into a file that goes.
    m_display->SetCaptureSink(nullptr);
}

void CPlayerEngine::StopWorker() {
    StopAndWait();
    m_playState = kStateStopped;
}

void CPlayerEngine::OpenSound() {
    const bool loopRuns = HasThread();
    // The decoder is the loop's while it runs; its format and rate change only in
    // Configure, which stops the loop first, so a running loop keeps the right set-up.
    if (!loopRuns)
        m_audioDec.Setup(m_audioFormat, static_cast<uint32_t>(std::max(m_sampleRate, 0)));
    m_wave.Open(m_audioDec.DeviceFormat());
    // A reopened device stands still until primed; a loop feeding it would wait for room
    // in the ring for ever.
    if (loopRuns) m_wave.Prime();
}

void CPlayerEngine::Configure(Notifier* window, const DisplayRect& rect, int videoFormat,
                              int audioFormat, int channelCount, int sampleRate, int spare) {
    // Everything set here is used by the loops; never change it under one.
    if (HasThread()) StopWorker();

    const int cells = LayoutCellsFor(channelCount);
    m_layoutCells = cells;
    m_videoFormat = videoFormat;
    m_audioFormat = audioFormat;
    m_channelCount = channelCount;
    m_sampleRate = sampleRate;
    m_spare = spare;

    m_display->SetChannelCount(cells);
    m_display->UseDirectDraw(false);  // the "Use DDraw" setting may switch it on later
    m_reader.SetFormat(videoFormat);
    if (m_net) m_net->SetNotifyWindow(window);
    m_video.Reset(videoFormat);
    if (m_recorder) m_recorder->Setup(kNetworkVideoFormat, videoFormat, cells);
    m_aviFile->Writer().Configure(audioFormat, sampleRate);
    OpenSound();
    m_display->Create(window, rect);
    m_display->SetChannelCount(1);
    m_display->ShowLabels(false);
}

int CPlayerEngine::SetMode(int type, int cells) {
    if (type != kModePlayer && type != kModeClient) return 0;

    if (type == kModePlayer) {
        // A live loop (connected, or still connecting) has no place in player mode.
        const bool connected = m_net && m_net->IsConnected();
        if (connected || (m_mode == kModeClient && HasThread())) {
            if (m_net) m_net->StopAndWait();
            StopWorker();
        }
        if (cells >= 1 && cells <= kMaxChannels) m_layoutCells = cells;
    } else if (m_mode == kModePlayer && m_reader.IsOpen()) {
        // Only a file loop goes; a client-mode worker is the live loop of a session that
        // keeps running (the reader stays open after CloseRecording, so it alone says
        // nothing about the loop).
        StopWorker();
    }

    OpenSound();
    // A loop still running here is the one of this mode, already decoding in its format;
    // resetting the decoder under it would race with its decoding.
    if (!HasThread()) m_video.Reset(type == kModePlayer ? m_videoFormat : kNetworkVideoFormat);

    if (type == kModePlayer) {
        m_display->SetChannelCount(m_layoutCells);
        m_display->ShowLabels(true);
    } else {
        m_display->SetChannelCount(1);
        m_display->ShowLabels(false);
    }
    m_display->Clear();
    m_mode = type;
    m_display->SetMode(type);
    return 1;
}

int CPlayerEngine::OpenRecording(const std::string& path, bool isDrive) {
    // The reader is the worker's while a loop runs: reopening it under a read would pull
    // the file away from it. The window closes the old recording first anyway.
    if (HasThread()) StopWorker();
    // A disk's unused stretches are crossed many blocks per read, at read speed.
    m_reader.SetBulkCrossing(true);
    const int opened = m_reader.Open(path, isDrive);
    PublishReaderState();
    if (!opened) return 0;
    m_display->Clear();
    // Posted here rather than by the loop, so that a command given right after this call
    // is not overwritten by the loop's start.
    m_command.Post(kCommandForward);
    return Start(ThreadPriority::Normal);
}

void CPlayerEngine::CloseRecording() {
    if (m_reader.IsOpen()) StopWorker();
}

int CPlayerEngine::Connect(const std::string& address, int port, const std::string& password) {
    return StartSession([&] { m_net->Configure(address, port, password); });
}

int CPlayerEngine::ConnectByName(const std::string& relayAddress, int relayPort,
                                 const std::string& dvrName, const std::string& password) {
    return StartSession([&] { m_net->ConfigureRelay(relayAddress, relayPort, dvrName, password); });
}

int CPlayerEngine::StartSession(const std::function<void()>& configure) {
    if (!m_net || m_mode != kModeClient) return 0;
    // The decoder and the client's settings are the running loop's and session's: end
    // them before changing either.
    if (HasThread()) Disconnect();
    m_video.Reset(kNetworkVideoFormat);  // live units always carry network headers
    configure();
    // The worker first, so that the first units the session queues find their consumer.
    if (!Start(ThreadPriority::Normal)) return 0;
    if (!m_net->Start()) {
        StopWorker();  // a live loop without a session would wait for nothing
        return 0;
    }
    return 1;
}

int CPlayerEngine::Disconnect() {
    if (m_net) m_net->StopAndWait();
    StopWorker();
    return 1;
}

int CPlayerEngine::IsConnected() const {
    return m_net ? m_net->IsConnected() : 0;
}

int CPlayerEngine::IsLinkLost() const {
    return m_net ? m_net->IsLinkLost() : 0;
}

int CPlayerEngine::GetState() const {
    return m_net ? m_net->GetState() : kNetIdle;
}

int CPlayerEngine::SendKey(int code) {
    return m_net ? m_net->SendKey(code) : 0;
}

void CPlayerEngine::SetTimeout(uint32_t ms) {
    if (m_net) m_net->SetTimeout(ms);
}

uint32_t CPlayerEngine::GetTimeout() const {
    return m_net ? m_net->GetTimeout() : 0;
}

std::string CPlayerEngine::LastError() const {
    return m_net ? m_net->GetLastErrorText() : std::string();
}

void CPlayerEngine::SetLiveAviMode(int mode) {
    if (mode == kLiveAviOnTick || mode == kLiveAviEveryPicture) m_liveAviMode = mode;
}

int CPlayerEngine::Pause() {
    m_speed = SpeedAfterPause(m_speed);
    m_command.Post(kCommandPause);
    return 1;
}

int CPlayerEngine::Play(double s) {
    m_speed = PlaySpeed(s);
    m_command.Post(kCommandForward);
    return 1;
}

int CPlayerEngine::PlayBackward(double s) {
    m_speed = PlaySpeed(s);
    m_command.Post(kCommandBackward);
    return 1;
}

int CPlayerEngine::FastForward() {
    m_speed = FastForwardSpeed(m_speed, m_command.Pending(), m_playState);
    m_command.Post(kCommandForward);
    return 1;
}

int CPlayerEngine::FastBackward() {
    m_speed = FastBackwardSpeed(m_speed, m_command.Pending(), m_playState);
    m_command.Post(kCommandBackward);
    return 1;
}

int CPlayerEngine::StepForward() {
    m_command.Post(kCommandStepForward);
    return 1;
}

int CPlayerEngine::StepBackward() {
    m_command.Post(kCommandStepBackward);
    return 1;
}

int CPlayerEngine::Seek(uint64_t position) {
    m_seekPosition = position;
    m_command.Post(kCommandSeek);
    return 1;
}

uint64_t CPlayerEngine::Position() const {
    std::lock_guard lock(m_publishedLock);
    return m_publishedPosition;
}

int CPlayerEngine::CurrentTime(FrameTime* time) const {
    if (m_playState == kStateStopped) return 0;
    std::lock_guard lock(m_publishedLock);
    if (!m_publishedTimeValid) return 0;
    if (time) *time = m_publishedTime;
    return 1;
}

void CPlayerEngine::PublishReaderState() {
    FrameTime time;
    const bool valid = m_reader.CurrentTime(&time) != 0;
    const uint64_t position = m_reader.Position();
    std::lock_guard lock(m_publishedLock);
    m_publishedPosition = position;
    m_publishedTime = time;
    m_publishedTimeValid = valid;
    m_publishedChannelMask = m_reader.ChannelMask();
    m_publishedFrameSkip = m_reader.FrameSkip();
}

void CPlayerEngine::PublishShown(uint64_t position, const FrameTime& time) {
    std::lock_guard lock(m_publishedLock);
    m_publishedPosition = position;
    m_publishedTime = time;
    m_publishedTimeValid = time.IsValid();
}

void CPlayerEngine::PublishPictureSize(unsigned width, unsigned height) {
    std::lock_guard lock(m_publishedLock);
    m_publishedWidth = width;
    m_publishedHeight = height;
}

int CPlayerEngine::StartLocalRecording(const std::string& path) {
    if (!m_recorder) return 0;
    if (m_recorder->IsRecording()) m_recorder->Stop();
    return m_recorder->Start(path);
}

void CPlayerEngine::StopLocalRecording() {
    if (m_recorder) m_recorder->Stop();
}

int CPlayerEngine::IsLocalRecording() const {
    return m_recorder ? m_recorder->IsRecording() : 0;
}

void CPlayerEngine::Run() {
    if (m_mode == kModeClient)
        RunLive();
    else
        RunFilePlayback();
}

bool CPlayerEngine::TakeCommand() {
    int command = kCommandNone;
    if (!m_command.Take(&command)) return false;
    const int state = PlayStateForCommand(command);
    if (state >= 0) m_playState = state;
    return true;
}

void CPlayerEngine::FinishLoop() {
    m_playState = kStateStopped;
    m_command.Discard();
}

}  // namespace quorvan

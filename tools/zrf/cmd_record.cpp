// SPDX-License-Identifier: GPL-3.0-or-later
// zrf record: Client mode without a window. It logs in to a DVR as the viewer does, decodes
// every received picture the way the live loop does and records the stream through the
// viewer's local recorder, until the duration ends or SIGINT/SIGTERM arrives. The session
// reopens a DVR that goes silent, as the viewer's does. The recording is written in place,
// not through a temporary file: whatever happens, it stays readable up to its last whole
// block. Its file is made only for the first picture, so that a session that fails before
// one leaves no file and replaces none.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "cli.h"
#include "codec/video_decoder.h"
#include "frame/frame_model.h"
#include "media/local_recorder.h"
#include "media/recording_name.h"
#include "net/net_client.h"
#include "platform/event.h"
#include "platform/message_sink.h"
#include "platform/notify.h"
#include "session_options.h"

namespace quorvan::zrf {

namespace {

constexpr const char* kRecordHelp =
    "usage: zrf record --ip ADDR [--port 8841] [--password-file F] [--duration SECONDS]\n"
    "                  [-o OUT.ZRF [-y|-n] | --folder DIR] [--format N]\n"
    "       zrf record --relay ADDR:PORT --name DVR000 [options as above]\n"
    "\n"
    "Records a DVR's live stream into a recording, as the viewer's local recording does:\n"
    "from the first full picture on, with the picture headers and block headers of the\n"
    "recording's format. Prints the connection states, once a second the bytes and\n"
    "pictures recorded, and a summary at the end. SIGINT or SIGTERM ends the recording\n"
    "cleanly; the file is readable up to its last whole block even when the tool is killed.\n";
constexpr const char* kRecordOptionsHelp =
    "  --duration SECONDS how long to record after logging in (default: until SIGINT or\n"
    "                     SIGTERM); without a login the tool gives up after as long\n"
    "  -o, --output FILE  the recording to write; an existing FILE is refused, and replaced\n"
    "                     with -y when the first picture comes (-n never replaces)\n"
    "  --folder DIR       write DIR/YYYYMMDD-HHMMSS.ZRF, named after the local time, making\n"
    "                     DIR if need be (default: that name in the working directory); a\n"
    "                     name taken already gets -2, -3, ... before .ZRF\n"
    "  --format N         video format of the recording, 0-6 or a name (default 6, ZK_ZKC)\n"
    "The file is made when the first picture comes; without one there is none.\n"
    "Exits 0 after a recording of a session that logged in, 1 when the login failed or was\n"
    "refused, no picture came (\"no pictures received\"), the DVR ended the session, or a\n"
    "write failed.\n";

// The longest --duration accepted, 366 days or 31622400 seconds.
constexpr double kMaxSeconds = 366 * 86400;

// Lines from the session thread and the main thread, one at a time.
class Lines {
  public:
    template <typename... A>
    void Print(const char* format, A... a) {
        // Held until the line is flushed, so a state change reported by the session thread cannot
        // land inside a progress line.
        std::lock_guard lock(m_mutex);
        std::printf(format, a...);
        std::putchar('\n');
        std::fflush(stdout);
    }

  private:
    std::mutex m_mutex;
};

// The session's notices that end a recording, as the main window ends the session on them.
class RecordNotifier final : public Notifier {
  public:
    void Post(uint32_t message, intptr_t, intptr_t) override {
        if (message == WM_NET_STATUS) return;
        // Stored before the event is set, so the loop that wakes on the event can rely on the
        // message being there. A later ending notice replaces an earlier one.
        m_ended = message;
        m_event.Set();
    }
    Event& Ended() { return m_event; }
    uint32_t EndMessage() const { return m_ended; }

  private:
    Event m_event;
    // Zero stands for no ending notice, which the exit code depends on. Atomic because the session
    // thread writes it and the main thread reads it.
    std::atomic<uint32_t> m_ended{0};
};

}  // namespace

int RunRecord(Args& args) {
    SessionOptions session;
    std::string value, output, folder;
    double duration = 0;  // 0: until a signal
    int format = kConfiguredVideoFormat;
    OverwriteOptions overwrite;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        if (session.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kRecordHelp, stdout);
            std::fputs(kSessionOptionsHelp, stdout);
            std::fputs(kRecordOptionsHelp, stdout);
            return kExitOk;
        } else if (arg == "--duration") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!cli::ParseSeconds(value, kMaxSeconds, &duration) || duration <= 0)
                return UsageError("bad duration '" + value + "' (seconds)");
        } else if (arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &output)) return kExitUsage;
        } else if (overwrite.Parse(arg)) {
        } else if (arg == "--folder") {
            if (!args.TakeValue(arg, &folder)) return kExitUsage;
        } else if (arg == "--format") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            format = VideoFormatFromArgument(value);
            if (format < 0) return UsageError("bad video format '" + value + "'");
        } else {
            return UsageError("record: unknown argument '" + std::string(arg) + "'");
        }
    }
    if (int usage = session.Check("record")) return usage;
    if (!output.empty() && !folder.empty())
        return UsageError("record: give either -o or --folder, not both");
    if (overwrite.overwrite && overwrite.never) return UsageError("record: -y and -n together");
    if (!output.empty()) {
        if (int refused = overwrite.Check(output, false)) return refused;
    }
    const std::string path =
        output.empty() ? PrepareLocalRecording(folder, std::time(nullptr)) : output;

    Lines lines;
    StderrMessageSink messages("zrf");  // a write that fails says so here
    CLocalRecorder recorder(&messages);
    recorder.Setup(kNetworkVideoFormat, format, kConfiguredChannelCount);
    // A time-stamped name another recording took in the same second gets a number; a named
    // output that appeared since the check above is not replaced without -y.
    RecordingFileRule rule;
    rule.mode = output.empty()        ? CreateMode::FreeName
                : overwrite.overwrite ? CreateMode::Truncate
                                      : CreateMode::Exclusive;
    rule.onFirstPicture = true;
    std::string reason;
    if (!recorder.Start(path, &reason, rule)) return Fail(path, "cannot create (" + reason + ")");

    RecordNotifier notifier;
    CNetClient client;
    client.SetNotifyWindow(&notifier);
    client.SetStateObserver(
        [&lines](int state) { lines.Print("state %d %s", state, StateName(state)); });
    if (!session.Configure(client)) {
        recorder.Stop();
        return kExitFailure;
    }
    cli::CatchStopSignals({SIGINT, SIGTERM});
    if (!client.Start()) {
        recorder.Stop();
        return Fail("record", "cannot start the session thread");
    }

    // The live loop's decoding: a unit that is no picture is not recorded either.
    VideoDecoder decoder;
    decoder.Reset(kNetworkVideoFormat);
    auto videoData = std::make_unique<uint8_t[]>(kVideoQueueBufferSize);
    auto audioData = std::make_unique<uint8_t[]>(kAudioQueueBufferSize);
    auto picture = std::make_unique<uint8_t[]>(kPictureBufferSize);
    FrameUnit video{videoData.get(), kVideoQueueBufferSize, 0, {}};
    FrameUnit audio{audioData.get(), kAudioQueueBufferSize, 0, {}};

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto deadlineFrom = start;
    auto lastReport = start;
    bool loggedIn = false;
    uint64_t pictures = 0;
    bool announced = false;
    Event* events[] = {&notifier.Ended(), &client.VideoQueue().DataEvent(),
                       &client.AudioQueue().DataEvent()};
    while (!cli::StopSignal() && client.HasThread() && recorder.IsRecording()) {
        const auto now = Clock::now();
        if (!loggedIn && client.IsConnected()) {
            loggedIn = true;
            deadlineFrom = now;
        }
        if (duration > 0 && now - deadlineFrom >= std::chrono::duration<double>(duration)) break;
        if (now - lastReport >= std::chrono::seconds(1)) {
            lastReport = now;
            lines.Print("recorded %" PRIu64 " bytes, %" PRIu64 " pictures", recorder.BytesWritten(),
                        pictures);
        }
        const int which = WaitAny(events, 3, 50);
        if (which == 0) break;
        if (which == 1 && client.VideoQueue().Get(video)) {
            if (decoder.ParseHeader(video.data, video.length) &&
                decoder.Decode(video.data, video.length, picture.get()) &&
                recorder.WriteVideo(video.data, video.length)) {
                ++pictures;
                if (!announced) lines.Print("recording %s", recorder.Path().c_str());
                announced = true;
            }
        } else if (which == 2 && client.AudioQueue().Get(audio)) {
            recorder.WriteAudio(audio.data, audio.length);
        }
    }
    const bool writeFailed = !recorder.IsRecording();  // stopped itself, and said why
    client.StopAndWait();
    recorder.Stop();

    const uint32_t ended = notifier.EndMessage();
    if (ended == WM_NET_CLOSED) Fail("record", "Disconnected by server.");
    if (ended == WM_NET_DENIED || ended == WM_NET_LOGINFAILED || (!loggedIn && !cli::StopSignal()))
        Fail("record",
             client.GetLastErrorText().empty() ? "not logged in" : client.GetLastErrorText());
    // A session without pictures recorded nothing; its file, if it had one, is gone.
    const bool recorded = recorder.BytesWritten() > 0;
    if (loggedIn && !writeFailed && ended == 0 && !recorded)
        Fail("record", pictures ? "no whole block recorded" : "no pictures received");
    if (cli::StopSignal()) lines.Print("stopped by signal %d", cli::StopSignal());
    lines.Print("summary: %s, %" PRIu64 " bytes, %" PRIu64 " pictures in %.2f s",
                loggedIn ? "logged in" : "not logged in", recorder.BytesWritten(), pictures,
                std::chrono::duration<double>(Clock::now() - start).count());
    return loggedIn && !writeFailed && recorded && ended == 0 ? kExitOk : kExitFailure;
}

}  // namespace quorvan::zrf

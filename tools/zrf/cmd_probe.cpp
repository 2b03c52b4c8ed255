// SPDX-License-Identifier: GPL-3.0-or-later
// zrf probe: a headless Client-mode session for diagnosing a DVR connection. It runs the
// network client exactly as the viewer does and decodes every received picture the way the
// live loop does, without a window or a sound device, and reports what happened.

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli.h"
#include "codec/video_decoder.h"
#include "common/json_text.h"
#include "frame/frame_model.h"
#include "net/net_client.h"
#include "platform/event.h"
#include "platform/notify.h"
#include "session_options.h"

namespace quorvan::zrf {

namespace {

// Runs one client session and prints what happens in it, with the work split over two threads. The
// session thread reports notices through ProbeNotifier and states through an observer; both print
// at once and set an event. The main thread sleeps on those events and on the two data queues,
// decodes pictures, counts audio bytes and keeps the time limits. Report is shared by both threads
// and serialises their lines. The session is stopped before the last error and the summary are
// printed, so the totals come at the end.
constexpr const char* kProbeHelp =
    "usage: zrf probe --ip ADDR [--port 8841] [--password-file F] [--timeout SECONDS]\n"
    "                 [--duration SECONDS] [--framecrc] [--json]\n"
    "       zrf probe --relay ADDR:PORT --name DVR000 [options as above]\n"
    "\n"
    "Connects to a DVR as the viewer's Client mode does, logs in, receives the live stream\n"
    "for a while and decodes every picture. Prints every connection state change and every\n"
    "notice the session posts, the last error on failure, and once a second the pictures\n"
    "and the audio bytes received per second.\n";
// Kept apart from the first part because RunProbe prints the shared session options between the
// two.
constexpr const char* kProbeOptionsHelp =
    "  --duration SECONDS how long to receive after logging in (default 5); without a\n"
    "                     login the probe gives up after the duration plus twice the timeout\n"
    "  --framecrc         one line per decoded picture: index, width, height, CRC-32\n"
    "  --json             JSON Lines instead of text\n"
    "Exits 0 after a session that logged in, 1 when the login failed or was refused.\n";

constexpr double kMaxSeconds = 86400;

// Every line goes through here: the session thread reports states and notices while the
// main thread reports pictures.
class Report {
  public:
    // The clock starts here, before the session does, so t_ms counts from the creation of the
    // report and not from the login. A steady clock keeps it from jumping when the system time is
    // set.
    explicit Report(bool json) : m_json(json), m_start(std::chrono::steady_clock::now()) {}

    void State(int state) {
        if (m_json)
            Line("{\"t_ms\":%" PRIu64 ",\"event\":\"state\",\"state\":%d,\"name\":\"%s\"}", Ms(),
                 state, StateName(state));
        else
            Line("state %d %s", state, StateName(state));
    }
    void Posted(uint32_t message) {
        if (m_json)
            Line("{\"t_ms\":%" PRIu64 ",\"event\":\"posted\",\"message\":%u,\"name\":\"%s\"}", Ms(),
                 message, MessageName(message));
        else
            Line("posted %s (%u)", MessageName(message), message);
    }
    // Free text goes through JsonString, which adds the quotes and escapes. State and message
    // names are put between quotes as they are, so they must not contain characters that JSON
    // escapes.
    void Error(const std::string& text) {
        if (m_json)
            Line("{\"t_ms\":%" PRIu64 ",\"event\":\"error\",\"text\":%s}", Ms(),
                 cli::JsonString(text).c_str());
        else
            Line("error %s", text.c_str());
    }
    // Pictures and audio bytes are rates over the last interval, while failed is the running total
    // since the start.
    void Rates(double pictures, double audioBytes, uint64_t failed) {
        if (m_json)
            Line("{\"t_ms\":%" PRIu64
                 ",\"event\":\"rate\",\"pictures_per_s\":%.2f,\"audio_bytes_per_s\":%.0f,"
                 "\"failed_pictures\":%" PRIu64 "}",
                 Ms(), pictures, audioBytes, failed);
        else
            Line("rate %.2f pictures/s, %.0f audio bytes/s, %" PRIu64 " failed pictures", pictures,
                 audioBytes, failed);
    }
    // Has no time stamp, unlike the state and rate lines, so the same pictures give the same lines
    // in every run and two outputs can be compared directly.
    void Picture(uint64_t index, unsigned w, unsigned h, uint32_t crc) {
        if (m_json)
            Line("{\"event\":\"picture\",\"index\":%" PRIu64
                 ",\"width\":%u,\"height\":%u,\"crc\":\"0x%08x\"}",
                 index, w, h, crc);
        else
            Line("%" PRIu64 ", %u, %u, 0x%08x", index, w, h, crc);
    }
    void Summary(bool loggedIn, uint64_t pictures, uint64_t audioBytes, uint64_t failed,
                 double seconds) {
        if (m_json)
            Line("{\"event\":\"summary\",\"logged_in\":%s,\"pictures\":%" PRIu64
                 ",\"audio_bytes\":%" PRIu64 ",\"failed_pictures\":%" PRIu64 ",\"seconds\":%.2f}",
                 loggedIn ? "true" : "false", pictures, audioBytes, failed, seconds);
        else
            Line("summary: %s, %" PRIu64 " pictures, %" PRIu64 " audio bytes, %" PRIu64
                 " failed pictures in %.2f s",
                 loggedIn ? "logged in" : "not logged in", pictures, audioBytes, failed, seconds);
    }

  private:
    // Evaluated as an argument, before Line takes the lock. Two threads can therefore print their
    // lines in a slightly different order from their times.
    uint64_t Ms() const {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count());
    }
    // The arguments go straight to printf, so their types must match the format and a std::string
    // has to be passed as c_str().
    template <typename... A>
    void Line(const char* format, A... a) {
        // Held across the text, the newline and the flush, so that lines of the two threads cannot
        // mix.
        std::lock_guard lock(m_mutex);
        std::printf(format, a...);
        std::putchar('\n');
        // Flushed line by line so that a program reading through a pipe sees each event as it
        // happens.
        std::fflush(stdout);
    }

    bool m_json;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
};

// The session's posts, reported at once; the ones that end a session wake the main loop.
class ProbeNotifier final : public Notifier {
  public:
    explicit ProbeNotifier(Report& report) : m_report(report) {}
    void Post(uint32_t message, intptr_t, intptr_t) override {
        m_report.Posted(message);
        if (message == WM_NET_CLOSED) m_closed = true;
        // These two turn the result into a failure even after a login; a plain close does not.
        if (message == WM_NET_DENIED || message == WM_NET_LOGINFAILED) m_failed = true;
        // The flags are set before the event, so a main loop woken by it finds them up to date. A
        // status notice is only printed and lets the session run on.
        if (message != WM_NET_STATUS) m_ended.Set();
    }
    Event& Ended() { return m_ended; }
    bool Closed() const { return m_closed; }
    bool Failed() const { return m_failed; }

  private:
    Report& m_report;
    Event m_ended;
    // Atomic because the session thread writes the flags while the main thread may read them.
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_failed{false};
};

}  // namespace

int RunProbe(Args& args) {
    SessionOptions session;
    std::string value;
    double duration = 5;
    bool framecrc = false, json = false;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        if (session.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kProbeHelp, stdout);
            std::fputs(kSessionOptionsHelp, stdout);
            std::fputs(kProbeOptionsHelp, stdout);
            return kExitOk;
        } else if (arg == "--duration") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!cli::ParseSeconds(value, kMaxSeconds, &duration))
                return UsageError("bad duration '" + value + "' (seconds)");
        } else if (arg == "--framecrc") {
            framecrc = true;
        } else if (arg == "--json") {
            json = true;
        } else {
            return UsageError("probe: unknown argument '" + std::string(arg) + "'");
        }
    }
    if (int usage = session.Check("probe")) return usage;

    // Report and notifier are declared before the client, so they are destroyed after it and its
    // pointer to the notifier stays valid for its whole life.
    Report report(json);
    ProbeNotifier notifier(report);
    CNetClient client;
    client.SetNotifyWindow(&notifier);
    Event stateChanged;  // wakes the loop below to look at the login
    // Runs wherever the client changes state, so it only prints and sets the event. Deciding
    // whether the login is complete is left to the main loop, which alone touches the counters.
    // Both hooks are in place before Start, so the first changes are not missed.
    client.SetStateObserver([&report, &stateChanged](int state) {
        report.State(state);
        stateChanged.Set();
    });
    if (!session.Configure(client)) return kExitFailure;
    if (!client.Start()) return Fail("probe", "cannot start the session thread");

    // The live loop's decoding: the network layout, one picture buffer.
    VideoDecoder decoder;
    decoder.Reset(kNetworkVideoFormat);
    auto unitData = std::make_unique<uint8_t[]>(kVideoQueueBufferSize);
    auto audioData = std::make_unique<uint8_t[]>(kAudioQueueBufferSize);
    auto picture = std::make_unique<uint8_t[]>(kPictureBufferSize);
    // Each unit pairs a buffer with its capacity and starts with length 0. The same buffers serve
    // every Get, so a unit has to be used up before the next one is fetched.
    FrameUnit video{unitData.get(), kVideoQueueBufferSize, 0, {}};
    FrameUnit audio{audioData.get(), kAudioQueueBufferSize, 0, {}};

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto rateStart = start;
    // Empty until the login. It also selects the time limit: from the start of the probe while
    // empty, from the login afterwards.
    std::optional<Clock::time_point> loggedInAt;
    uint64_t pictures = 0, audioBytes = 0, failed = 0, ratePictures = 0, rateAudio = 0;
    bool loggedIn = false;

    // The position in this array is the number WaitAny returns, so the tests on which below depend
    // on the order: 0 the session's end, 1 video, 2 audio, 3 a state change.
    Event* events[] = {&notifier.Ended(), &client.VideoQueue().DataEvent(),
                       &client.AudioQueue().DataEvent(), &stateChanged};
    for (;;) {
        const auto now = Clock::now();
        // The login is noticed by looking at the client on each pass. Resetting the rate window
        // here keeps the time spent connecting out of the first rate line.
        if (!loggedIn && client.IsConnected()) {
            loggedIn = true;
            loggedInAt = now;
            rateStart = now;  // rates count from the login
            ratePictures = rateAudio = 0;
        }
        if (loggedInAt && now - *loggedInAt >= std::chrono::duration<double>(duration)) break;
        // Failed connection attempts are retried without end; a probe gives up.
        if (!loggedIn &&
            now - start >= std::chrono::duration<double>(duration + 2 * session.timeout))
            break;
        if (!client.HasThread()) break;  // the session ended by itself (relay or login)
        if (now - rateStart >= std::chrono::seconds(1)) {
            // Divides by the time that really passed, since a pass can come late: 30 pictures in
            // 1.2 s are reported as 25.00 per second.
            const double s = std::chrono::duration<double>(now - rateStart).count();
            if (loggedIn) report.Rates(double(ratePictures) / s, double(rateAudio) / s, failed);
            ratePictures = rateAudio = 0;
            // The window moves on even before the login, when no line is printed. Otherwise the
            // next wake-up time would stay in the past and the loop would wait only 1 ms at a
            // time.
            rateStart = now;
        }
        // Until a unit, the session's end, or the next of the rate line and the time limit.
        const auto limit = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(loggedInAt ? duration : duration + 2 * session.timeout));
        // The earlier of the two deadlines. With a duration of 5 and a timeout of 10, the limit
        // before login is 25 s; if the rate window began at 24.2 s, the wait ends at 25.0 s and
        // not at 25.2 s.
        const auto next = std::min(rateStart + std::chrono::seconds(1),
                                   (loggedInAt ? *loggedInAt : start) + limit);
        // Rounded up so that the wait does not end just short of the deadline: 0.4 ms becomes 1,
        // where truncation would give 0. The clamp below also turns a deadline already passed into
        // 1 ms.
        const auto waitMs =
            std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        const int which = WaitAny(events, 4, uint32_t(std::clamp<long long>(waitMs, 1, 1000)));
        if (which == 0) break;
        // Reset before the state is looked at again, so a change that arrives in between sets the
        // event once more and is not lost.
        if (which == 3) stateChanged.Reset();  // the next pass looks at the state
        if (which == 1 && client.VideoQueue().Get(video)) {
            // Decode runs only if the header was accepted. A failure of either one counts the unit
            // once as failed.
            if (decoder.ParseHeader(video.data, video.length) &&
                decoder.Decode(video.data, video.length, picture.get())) {
                const unsigned w = decoder.Width(), h = decoder.Height();
                // The index is taken before the increment, so it starts at 0 and failed units
                // leave no hole in it. The checksum covers width * height * 3 / 2 bytes, a full
                // brightness plane and two quarter-size colour planes: 608256 bytes for 704x576.
                if (framecrc)
                    report.Picture(pictures, w, h,
                                   uint32_t(crc32(0L, picture.get(), uInt(size_t(w) * h * 3 / 2))));
                ++pictures;
                ++ratePictures;
            } else {
                ++failed;
            }
        } else if (which == 2 && client.AudioQueue().Get(audio)) {
            audioBytes += audio.length;
            rateAudio += audio.length;
        }
    }
    // The session is ended first, so the error text read next is its final one and the summary is
    // not followed by late notices.
    client.StopAndWait();
    const std::string error = client.GetLastErrorText();
    // Also printed when the session logged in but was refused or failed later.
    if (!loggedIn || notifier.Failed()) report.Error(error);
    // The time runs from the start of the loop's clock and includes connecting and logging in, so
    // it can be longer than the requested duration.
    report.Summary(loggedIn, pictures, audioBytes, failed,
                   std::chrono::duration<double>(Clock::now() - start).count());
    // A session that logged in and was then closed by a plain WM_NET_CLOSED still counts as a
    // success.
    return loggedIn && !notifier.Failed() ? kExitOk : kExitFailure;
}

}  // namespace quorvan::zrf

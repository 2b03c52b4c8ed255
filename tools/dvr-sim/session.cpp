// SPDX-License-Identifier: GPL-3.0-or-later
#include "session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "command_reader.h"
#include "login.h"
#include "net/control_message.h"
#include "network_picture.h"
#include "quad_view.h"
#include "send_queue.h"
#include "socket_io.h"
#include "stream_source.h"

namespace quorvan::dvrsim {

namespace {

constexpr int64_t kLoginTimeoutMs = 30000;
constexpr int64_t kPendingDelayUs = 300000;
// Some viewers read the login answer with one receive and drop whatever came with it, so
// the stream starts a moment after the answer, as DVRs that pause there do.
constexpr int64_t kSettleUs = 100000;
// Sound units carry at most this many samples: the viewer's 4096-byte unit buffer also takes
// the four bytes of the next start code.
constexpr size_t kMaxAudioSamples = 4090;
// Beyond this many unsent bytes (a viewer that does not keep up) units are dropped, as a
// live source drops them, instead of piling up.
constexpr size_t kMaxBacklog = 1 << 20;
// A session this far behind its timetable (a stalled machine) jumps forward instead of
// sending the missed units in a burst.
constexpr int64_t kMaxLateUs = 1000000;
// The quad view sends a full picture this often, so that a viewer recovers from a loss.
constexpr uint32_t kQuadFullInterval = 16;
constexpr size_t kOversizeFiller = 2000;
constexpr uint8_t kEmptyAudioUnit[6] = {0x00, 0x00, 0x01, kTypeAudio0, 0x00, 0x00};

// The next time of a periodic message after one due at `due`; ticks missed by a stalled
// session are skipped rather than sent in a burst.
int64_t NextTick(int64_t due, int64_t interval, int64_t now) {
    const int64_t next = due + interval;
    return next > now ? next : now + interval;
}

class DvrSession {
  public:
    DvrSession(DvrContext& context, Connection& connection)
        : m_ctx(context),
          m_options(*context.options),
          m_connection(connection),
          m_fd(connection.fd),
          m_number(connection.number),
          m_random(context.seed ^ (uint64_t(m_number) * 0x9E3779B97F4A7C15ull)) {}

    void Run();

  private:
    enum class Login { Accepted, Refused, Ended };

    Login DoLogin();
    void Stream();
    // Reads what the viewer sent within timeoutMs and logs its commands; false once the
    // connection has ended (or a stop is requested).
    bool Service(int timeoutMs);
    // Keeps the connection, reading and logging, until the peer or a stop ends it.
    void Idle();
    void OnCommand(const uint8_t* message, size_t size);
    void LogLogin(const char* result, int reason = -1);

    void EmitUnit(const PacedUnit& unit);
    void DropUnit(const PacedUnit& unit);
    void EmitPicture(const std::vector<uint8_t>& picture);
    void EmitAudio(const uint8_t* samples, size_t n);
    void EmitControl(uint16_t command, std::initializer_list<uint16_t> params);
    void EmitOversizeControl();
    void EmitGarbage();
    void BeforeControl();

    DvrContext& m_ctx;
    const DvrOptions& m_options;
    Connection& m_connection;
    int m_fd;
    const int m_number;
    std::mt19937_64 m_random;
    CommandReader m_commands;
    SendQueue m_out;
    bool m_peerClosed = false;
    bool m_counted = false;  // holds one of the sessions the options allow

    std::unique_ptr<QuadView> m_quad;
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_scratch;
    uint16_t m_sequence = 0;
    uint32_t m_picturesSent = 0;
    uint32_t m_quadPictures = 0;
    bool m_waitForFull = false;  // pictures were dropped: the viewer needs a full one next
    bool m_quadFull = false;
    bool m_afterAudio = false;  // the last unit sent leaves the viewer inside a sound unit
    uint16_t m_channelMask = 0;
    int64_t m_loginUs = 0;
};

void DvrSession::LogLogin(const char* result, int reason) {
    JsonFields f;
    f.Str("type", "login").Str("result", result);
    if (reason >= 0) f.Int("reason", reason);
    m_ctx.log->Write(m_number, f);
}

void DvrSession::OnCommand(const uint8_t* message, size_t size) {
    const ControlView view(message, size);
    JsonFields f;
    switch (view.Command()) {
        case kCmdKey:
            f.Str("type", "key").Int("code", view.Param(0));
            break;
        case kCmdMouse:
            f.Str("type", "mouse")
                .Int("event", view.Param(0))
                .Int("width", view.Param(1))
                .Int("height", view.Param(2))
                .Int("x", view.Param(3))
                .Int("y", view.Param(4));
            break;
        case kCmdDisconnect:
            f.Str("type", "disconnect");
            break;
        default:
            f.Str("type", "control").Int("command", view.Command());
            break;
    }
    m_ctx.log->Write(m_number, f);
}

bool DvrSession::Service(int timeoutMs) {
    if (m_peerClosed || StopRequested()) return false;
    uint8_t buffer[4096];
    size_t got = 0;
    const IoResult r = ReadSome(m_fd, buffer, sizeof buffer, timeoutMs, &got);
    if (r == IoResult::Closed) m_peerClosed = true;
    if (r != IoResult::Ok) return r == IoResult::Timeout;
    m_commands.Feed(buffer, got, [this](const uint8_t* m, size_t n) { OnCommand(m, n); });
    return true;
}

void DvrSession::Idle() {
    while (Service(50)) {
    }
}

DvrSession::Login DvrSession::DoLogin() {
    uint8_t request[kLoginRequestSize];
    const int64_t deadline = MonotonicMs() + kLoginTimeoutMs;
    if (ReadExactly(m_fd, request, kControlHeaderSize, deadline) != IoResult::Ok)
        return Login::Ended;
    if (!IsLoginRequest(request, kControlHeaderSize)) {
        LogLogin("invalid");
        return Login::Ended;
    }
    if (ReadExactly(m_fd, request + kControlHeaderSize, kLoginRequestSize - kControlHeaderSize,
                    deadline) != IoResult::Ok)
        return Login::Ended;

    uint8_t answer[16];
    if (m_options.pending || m_options.pendingForever) {
        BuildLoginAnswer(kCmdLoginPending, 0, answer);
        if (SendAll(m_fd, answer, sizeof answer, MonotonicMs() + 5000) != IoResult::Ok)
            return Login::Ended;
        LogLogin("pending");
        if (m_options.pendingForever) {
            Idle();
            return Login::Ended;
        }
        const int64_t until = MonotonicUs() + kPendingDelayUs;
        for (int64_t now; (now = MonotonicUs()) < until;)
            if (!Service(int(std::min<int64_t>((until - now) / 1000 + 1, 50)))) return Login::Ended;
    }

    uint16_t command = kCmdLoginAccepted, reason = 0;
    const char* result = "accepted";
    if (m_options.refuse >= 0) {
        command = kCmdLoginRefused, reason = uint16_t(m_options.refuse), result = "refused";
    } else if (m_options.deny >= 0) {
        command = kCmdLoginDenied, reason = uint16_t(m_options.deny), result = "denied";
    } else if (!DigestMatches(request, m_ctx.digestHex)) {
        command = kCmdLoginDenied, reason = 2, result = "denied";
    } else if (m_ctx.sessions.fetch_add(1) >= m_options.maxClients) {
        m_ctx.sessions.fetch_sub(1);
        command = kCmdLoginRefused, reason = 1, result = "refused";
    } else {
        m_counted = true;
    }
    BuildLoginAnswer(command, reason, answer);
    const bool sent = SendAll(m_fd, answer, sizeof answer, MonotonicMs() + 5000) == IoResult::Ok;
    m_loginUs = MonotonicUs();
    LogLogin(result, command == kCmdLoginAccepted ? -1 : reason);
    if (command != kCmdLoginAccepted) return sent ? Login::Refused : Login::Ended;
    return sent ? Login::Accepted : Login::Ended;
}

void DvrSession::BeforeControl() {
    // A message right behind a picture would leave its start code at the end of that
    // picture in the viewer, one slice too many; behind a sound unit it costs nothing.
    if (!m_afterAudio) m_out.Append(kEmptyAudioUnit, sizeof kEmptyAudioUnit);
    m_afterAudio = true;  // the viewer goes back into the sound unit after the message
}

void DvrSession::EmitControl(uint16_t command, std::initializer_list<uint16_t> params) {
    BeforeControl();
    uint8_t message[64];
    const size_t n = BuildControlMessage(
        command, std::span<const uint16_t>(params.begin(), params.size()), message);
    m_out.Append(message, n);
    EmitGarbage();
}

void DvrSession::EmitOversizeControl() {
    BeforeControl();
    m_scratch.assign(12 + kOversizeFiller, 'E');
    const uint8_t head[12] = {0x00, 0x00, 0x01, 0xFE, 'F', 'F', 'F', 'F', '0', '0', '0', '7'};
    std::copy(std::begin(head), std::end(head), m_scratch.begin());
    m_out.Append(m_scratch.data(), m_scratch.size());
}

void DvrSession::EmitGarbage() {
    if (!m_options.garbage) return;
    // 02-EF only: no 00 or 01 to start a prefix and no F0-FF to end one.
    const size_t n = 1 + m_random() % 32;
    uint8_t bytes[32];
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(0x02 + m_random() % (0xEF - 0x02 + 1));
    m_out.Append(bytes, n);
}

void DvrSession::EmitPicture(const std::vector<uint8_t>& picture) {
    m_out.Append(picture.data(), picture.size());
    if (m_options.logVideo) m_out.MarkUnit(picture.size(), m_sequence);
    ++m_sequence;
    ++m_picturesSent;
    m_afterAudio = false;
    EmitGarbage();
}

void DvrSession::EmitAudio(const uint8_t* samples, size_t n) {
    while (n > 0) {
        const size_t take = std::min(n, kMaxAudioSamples);
        m_scratch.assign(std::begin(kEmptyAudioUnit), std::end(kEmptyAudioUnit));
        m_scratch.insert(m_scratch.end(), samples, samples + take);
        ClearStreamBoundaries(m_scratch.data(), m_scratch.size(), 4);
        m_out.Append(m_scratch.data(), m_scratch.size());
        m_afterAudio = true;
        EmitGarbage();
        samples += take;
        n -= take;
    }
}

void DvrSession::EmitUnit(const PacedUnit& unit) {
    m_channelMask = unit.channelMask;
    if (unit.audio) {
        if (unit.channel == m_options.audioChannel) EmitAudio(unit.bytes, unit.length);
        return;
    }
    if (m_quad) {
        if (!m_quad->Feed(unit.bytes, unit.length, unit.channel) || unit.channel != 0) return;
        const bool full = m_quadFull || m_quadPictures % kQuadFullInterval == 0;
        if (!m_quad->Encode(m_sequence, full, &m_picture) ||
            HoldsStreamBoundary(m_picture.data(), m_picture.size()))
            return;
        m_quadFull = false;
        ++m_quadPictures;
        EmitPicture(m_picture);
        return;
    }
    if (unit.channel != m_options.channel) return;
    if (m_waitForFull && !unit.full) return;
    if (!ToNetworkPicture(unit.bytes, unit.length, m_ctx.options->videoFormat, m_sequence,
                          &m_picture))
        return;
    m_waitForFull = false;
    EmitPicture(m_picture);
}

void DvrSession::DropUnit(const PacedUnit& unit) {
    if (unit.audio) return;
    if (m_quad) {
        // The composite still follows every channel; only the viewer's copy falls behind.
        m_quad->Feed(unit.bytes, unit.length, unit.channel);
        if (unit.channel == 0) m_quadFull = true;
    } else if (unit.channel == m_options.channel) {
        m_waitForFull = true;
    }
}

void DvrSession::Stream() {
    StreamSource source;
    if (!source.Open(m_options.recording, m_options.videoFormat, m_options.isDrive, nullptr))
        return;
    if (m_options.quad)
        m_quad = std::make_unique<QuadView>(m_options.videoFormat, m_options.quantiser);

    constexpr int64_t kNever = INT64_MAX;
    auto after = [this](double seconds) {
        return seconds >= 0 ? m_loginUs + int64_t(seconds * 1e6) : kNever;
    };
    const int64_t closeAt = after(m_options.closeAfter);
    const int64_t silentAt =
        m_options.silentAfter.IsSet() ? after(m_options.silentAfter.Pick(m_random)) : kNever;
    const int64_t dropAt =
        m_options.dropAfter.IsSet() ? after(m_options.dropAfter.Pick(m_random)) : kNever;
    const int64_t intervalUs = int64_t(m_options.statusIntervalMs) * 1000;
    int64_t base = m_loginUs + kSettleUs;
    int64_t nextStatus = intervalUs > 0 ? base : kNever;
    int64_t nextWord = intervalUs > 0 ? base + intervalUs / 2 : kNever;
    bool closeSent = false, oversizeSent = !m_options.oversizeControl, silent = false;
    PacedUnit unit;
    bool haveUnit = source.Next(&unit);
    auto seconds = [this](int64_t now) { return uint16_t((now - m_loginUs) / 1000000); };
    auto onSent = [this](int64_t seq, int64_t firstSendUs) {
        m_ctx.log->Write(m_number, JsonFields()
                                       .Str("type", "video")
                                       .Int("seq", seq)
                                       .Int("t_us", MonotonicUs())
                                       .Int("t_first_us", firstSendUs));
    };

    while (!StopRequested() && !m_peerClosed) {
        int64_t now = MonotonicUs();
        if (now >= dropAt) {
            CloseAbruptly(m_fd);
            m_fd = -1;
            return;
        }
        if (now >= silentAt) silent = true;
        if (!silent && now >= base) {
            if (!oversizeSent) {
                EmitOversizeControl();
                oversizeSent = true;
            }
            // Status is dropped, like the pictures, while the viewer does not take what it has.
            const bool backlog = m_out.Pending() > kMaxBacklog;
            if (now >= nextStatus) {
                if (!backlog)
                    EmitControl(kCmdStatusWords, {1, uint16_t(m_number), m_channelMask,
                                                  uint16_t(m_picturesSent), seconds(now)});
                nextStatus = NextTick(nextStatus, intervalUs, now);
            }
            if (now >= nextWord) {
                if (!backlog) EmitControl(kCmdStatusWord, {seconds(now)});
                nextWord = NextTick(nextWord, intervalUs, now);
            }
            if (!closeSent && now >= closeAt) {
                EmitControl(kCmdSessionEnd, {});
                closeSent = true;
            }
            while (haveUnit && base + unit.dueUs <= now) {
                if (now - (base + unit.dueUs) > kMaxLateUs) base = now - unit.dueUs;
                if (m_out.Pending() > kMaxBacklog)
                    DropUnit(unit);
                else
                    EmitUnit(unit);
                haveUnit = source.Next(&unit);
            }
        }
        // A silent DVR sends nothing more at all, not even the rest of a unit.
        if (!silent && !m_out.Flush(m_fd, onSent)) break;

        // Sleep until the next thing to do, looking at the socket meanwhile. Everything but
        // the drop waits for the stream to start, and nothing is due while silent.
        int64_t next = dropAt;
        now = MonotonicUs();
        if (silent) {
        } else if (now < base) {
            next = std::min({next, silentAt, base});
        } else {
            next = std::min({next, silentAt, closeSent ? kNever : closeAt, nextStatus, nextWord});
            if (haveUnit) next = std::min(next, base + unit.dueUs);
        }
        const int waitMs = int(std::clamp<int64_t>((next - now + 999) / 1000, 0, 20));
        pollfd p{m_fd, short(POLLIN | (m_out.Pending() && !silent ? POLLOUT : 0)), 0};
        if (poll(&p, 1, waitMs) < 0) continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!Service(0)) break;
        }
    }
}

void DvrSession::Run() {
    // Under a memory limit a session may get its thread but not what it needs next (its
    // stream buffers, a log line): that viewer is closed, the others and the server go on.
    bool outOfMemory = false;
    try {
        if (DoLogin() == Login::Accepted) {
            m_connection.LoggedIn();
            Stream();
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (m_counted) m_ctx.sessions.fetch_sub(1);
    if (m_fd >= 0) {
        if (m_peerClosed)
            close(m_fd);
        else
            CloseGracefully(m_fd);
    }
    try {
        JsonFields closed;
        closed.Str("type", "closed");
        if (outOfMemory) closed.Str("cause", "out of memory");
        m_ctx.log->Write(m_number, closed);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

void ServeDvrConnection(DvrContext& context, Connection& connection) {
    DvrSession(context, connection).Run();
}

}  // namespace quorvan::dvrsim

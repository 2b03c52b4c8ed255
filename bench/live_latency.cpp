// SPDX-License-Identifier: GPL-3.0-or-later
// Client-mode latency: from dvr-sim's send of a picture to its Present in the viewer's engine
// (the real network client and live loop, a null display behind the tap, null sound),
// against a bare loopback TCP client in the same process and the same run as the peer.
//
//   live_latency [--seconds N] [--recording PATH]
//
// The stream hands a picture over only when the next picture's start code arrives, so the
// bytes that complete picture N are the first bytes of picture N+1: our figure runs from their
// send to Present(N). The peer logs in like the viewer and does nothing but a byte scan for
// the video start codes; the same interval to the moment it sees N+1's start code is the floor
// that loopback and scheduling set. Both clients stream from one simulator at once, so both
// sides see the same pictures under the same load. Pictures are matched by their sequence
// number (the simulator's log against the picture header).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "net/commands.h"
#include "platform/wave_device.h"
#include "support/sim_process.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using fixtures::JsonInt;
using fixtures::MonotonicUs;
using fixtures::SimProcess;

constexpr size_t kMaxRecords = 1 << 16;
constexpr size_t kReceiveSize = 131072;
constexpr int kLoginAnswerBytes = 16;

struct Seen {
    uint16_t seq;
    int64_t us;
};

// The moment each picture was presented, with its sequence number from the header. Called on
// the live loop's thread, where the decoder's header word belongs to the picture just shown.
class PresentTimes final : public PresentObserver {
  public:
    PresentTimes() { m_seen.reserve(kMaxRecords); }
    void SetEngine(const CPlayerEngine* engine) { m_engine = engine; }

    void OnPresent(int, const FrameTime&, const uint8_t*, unsigned, unsigned) override {
        const int64_t now = MonotonicUs();
        const CPlayerEngine* engine = m_engine.load();
        if (!engine) return;
        const uint16_t seq = engine->Decoder().headerWord;
        std::lock_guard lock(m_mutex);
        if (m_seen.size() < m_seen.capacity()) m_seen.push_back({seq, now});
    }
    std::vector<Seen> Taken() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

  private:
    std::atomic<const CPlayerEngine*> m_engine{nullptr};
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// The peer: logs in as the viewer does, then only receives and scans for 00 00 01 F8/F9,
// noting when each picture's start code is seen and reading its sequence number (bytes 5-6
// of the unit, big-endian).
class BarePeer {
  public:
    BarePeer() : m_buffer(new uint8_t[kReceiveSize]) { m_seen.reserve(kMaxRecords); }
    ~BarePeer() {
        if (m_fd >= 0) close(m_fd);
    }

    // Connected and logged in (answer 0003), within a few seconds; false with a reason.
    bool Login(uint16_t port, std::string* why) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return Fail(why, "socket");
        timeval limit{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return Fail(why, "connect");
        uint8_t request[kLoginRequestSize];
        BuildLoginRequest("", request);
        if (send(m_fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
            return Fail(why, "send");
        // The simulator sends the 16-byte answer alone; the stream follows 100 ms later.
        uint8_t answer[kLoginAnswerBytes];
        int got = 0;
        while (got < kLoginAnswerBytes) {
            const ssize_t n = recv(m_fd, answer + got, size_t(kLoginAnswerBytes - got), 0);
            if (n <= 0) return Fail(why, "login answer");
            got += int(n);
        }
        if (ParseLoginAnswer(answer, sizeof answer).kind != LoginAnswerKind::Accepted) {
            *why = "login refused";
            return false;
        }
        return true;
    }

    void Run(const std::atomic<bool>& stop) {
        uint32_t shift = 0xFFFFFFFF;
        int header = -1;  // bytes of the current picture's header still to read (-1: none)
        uint16_t seq = 0;
        int64_t startAt = 0;
        while (!stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = recv(m_fd, m_buffer.get(), kReceiveSize, MSG_DONTWAIT);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            const uint8_t* b = m_buffer.get();
            for (ssize_t i = 0; i < n; ++i) {
                shift = (shift << 8) | b[i];
                if (header > 0) {
                    // Byte 4 is the quantiser, 5-6 the sequence number.
                    if (header <= 2) seq = uint16_t((seq << 8) | b[i]);
                    if (--header == 0 && m_seen.size() < m_seen.capacity())
                        m_seen.push_back({seq, startAt});
                }
                if ((shift & 0xFFFFFFFE) == 0x000001F8) {
                    startAt = MonotonicUs();
                    header = 3;
                    seq = 0;
                }
            }
        }
    }
    const std::vector<Seen>& Taken() const { return m_seen; }

  private:
    static bool Fail(std::string* why, const char* what) {
        *why = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    int m_fd = -1;
    std::unique_ptr<uint8_t[]> m_buffer;
    std::vector<Seen> m_seen;
};

// One picture sent, from the simulator's log: when its last byte was handed to send(), and
// when the send that carried its first byte began (-1 when the log does not say).
struct Sent {
    int64_t lastUs = -1;
    int64_t firstUs = -1;
};

// client -> seq -> Sent; logins[client] is true for an accepted login.
void ReadLog(const std::string& path, std::map<int64_t, std::map<int64_t, Sent>>* sent,
             std::vector<int64_t>* accepted) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const int64_t client = JsonInt(line, "client");
        if (line.find("\"type\":\"video\"") != std::string::npos) {
            Sent& s = (*sent)[client][JsonInt(line, "seq")];
            s.lastUs = JsonInt(line, "t_us");
            s.firstUs = JsonInt(line, "t_first_us");
        } else if (line.find("\"type\":\"login\"") != std::string::npos &&
                   line.find("\"result\":\"accepted\"") != std::string::npos) {
            accepted->push_back(client);
        }
    }
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p * double(values.size())));
    return values[std::min(index ? index - 1 : 0, values.size() - 1)];
}

struct Figures {
    std::vector<double> ms;
    size_t fromFirstByte = 0;  // intervals timed from a logged first byte, not the last
};

// The send that completes picture `seq` is the one that starts picture seq + 1.
const Sent* Completing(const std::map<int64_t, Sent>& pictures, int64_t seq) {
    const auto it = pictures.find(seq + 1);
    return it == pictures.end() ? nullptr : &it->second;
}

void AddInterval(Figures* f, const Sent& completing, int64_t atUs) {
    const bool first = completing.firstUs >= 0;
    f->ms.push_back(double(atUs - (first ? completing.firstUs : completing.lastUs)) / 1000.0);
    if (first) ++f->fromFirstByte;
}

// The simulator's log, removed however the run ends.
struct TempLog {
    std::string path;
    TempLog() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/live_latency-" +
               std::to_string(getpid()) + ".jsonl";
    }
    ~TempLog() { std::remove(path.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::string recording = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--recording") && i + 1 < argc) {
            recording = argv[++i];
        } else {
            std::fprintf(stderr, "usage: live_latency [--seconds N] [--recording PATH]\n");
            return 2;
        }
    }
    if (!(seconds >= 1 && seconds <= 600)) {
        std::fprintf(stderr, "live_latency: --seconds takes 1-600\n");
        return 2;
    }
    const TempLog tempLog;
    const std::string& log = tempLog.path;
    // Start-up, the run, the engine's stop (at most a few seconds) and the simulator's exit.
    fixtures::StartWatchdog("live_latency", seconds + 45, log);
    int status = 1;
    {
        // The simulator ends by itself soon after the run even if nothing kills it.
        SimProcess sim({"--recording", recording, "--max-clients", "4", "--log", log, "--log-video",
                        "--seed", "1", "--exit-after", std::to_string(int(seconds) + 40)});
        if (sim.port() == 0) {
            std::fprintf(stderr, "live_latency: dvr-sim did not start: %s\n", sim.Stderr().c_str());
            return 1;
        }

        // The peer logs in first, so it is the simulator's connection 1 and the engine's is 2.
        BarePeer peer;
        std::string why;
        if (!peer.Login(sim.port(), &why)) {
            std::fprintf(stderr, "live_latency: peer: %s\n", why.c_str());
            return 1;
        }
        std::atomic<bool> stopPeer{false};
        std::thread peerThread([&] { peer.Run(stopPeer); });

        NullWaveDevice sound;
        PresentTimes presents;
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&presents);
        parts.ownNetClient = true;
        parts.waveDevice = &sound;
        CPlayerEngine engine(std::move(parts));
        presents.SetEngine(&engine);
        engine.Configure(nullptr, DisplayRect{0, 0, 704, 480}, ZK_ZKC, ZK_ALAW,
                         kConfiguredChannelCount, kConfiguredSampleRate, 0);
        engine.SetMode(kModeClient, 1);
        engine.SetTimeout(7000);
        if (!engine.Connect("127.0.0.1", sim.port(), "")) {
            std::fprintf(stderr, "live_latency: Connect failed: %s\n", engine.LastError().c_str());
            stopPeer = true;
            peerThread.join();
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        engine.Disconnect();
        stopPeer = true;
        peerThread.join();
        sim.Terminate(5000);

        std::map<int64_t, std::map<int64_t, Sent>> sent;
        std::vector<int64_t> accepted;
        ReadLog(log, &sent, &accepted);
        if (accepted.size() < 2) {
            std::fprintf(stderr, "live_latency: %zu logins accepted, 2 expected\n",
                         accepted.size());
        } else {
            const auto& peerSent = sent[accepted[0]];
            const auto& oursSent = sent[accepted[1]];
            Figures ours, bare;
            std::vector<double> endToEnd;
            for (const Seen& s : presents.Taken()) {
                if (const Sent* c = Completing(oursSent, s.seq)) AddInterval(&ours, *c, s.us);
                const auto own = oursSent.find(s.seq);
                if (own != oursSent.end() && own->second.lastUs >= 0)
                    endToEnd.push_back(double(s.us - own->second.lastUs) / 1000.0);
            }
            // The peer sees picture N+1's start code; that is what completes picture N.
            for (const Seen& s : peer.Taken()) {
                const auto it = peerSent.find(s.seq);
                if (it != peerSent.end() && s.seq > 0) AddInterval(&bare, it->second, s.us);
            }
            if (accepted.size() > 2)
                std::fprintf(stderr,
                             "live_latency: %zu logins: the engine's session was reopened, and"
                             " only its first connection's log is matched\n",
                             accepted.size());
            if (ours.ms.size() < 10 || bare.ms.size() < 10) {
                std::fprintf(stderr,
                             "live_latency: too few pictures matched (ours %zu, peer %zu)\n",
                             ours.ms.size(), bare.ms.size());
            } else {
                const double median = Percentile(ours.ms, 0.5);
                const double peerMedian = Percentile(bare.ms, 0.5);
                std::printf("recording            %s\n", recording.c_str());
                std::printf(
                    "run                  %.0f s, the engine and the peer at once on one"
                    " dvr-sim\n",
                    seconds);
                std::printf(
                    "timed from           the send of picture N+1's first bytes, whose"
                    " start code completes N (%zu of %zu intervals; the rest from its"
                    " last byte)\n",
                    ours.fromFirstByte + bare.fromFirstByte, ours.ms.size() + bare.ms.size());
                std::printf(
                    "ours                 to Present(N), %zu pictures: median %.3f ms,"
                    " p95 %.3f ms, max %.3f ms\n",
                    ours.ms.size(), median, Percentile(ours.ms, 0.95), Percentile(ours.ms, 1.0));
                std::printf(
                    "peer                 to seeing N+1's start code (bare loopback"
                    " client, byte scan), %zu pictures: median %.3f ms, p95 %.3f ms,"
                    " max %.3f ms\n",
                    bare.ms.size(), peerMedian, Percentile(bare.ms, 0.95),
                    Percentile(bare.ms, 1.0));
                std::printf(
                    "end to end           median %.1f ms from picture N's own last byte to"
                    " its Present: mostly the stream's wait for picture N+1\n",
                    Percentile(endToEnd, 0.5));
                std::printf(
                    "live latency: median %.2f ms  p95 %.2f ms  max %.2f ms  (goal median"
                    " <= 0.5 ms: %s)  peer median %.3f ms  ratio %.1f\n",
                    median, Percentile(ours.ms, 0.95), Percentile(ours.ms, 1.0),
                    median <= 0.5 ? "met" : "MISSED", peerMedian,
                    peerMedian > 0 ? median / peerMedian : NAN);
                status = 0;
            }
        }
    }
    return status;
}

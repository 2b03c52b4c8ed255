// SPDX-License-Identifier: GPL-3.0-or-later
// Client-mode processor time: `zrf probe` (the real network client and the live decoding)
// against a bare loopback client, both receiving the same dvr-sim stream at once for the same
// time. Each is a process of its own, so its whole processor time (every thread, start-up
// included) comes from wait4. When strace is installed, a second run of both under
// `strace -f -c` counts their waits and other system calls per second.
//
//   live_cpu [--seconds N] [--recording PATH] [--no-strace]
//   live_cpu --bare PORT SECONDS     (the peer itself)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/commands.h"
#include "support/run_command.h"
#include "support/sim_process.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

// Starts one simulator, streams from it to two client processes at once, and reports the processor
// time each used per second of streaming. The same binary plays both parent and peer: the parent
// spawns, reaps and prints, and the --bare form is the peer it starts. A child's picture count
// comes back through a temporary file holding its stdout, its processor time through the rusage
// filled in on exit, so both are read only after the child is reaped. The strace pass runs after
// the timed one, which keeps tracing cost out of the processor figures.
extern char** environ;

namespace {

using namespace quorvan;
using fixtures::SimProcess;

// The most one recv takes, 128 KiB; anything beyond it stays in the socket and makes the next poll
// return at once.
constexpr size_t kReceiveSize = 131072;
constexpr int kLoginAnswerBytes = 16;
// 0.002 is 0.2% of one core. It only picks "met" or "MISSED" in the last line and does not affect
// the exit status.
constexpr double kGoalCpuPerSecond = 0.002;

// The peer: logs in as the viewer does, then sleeps in poll until bytes come, receives them
// and counts the video start codes, until its time is up. Prints the count.
int RunBare(uint16_t port, double seconds) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 1;
    uint8_t request[kLoginRequestSize];
    BuildLoginRequest("", request);
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) return 1;
    uint8_t answer[kLoginAnswerBytes];
    // TCP may deliver the answer in pieces. Asking only for the bytes still missing leaves any
    // stream data behind it in the socket for the scan below.
    for (int got = 0; got < kLoginAnswerBytes;) {
        const ssize_t n = recv(fd, answer + got, size_t(kLoginAnswerBytes - got), 0);
        if (n <= 0) return 1;
        got += int(n);
    }
    if (ParseLoginAnswer(answer, sizeof answer).kind != LoginAnswerKind::Accepted) return 1;

    auto buffer = std::make_unique<uint8_t[]>(kReceiveSize);
    // The time starts after the login, on a clock that wall-clock changes do not move.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // All ones, so nothing matches before four real bytes are in; starting from zero, the two
    // bytes 01 F8 alone would count as a start code. The value lives across reads, so a code split
    // between two recv calls is still found.
    uint32_t shift = 0xFFFFFFFF;
    long pictures = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        // The cast drops fractions, so the last part of a millisecond ends the loop instead of
        // spinning on poll with a zero timeout.
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        // Not blocking here keeps a false wake-up from poll from holding the process past its end
        // time; EAGAIN simply goes back to poll.
        const ssize_t n = recv(fd, buffer.get(), kReceiveSize, MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            shift = (shift << 8) | buffer[i];
            // The mask clears the lowest bit, so 00 00 01 F8 and 00 00 01 F9 both match.
            if ((shift & 0xFFFFFFFE) == 0x000001F8) ++pictures;
        }
    }
    close(fd);
    // Pictures() in the parent parses this exact wording, so the two must change together.
    std::printf("summary: %ld pictures\n", pictures);
    return 0;
}

// The caller sets out before Spawn, Spawn sets pid, and Reap fills usage and status. The status is
// the raw wait status, zero only for a normal exit with code 0.
struct Child {
    pid_t pid = -1;
    std::string out;  // stdout's file
    rusage usage{};
    int status = -1;
};

std::string TempPath(const char* what) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/live_cpu-" + what + "-" +
           std::to_string(getpid());
}

// Returns once the child is started, without waiting for it, so two calls in a row make the
// clients overlap. The program is looked up in PATH, which lets the bare name "strace" work.
bool Spawn(const std::vector<std::string>& args, Child* child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, child->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv needs writable, null-terminated strings. The pointers refer into this copy, so it must
    // not change between here and the spawn.
    std::vector<std::string> copy(args);
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&child->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// Blocks until the child ends, retrying when a signal interrupts the wait. A child that ended
// earlier keeps its figures until it is reaped, so the order of two calls does not matter.
void Reap(Child* child) {
    while (wait4(child->pid, &child->status, 0, &child->usage) < 0 && errno == EINTR) {
    }
}

double CpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The number after "summary: " and before " pictures" in the last lines of a child's output.
long Pictures(const std::string& path) {
    std::ifstream in(path);
    long pictures = -1;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" pictures");
        if (line.rfind("summary:", 0) != 0 || at == std::string::npos) continue;
        // In "summary: 250 pictures" the match is at 12, the space before the number at 8, and the
        // number is read from 9. A later summary line replaces an earlier one, and with none the
        // result stays -1, which main rejects.
        const size_t start = line.rfind(' ', at - 1);
        pictures = std::atol(line.c_str() + start + 1);
    }
    return pictures;
}

struct Calls {
    long waits = 0;  // calls that can sleep: poll, futex, epoll, select, sleeps
    long total = 0;
    // Set once a row has been counted, to tell a table from a missing or empty file.
    bool read = false;
};

// The call counts of a `strace -c` table.
Calls ReadStraceTable(const std::string& path) {
    static const std::set<std::string> kWaits = {
        "poll",         "ppoll",  "futex",    "epoll_wait", "epoll_pwait",
        "epoll_pwait2", "select", "pselect6", "nanosleep",  "clock_nanosleep"};
    Calls calls;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (w.size() < 5 || w.back() == "total" || !std::isdigit(uint8_t(w[0][0]))) continue;
        // The errors column appears only in some rows, but calls is fourth either way and the name
        // is last. The total row is skipped above, or every call would count twice.
        const long n = std::atol(w[3].c_str());
        calls.total += n;
        if (kWaits.count(w.back())) calls.waits += n;
        calls.read = true;
    }
    return calls;
}

// Traces a trivial command as well, since strace can be installed while tracing is forbidden.
bool HaveStrace() {
    return std::system(
               "command -v strace >/dev/null 2>&1 && strace -o /dev/null true "
               ">/dev/null 2>&1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--bare"))
        return RunBare(uint16_t(std::atoi(argv[2])), std::atof(argv[3]));
    double seconds = 10;
    bool strace = true;
    std::string recording = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--recording") && i + 1 < argc) {
            recording = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-strace")) {
            strace = false;
        } else {
            std::fprintf(stderr,
                         "usage: live_cpu [--seconds N] [--recording PATH] [--no-strace]\n");
            return 2;
        }
    }
    // Written as a negated range so that NaN is refused too; text that is not a number becomes 0
    // and fails as well.
    if (!(seconds >= 2 && seconds <= 600)) {
        std::fprintf(stderr, "live_cpu: --seconds takes 2-600\n");
        return 2;
    }
    // Both limits allow for two passes: with 10 seconds, 80 for the watchdog and 70 for the
    // simulator's own exit.
    fixtures::StartWatchdog("live_cpu", 2 * seconds + 60, "");
    SimProcess sim({"--recording", recording, "--max-clients", "4", "--seed", "1", "--exit-after",
                    std::to_string(2 * int(seconds) + 50)});
    if (sim.port() == 0) {
        std::fprintf(stderr, "live_cpu: dvr-sim did not start: %s\n", sim.Stderr().c_str());
        return 1;
    }
    const std::string port = std::to_string(sim.port());
    const std::string duration = std::to_string(seconds);
    const std::string self = fixtures::ProgramPath("live_cpu");
    const std::vector<std::string> probe = {fixtures::ProgramPath("zrf"),
                                            "probe",
                                            "--ip",
                                            "127.0.0.1",
                                            "--port",
                                            port,
                                            "--duration",
                                            duration};
    const std::vector<std::string> bare = {self, "--bare", port, duration};

    Child ours{-1, TempPath("probe")}, peer{-1, TempPath("bare")};
    // Both clients start before either is reaped, so they stream under the same load.
    if (!Spawn(probe, &ours) || !Spawn(bare, &peer)) {
        std::fprintf(stderr, "live_cpu: cannot start the clients\n");
        return 1;
    }
    Reap(&ours);
    Reap(&peer);
    const long ourPictures = Pictures(ours.out), peerPictures = Pictures(peer.out);
    std::remove(ours.out.c_str());
    std::remove(peer.out.c_str());
    if (ours.status != 0 || peer.status != 0 || ourPictures < 1 || peerPictures < 1) {
        std::fprintf(stderr, "live_cpu: a client failed (probe %d, %ld pictures; peer %d, %ld)\n",
                     ours.status, ourPictures, peer.status, peerPictures);
        return 1;
    }
    // Divided by the requested time, not the measured one: 0.015 CPU seconds over 10 seconds gives
    // 0.0015, within the goal.
    const double ourCpu = CpuSeconds(ours.usage) / seconds;
    const double peerCpu = CpuSeconds(peer.usage) / seconds;
    std::printf("recording            %s\n", recording.c_str());
    std::printf("run                  %.0f s, zrf probe and the peer at once on one dvr-sim\n",
                seconds);
    std::printf(
        "ours                 zrf probe (session thread, decoding of every picture):"
        " %ld pictures, %.4f CPU s/s\n",
        ourPictures, ourCpu);
    std::printf(
        "peer                 bare loopback client (poll, recv, start-code scan):"
        " %ld pictures, %.4f CPU s/s\n",
        peerPictures, peerCpu);

    if (strace && HaveStrace()) {
        const std::string ourTable = TempPath("probe-strace"), peerTable = TempPath("bare-strace");
        // With -o the table goes to its own file, apart from the traced client's stdout.
        std::vector<std::string> tracedProbe = {"strace", "-f", "-c", "-o", ourTable};
        tracedProbe.insert(tracedProbe.end(), probe.begin(), probe.end());
        std::vector<std::string> tracedBare = {"strace", "-f", "-c", "-o", peerTable};
        tracedBare.insert(tracedBare.end(), bare.begin(), bare.end());
        Child a{-1, TempPath("probe2")}, b{-1, TempPath("bare2")};
        if (Spawn(tracedProbe, &a) && Spawn(tracedBare, &b)) {
            Reap(&a);
            Reap(&b);
            const Calls ourCalls = ReadStraceTable(ourTable),
                        peerCalls = ReadStraceTable(peerTable);
            if (ourCalls.read && peerCalls.read)
                std::printf(
                    "system calls         under strace -f -c: ours %.0f waits/s and %.0f"
                    " calls/s in all, peer %.0f waits/s and %.0f calls/s\n",
                    double(ourCalls.waits) / seconds, double(ourCalls.total) / seconds,
                    double(peerCalls.waits) / seconds, double(peerCalls.total) / seconds);
        }
        for (const std::string& p : {ourTable, peerTable, a.out, b.out}) std::remove(p.c_str());
    } else if (strace) {
        std::printf("system calls         not counted: strace is not installed or not allowed\n");
    }
    // Stopped only now because the traced clients connect to the same simulator.
    sim.Terminate(5000);
    std::printf(
        "live cpu: zrf probe %.4f CPU s/s  (goal <= %.3f: %s)  peer %.4f CPU s/s"
        "  ratio %.1f\n",
        ourCpu, kGoalCpuPerSecond, ourCpu <= kGoalCpuPerSecond ? "met" : "MISSED", peerCpu,
        peerCpu > 0 ? ourCpu / peerCpu : NAN);
    return 0;
}

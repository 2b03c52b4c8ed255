// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs dvr-sim as a server for a test and talks to it over a raw loopback socket, the way
// the viewer does: login, commands, and the stream cut at its start codes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/commands.h"
#include "support/run_command.h"
#include "support/sim_process.h"

extern char** environ;

namespace quorvan::dvrsimtest {

using fixtures::JsonInt;
using fixtures::ReadText;

inline int64_t NowUs() {
    return fixtures::MonotonicUs();
}

inline std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

inline std::string TempPath(const std::string& name) {
    return testing::TempDir() + "/dvrsim-" + std::to_string(getpid()) + "-" + name;
}

// A dvr-sim process serving on a free port.
using Sim = fixtures::SimProcess;

// A raw TCP connection to the emulator, collecting everything it receives with the time
// each piece arrived.
class Client {
  public:
    explicit Client(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    bool Send(const void* bytes, size_t n) {
        return m_fd >= 0 && send(m_fd, bytes, n, MSG_NOSIGNAL) == ssize_t(n);
    }
    bool SendLogin(std::string_view password) {
        uint8_t request[kLoginRequestSize];
        BuildLoginRequest(password, request);
        return Send(request, sizeof request);
    }

    // Receives for up to ms, or until `done(data)` holds; false once the peer has ended the
    // connection (orderly or by a reset).
    template <typename Done>
    bool ReceiveUntil(int ms, Done done) {
        const int64_t end = NowUs() + int64_t(ms) * 1000;
        while (!m_ended && !done(m_data)) {
            const int64_t left = (end - NowUs()) / 1000;
            if (left <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, int(left > 50 ? 50 : left)) <= 0) continue;
            uint8_t buffer[65536];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_ended = true;
                break;
            }
            m_data.insert(m_data.end(), buffer, buffer + n);
            m_arrivals.emplace_back(m_data.size(), NowUs());
        }
        return !m_ended;
    }
    bool Receive(int ms) {
        return ReceiveUntil(ms, [](const std::vector<uint8_t>&) { return false; });
    }
    bool ReceiveAtLeast(size_t n, int ms) {
        return ReceiveUntil(ms, [n](const std::vector<uint8_t>& d) { return d.size() >= n; });
    }

    const std::vector<uint8_t>& data() const { return m_data; }
    bool ended() const { return m_ended; }
    // When the byte at offset arrived (steady clock microseconds).
    int64_t ArrivalOf(size_t offset) const {
        for (auto& [end, us] : m_arrivals)
            if (offset < end) return us;
        return -1;
    }

  private:
    int m_fd = -1;
    bool m_ended = false;
    std::vector<uint8_t> m_data;
    std::vector<std::pair<size_t, int64_t>> m_arrivals;  // end offset of each receive, time
};

// The 16-byte answer the DVR sends: start code, length 0010, command, reason.
inline std::vector<uint8_t> Answer(const char* command, const char* reason) {
    std::string s = std::string("\x00\x00\x01\xFE", 4) + "0010" + command + reason;
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> Head(const std::vector<uint8_t>& data, size_t n) {
    return std::vector<uint8_t>(data.begin(), data.begin() + ptrdiff_t(std::min(n, data.size())));
}

// A piece of the stream from one start code 00 00 01 F0-FF up to the next one.
struct WireUnit {
    uint8_t type = 0;
    size_t offset = 0;  // in the bytes given to CutStream
    std::vector<uint8_t> bytes;
};

// Every piece followed by a further start code (the last, maybe unfinished, one is left
// out). *leading counts the bytes before the first start code.
inline std::vector<WireUnit> CutStream(const uint8_t* p, size_t n, size_t* leading = nullptr) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] >= 0xF0) starts.push_back(i);
    if (leading) *leading = starts.empty() ? n : starts[0];
    std::vector<WireUnit> units;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        WireUnit u;
        u.type = p[starts[k] + 3];
        u.offset = starts[k];
        u.bytes.assign(p + starts[k], p + starts[k + 1]);
        units.push_back(std::move(u));
    }
    return units;
}

inline bool IsPicture(const WireUnit& u) {
    return u.type == 0xF8 || u.type == 0xF9;
}

// Hex4 at offset in a ControlMessage.
inline int Hex4At(const std::vector<uint8_t>& bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return -1;
    return int(std::stoul(
        std::string(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + 4)),
        nullptr, 16));
}

// The JSON log as lines; waits up to ms for a line holding `until` to appear.
inline std::vector<std::string> LogLines(const std::string& path, const std::string& until = {},
                                         int ms = 3000) {
    const int64_t end = NowUs() + int64_t(ms) * 1000;
    for (;;) {
        const std::string text = ReadText(path);
        if (until.empty() || text.find(until) != std::string::npos || NowUs() >= end)
            return fixtures::Lines(text);
        usleep(20000);
    }
}

inline bool Has(const std::string& line, const std::string& fragment) {
    return line.find(fragment) != std::string::npos;
}

}  // namespace quorvan::dvrsimtest

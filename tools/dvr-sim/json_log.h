// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event log: one JSON object per line, written and flushed at once, from any thread.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvan::dvrsim {

// Milliseconds and microseconds of CLOCK_MONOTONIC (std::chrono::steady_clock on Linux).
int64_t MonotonicMs();
int64_t MonotonicUs();

// The fields of one line after "t_ms" and "client", in the order added.
class JsonFields {
  public:
    JsonFields& Str(std::string_view key, std::string_view value);
    JsonFields& Int(std::string_view key, int64_t value);
    const std::string& Text() const { return m_text; }

  private:
    void Key(std::string_view key);
    std::string m_text;
};

class JsonLog {
  public:
    JsonLog() = default;
    ~JsonLog();
    JsonLog(const JsonLog&) = delete;
    JsonLog& operator=(const JsonLog&) = delete;

    // Creates (or truncates) the file; false with the system's reason. A regular file is
    // kept at most `limit` bytes long, so that a flood of commands cannot fill the disk: a
    // line that would pass the limit first moves the file to FILE.1, replacing an older one,
    // and starts a new FILE. Anything else (a FIFO, a terminal, a symlink) has no limit.
    bool Open(const std::string& path, uint64_t limit, std::string* reason);
    // {"t_ms":<now>,"client":<client>,<fields>}; nothing when no file is open.
    void Write(int client, const JsonFields& fields);

  private:
    void Rotate();

    std::mutex m_lock;
    FILE* m_file = nullptr;
    std::string m_path;
    uint64_t m_limit = 0;  // 0: none
    uint64_t m_size = 0;   // of the current file
};

}  // namespace quorvan::dvrsim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/json_text.h"

namespace quorvan::dvrsim {

int64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, which would overflow a 32-bit time_t.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t MonotonicMs() {
    return MonotonicUs() / 1000;
}

// Writes the separator and the key. The key goes in unescaped, so callers must pass names without
// quotes, backslashes or control characters. Str("a", "x").Int("n", 5) yields "a":"x","n":5 with
// no leading comma.
void JsonFields::Key(std::string_view key) {
    if (!m_text.empty()) m_text += ',';
    m_text += '"';
    m_text += key;
    m_text += "\":";
}

JsonFields& JsonFields::Str(std::string_view key, std::string_view value) {
    Key(key);
    m_text += '"';
    cli::AppendJsonEscaped(value, &m_text);
    m_text += '"';
    return *this;
}

JsonFields& JsonFields::Int(std::string_view key, int64_t value) {
    Key(key);
    m_text += std::to_string(value);
    return *this;
}

JsonLog::~JsonLog() {
    if (m_file) std::fclose(m_file);
}

bool JsonLog::Open(const std::string& path, uint64_t limit, std::string* reason) {
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symlink to a regular file counts as not rotatable;
    // renaming it would move the link and not the file.
    const bool rotatable = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Set only on success: Write takes an empty path to mean that there is no log.
    m_path = path;
    m_limit = rotatable ? limit : 0;
    m_size = 0;
    return true;
}

// Called with m_lock held. After a failed rename or open m_file stays null, which turns this and
// all later writes into no-ops.
void JsonLog::Rotate() {
    std::fclose(m_file);
    const std::string older = m_path + ".1";
    m_file =
        std::rename(m_path.c_str(), older.c_str()) == 0 ? std::fopen(m_path.c_str(), "w") : nullptr;
    m_size = 0;
    if (!m_file)
        std::fprintf(stderr, "dvr-sim: %s: cannot start a new log (%s); logging stops\n",
                     m_path.c_str(), std::strerror(errno));
}

void JsonLog::Write(int client, const JsonFields& fields) {
    if (m_path.empty()) return;  // no --log (set before the threads start)
    std::string rest = ",\"client\":" + std::to_string(client);
    if (!fields.Text().empty()) rest += "," + fields.Text();
    rest += "}\n";
    // The time is taken under the lock so that the lines of the file are in time order.
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_file) return;
    const std::string line = "{\"t_ms\":" + std::to_string(MonotonicMs()) + rest;
    // A line may fill the file exactly: with a limit of 4096 and 4000 bytes written, 96 more stay
    // and 97 rotate. The m_size test keeps an over-long line from rotating a file that is still
    // empty.
    if (m_limit && m_size && m_size + line.size() > m_limit) {
        Rotate();
        if (!m_file) return;
    }
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
    m_size += line.size();
}

}  // namespace quorvan::dvrsim

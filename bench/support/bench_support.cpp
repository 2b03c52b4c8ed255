// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "frame/frame_model.h"

// Times external programs by running each as a child process and waiting for it, and enlarges
// recordings by copying one source's units into a writer. BestOf drives TimedRun round by round
// and keeps the smallest time per command, stopping at the first failure. UnitRepeater keeps its
// reader and one unit buffer between passes, so Open must come before Pass.
extern char** environ;

namespace quorvan::bench {

double TimedRun(const char* who, const std::vector<std::string>& args, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // posix_spawnp wants writable char pointers, so argv points into these copies, which must stay
    // alive and unresized until the spawn.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn call returns its error number directly, so strerror gets that value and not errno.
    if (spawned != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", who, argv[0], std::strerror(spawned));
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by a signal counts as failure too, not just a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed\n", who, argv[0]);
        return -1;
    }
    return seconds;
}

bool BestOf(const char* who, int rounds, const std::vector<std::vector<std::string>>& commands,
            std::vector<double>* best) {
    best->assign(commands.size(), 0);
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < commands.size(); ++k) {
            const double t = TimedRun(who, commands[k], "/dev/null");
            if (t < 0) return false;
            // Zero marks a command not yet timed: times of 1.2, 0.9 and 1.0 leave 1.2, then 0.9,
            // then 0.9.
            if ((*best)[k] == 0 || t < (*best)[k]) (*best)[k] = t;
        }
    }
    return true;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool UnitRepeater::Open(const std::string& source) {
    m_reader.SetFormat(ZK_ZKC);
    m_unit.resize(kMaxVideoUnit);
    return m_reader.Open(source, 0);
}

int64_t UnitRepeater::Pass(RecordWriter& writer, const std::function<void(bool picture)>& written) {
    m_reader.SetPosition(0);
    int64_t read = 0;
    for (;;) {
        const uint64_t before = m_reader.Position();
        const uint32_t n = m_reader.ReadNext(m_unit.data());
        if (n == 0) {
            // A zero-length read ends the pass only if the position did not advance; otherwise
            // reading goes on behind it.
            if (m_reader.Position() <= before) break;
            continue;
        }
        const bool picture = !m_reader.Audio();
        const bool ok = picture ? writer.WriteVideo(m_unit.data(), n)
                                : writer.WriteAudio(m_reader.Channel(), m_unit.data(), n);
        if (!ok) return -1;
        written(picture);
        ++read;
    }
    return read;
}

}  // namespace quorvan::bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/drive.h"
#include "platform/file.h"

namespace quorvan {

namespace {
void SetReason(std::string* reason, int error) {
    if (reason) *reason = std::strerror(error);
}

// mkstemp makes 0600 files; outputs get the usual permissions of a new file.
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Recordings are regular files or whole drives. Anything else may block in open() (a FIFO
// without a writer) or never end (/dev/zero), so it is refused by its kind.
bool IsReadableKind(mode_t mode, std::string* reason) {
    if (S_ISREG(mode) || S_ISBLK(mode)) return true;
    if (S_ISDIR(mode)) {
        SetReason(reason, EISDIR);
        return false;
    }
    const char* kind = S_ISCHR(mode)    ? "a character device"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    if (reason) *reason = std::string(kind) + " is neither a regular file nor a block device";
    return false;
}

}  // namespace

// A ring of windows the threads fill in file order: a slot is ready once filled, and free
// again when the reader has moved on to the next one. Each side sleeps only when it must
// wait, and is woken only when it sleeps.
struct ReadOnlyFile::Ahead {
    static constexpr int kSlots = 8;
    static constexpr int kThreads = 2;  // slot i is thread i % kThreads's
    static_assert(kSlots % kThreads == 0);
    struct Slot {
        std::unique_ptr<uint8_t, FreeDeleter> data;
        uint64_t start = 0;
        size_t length = 0;
        bool ready = false;
    };
    std::mutex lock;
    Slot slots[kSlots];
    bool stop = false;
    bool readerWaits = false;
    bool threadWaits[kThreads] = {};
    std::condition_variable filled;           // the reader waits on it
    std::condition_variable freed[kThreads];  // thread t waits on freed[t]
    std::thread threads[kThreads];
    // The reader's side, touched by it alone.
    int held = -1;  // the reader's slot
    int next = 0;   // the slot the window after it lands in
    uint64_t nextStart = 0;

    bool Allocate() {
        for (Slot& slot : slots) {
            slot.data.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kWindowSize)));
            if (!slot.data) return false;
        }
        return true;
    }

    void Run(int fd, uint64_t from, uint64_t size, int t) {
        int i = t;
        for (uint64_t at = from + uint64_t(t) * kWindowSize; at < size;
             at += kThreads * kWindowSize, i = (i + kThreads) % kSlots) {
            Slot& slot = slots[i];
            {
                std::unique_lock<std::mutex> hold(lock);
                while (!stop && slot.ready) {
                    threadWaits[t] = true;
                    freed[t].wait(hold);
                    threadWaits[t] = false;
                }
                if (stop) return;
            }
            // The slot is this thread's until it is marked ready.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowSize, size - at));
            size_t done = 0;
            while (done < want) {
                const ssize_t got =
                    ::pread(fd, slot.data.get() + done, want - done, static_cast<off_t>(at + done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                done += static_cast<size_t>(got);
            }
            std::lock_guard<std::mutex> hold(lock);
            slot.start = at;
            slot.length = done;
            slot.ready = true;
            if (readerWaits) filled.notify_one();
        }
    }

    // The reader's next slot, once ready; the one it held before is freed.
    Slot& Take() {
        std::unique_lock<std::mutex> hold(lock);
        Slot& slot = slots[next];
        while (!slot.ready) {
            readerWaits = true;
            filled.wait(hold);
            readerWaits = false;
        }
        if (held >= 0) {
            slots[held].ready = false;
            const int owner = held % kThreads;
            if (threadWaits[owner]) freed[owner].notify_one();
        }
        held = next;
        next = (next + 1) % kSlots;
        nextStart += kWindowSize;
        return slot;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
            for (auto& wake : freed) wake.notify_one();
        }
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }
};

ReadOnlyFile::ReadOnlyFile() = default;

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

void ReadOnlyFile::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

bool ReadOnlyFile::Open(const std::string& path, std::string* reason) {
    Close();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetReason(reason, errno);
        return false;
    }
    if (!IsReadableKind(st.st_mode, reason)) return false;
    // Should the path become a FIFO after the check, a non-blocking open still returns at
    // once; the kind is checked again on what was opened.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        SetReason(reason, errno);
        ::close(fd);
        return false;
    }
    if (!IsReadableKind(st.st_mode, reason)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    if (!S_ISREG(st.st_mode)) {
        DriveGeometry geometry;
        if (QueryDriveGeometry(fd, &geometry)) m_size = geometry.Capacity();
    }
    // Without a window (no memory for it) every read goes to the file.
    if (!m_window) m_window.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kWindowSize)));
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void ReadOnlyFile::Close() {
    StopAhead();
    m_readAhead = false;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_windowFilled = false;
}

void ReadOnlyFile::SetSize(uint64_t size) {
    StopAhead();
    m_size = size;
    m_windowFilled = false;
}

void ReadOnlyFile::SetRandomAccess() {
    StopAhead();
    m_readAhead = false;
    m_window.reset();
    m_windowFilled = false;
#ifdef POSIX_FADV_RANDOM
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
#endif
}

void ReadOnlyFile::SetReadAhead() {
    if (m_fd >= 0 && m_window) m_readAhead = true;
}

void ReadOnlyFile::StopAhead() {
    if (!m_ahead) return;
    m_ahead->Stop();
    m_ahead.reset();
    // Its windows are gone; the next read fills the file's own.
    m_windowFilled = false;
    m_windowData = m_window.get();
}

bool ReadOnlyFile::TakeAhead(uint64_t start) {
    if (!m_ahead) {
        auto ahead = std::make_unique<Ahead>();
        if (!ahead->Allocate()) {
            m_readAhead = false;
            return false;
        }
        ahead->nextStart = start;
        try {
            for (int t = 0; t < Ahead::kThreads; ++t)
                ahead->threads[t] = std::thread(&Ahead::Run, ahead.get(), m_fd, start, m_size, t);
        } catch (const std::system_error&) {
            // No threads to be had: read as without it.
            ahead->Stop();
            m_readAhead = false;
            return false;
        }
        m_ahead = std::move(ahead);
    }
    Ahead& a = *m_ahead;
    if (start != a.nextStart || start >= m_size) {
        StopAhead();
        m_readAhead = false;
        return false;
    }
    const Ahead::Slot& slot = a.Take();
    m_windowData = slot.data.get();
    m_windowFilled = true;
    m_windowStart = slot.start;
    m_windowLength = slot.length;
    return true;
}

bool ReadOnlyFile::Cover(uint64_t offset, size_t n) {
    const uint64_t end = offset + n;
    if (m_windowFilled && offset >= m_windowStart && end <= m_windowStart + m_windowLength)
        return true;
    // Windows are aligned, so reads in either direction find their neighbours in them.
    const uint64_t start = offset & ~uint64_t{kWindowSize - 1};
    if (!m_window || end > start + kWindowSize) return false;
    // A window that came short (an I/O error further on, a file cut since it was measured)
    // is not read again: what lies beyond goes block by block, so one bad sector costs
    // only the reads that touch it.
    if (m_windowFilled && m_windowStart == start) return false;
    if (m_readAhead && TakeAhead(start)) return end <= m_windowStart + m_windowLength;
    m_windowData = m_window.get();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowSize, m_size - start));
    const int64_t got = ReadDirect(start, m_window.get(), want);
    m_windowFilled = true;
    m_windowStart = start;
    m_windowLength = got > 0 ? static_cast<size_t>(got) : 0;
    return end <= m_windowStart + m_windowLength;
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (m_fd < 0) return -1;
    if (offset >= m_size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
    if (!Cover(offset, n)) return ReadDirect(offset, buffer, n);
    std::memcpy(buffer, m_windowData + (offset - m_windowStart), n);
    return static_cast<int64_t>(n);
}

const uint8_t* ReadOnlyFile::View(uint64_t offset, size_t n) {
    if (m_fd < 0 || offset > m_size || n > m_size - offset || !Cover(offset, n)) return nullptr;
    return m_windowData + (offset - m_windowStart);
}

uint64_t ReadOnlyFile::NextData(uint64_t offset) {
    if (m_fd < 0 || offset >= m_size) return m_size;
#ifdef SEEK_DATA
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), SEEK_DATA);
    if (at >= 0) return std::min<uint64_t>(static_cast<uint64_t>(at), m_size);
    if (errno == ENXIO) return m_size;  // only a hole up to the end
#endif
    return offset;  // holes not known here: data throughout
}

uint64_t ReadOnlyFile::NextHole(uint64_t offset) {
    if (m_fd < 0 || offset >= m_size) return m_size;
#ifdef SEEK_HOLE
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), SEEK_HOLE);
    if (at >= 0)
        return std::min<uint64_t>(std::max<uint64_t>(static_cast<uint64_t>(at), offset), m_size);
#endif
    return m_size;
}

int64_t ReadOnlyFile::ReadDirect(uint64_t offset, void* buffer, size_t n) {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < n) {
        ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

const uint8_t* MemorySource::View(uint64_t offset, size_t n) {
    return offset <= m_size && n <= m_size - offset ? m_data + offset : nullptr;
}

int64_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (offset >= m_size) return 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
    std::memcpy(buffer, m_data + offset, count);
    return static_cast<int64_t>(count);
}

namespace {

bool Failed(std::string* reason, int error) {
    SetReason(reason, error);
    errno = error;
    return false;
}

// The temporary files being written, for the signal cleanup: pointers into the writers'
// path strings, set and cleared atomically so that a handler may read them at any moment.
constexpr int kTemporarySlots = 64;
std::atomic<const char*> g_temporary[kTemporarySlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

int RegisterTemporary(const char* path) {
    for (int i = 0; i < kTemporarySlots; ++i) {
        const char* empty = nullptr;
        if (g_temporary[i].compare_exchange_strong(empty, path)) return i;
    }
    return -1;  // written all the same, only not removed on a signal
}

void UnregisterTemporary(int slot) {
    if (slot >= 0) g_temporary[slot].store(nullptr);
}

void OnEndingSignal(int signal) {
    for (auto& slot : g_temporary)
        if (const char* path = slot.load()) ::unlink(path);
    // SA_RESETHAND has put back the default action, which ends the program on return.
    ::raise(signal);
}

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

// Where a chain of symlinks ends; the end need not exist yet. 0 or the errno value.
int FollowLinks(std::string path, std::string* target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return 0;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return n < 0 ? errno : ENOENT;
        if (size_t(n) == link.size()) return ENAMETOOLONG;
        link.resize(size_t(n));
        const size_t slash = path.rfind('/');
        path =
            link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return ELOOP;
}

// A FIFO or a device, opened to be written in place; -1 (errno set) when it cannot be.
int OpenStraight(const std::string& path) {
    if (path == "-") {
        std::fflush(stdout);
        return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Create(const std::string& path, std::string* reason) {
    Discard();
    const int savedErrno = errno;
    if (path.empty()) return Failed(reason, ENOENT);
    struct stat st {};
    if (path == "-" || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        if (S_ISDIR(st.st_mode)) return Failed(reason, EISDIR);
        m_fd = OpenStraight(path);
        if (m_fd < 0) return Failed(reason, errno);
        m_straight = true;
        errno = savedErrno;
        return true;
    }

    std::string target;
    if (int error = FollowLinks(path, &target)) return Failed(reason, error);
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Failed(reason, errno);
    if (exists && !S_ISREG(st.st_mode))
        return Failed(reason, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    m_path = target;
    m_tempPath = target + ".partXXXXXX";
    // A signal between making the file and listing it would leave the file behind.
    const sigset_t ending = EndingSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const int fd = ::mkostemp(m_tempPath.data(), O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) m_slot = RegisterTemporary(m_tempPath.c_str());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        m_path.clear();
        m_tempPath.clear();
        return Failed(reason, error);
    }
    m_fd = fd;
    // mkstemp makes 0600 files: a new output gets the usual mode, a replaced one keeps its
    // permissions, as it would when overwritten in place (and its owner, where we may give it).
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept = ::fchown(fd, st.st_uid, st.st_gid);
        }
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, NewFileMode());
    }
    errno = savedErrno;
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t n, std::string* reason) {
    if (m_fd < 0) return Failed(reason, EBADF);
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = ::write(m_fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Failed(reason, errno);
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool AtomicFileWriter::Seek(uint64_t offset, std::string* reason) {
    if (m_fd >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    SetReason(reason, m_fd < 0 ? EBADF : errno);
    return false;
}

bool AtomicFileWriter::Commit(std::string* reason) {
    if (m_fd < 0) return Failed(reason, EBADF);
    const int fd = m_fd;
    m_fd = -1;
    // The bytes reach the disk before the name does, so a crash leaves the old file or the
    // whole new one, never an empty or cut one. A file system that cannot sync (EINVAL)
    // still gets the file. What is written straight is not synced.
    int error = m_straight || ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    // Linux closes the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
    if (error == 0 && !m_straight && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        return Failed(reason, error);
    }
    UnregisterTemporary(m_slot);
    m_slot = -1;
    m_tempPath.clear();
    m_path.clear();
    m_straight = false;
    return true;
}

void AtomicFileWriter::Discard() {
    const int savedErrno = errno;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    UnregisterTemporary(m_slot);
    m_slot = -1;
    m_tempPath.clear();
    m_path.clear();
    m_straight = false;
    errno = savedErrno;
}

void RemoveTemporaryFilesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

bool IsSameFile(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    if (fd < 0 || ::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    if (open.st_dev == named.st_dev && open.st_ino == named.st_ino) return true;
    const auto type = open.st_mode & S_IFMT;
    return (type == S_IFBLK || type == S_IFCHR) && type == (named.st_mode & S_IFMT) &&
           open.st_rdev == named.st_rdev;
}

std::string NumberedPath(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot that opens the name (".hidden") or lies in a folder's name is no extension.
    const bool extension =
        dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const size_t at = extension ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

int CreateNewFile(const std::string& path, CreateMode mode, std::string* taken) {
    // Far more than a folder of same-second recordings ever holds; ends a hopeless search.
    constexpr int kMaxNumber = 10000;
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::Truncate ? O_TRUNC : O_EXCL);
    std::string candidate = path;
    for (int n = 2;; ++n) {
        int fd;
        do {
            fd = ::open(candidate.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            if (taken) *taken = candidate;
            return fd;
        }
        if (errno != EEXIST || mode != CreateMode::FreeName || n > kMaxNumber) return -1;
        candidate = NumberedPath(path, n);
    }
}

}  // namespace quorvan

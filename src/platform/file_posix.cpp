#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_windowFilled = false;
}

void ReadOnlyFile::SetSize(uint64_t size) {
    m_size = size;
    m_windowFilled = false;
}

void ReadOnlyFile::SetRandomAccess() {
    m_window.reset();
    m_windowFilled = false;
#ifdef POSIX_FADV_RANDOM
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
#endif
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
    std::memcpy(buffer, m_window.get() + (offset - m_windowStart), n);
    return static_cast<int64_t>(n);
}

const uint8_t* ReadOnlyFile::View(uint64_t offset, size_t n) {
    if (m_fd < 0 || offset > m_size || n > m_size - offset || !Cover(offset, n)) return nullptr;
    return m_window.get() + (offset - m_windowStart);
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

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Create(const std::string& path, std::string* reason) {
    Discard();
    // Only a regular file is replaced: a rename over a device or a FIFO would put a plain
    // file in its place, and over a folder it cannot work.
    struct stat target {};
    const bool replaces = ::stat(path.c_str(), &target) == 0;
    if (replaces && !S_ISREG(target.st_mode)) {
        if (reason) *reason = "not a regular file, so it is not replaced";
        return false;
    }
    m_path = path;
    m_tempPath = path + ".partXXXXXX";
    int fd = ::mkstemp(m_tempPath.data());
    if (fd < 0) {
        SetReason(reason, errno);
        m_tempPath.clear();
        return false;
    }
    // A replaced file keeps its permissions, as it would when overwritten in place.
    ::fchmod(fd, replaces ? (target.st_mode & 07777) : NewFileMode());
    m_fd = fd;
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t n, std::string* reason) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = ::write(m_fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            SetReason(reason, errno);
            return false;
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
    if (m_fd < 0) {
        SetReason(reason, EBADF);
        return false;
    }
    int fd = m_fd;
    m_fd = -1;
    // The bytes reach the disk before the name does, so a crash leaves the old file or the
    // whole new one, never an empty or cut one. A file system that cannot sync (EINVAL)
    // still gets the file.
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) error = errno;
    if (error != 0) {
        SetReason(reason, error);
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void AtomicFileWriter::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

}  // namespace quorvan

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

bool ReadOnlyFile::Open(const std::string& path, std::string* reason) {
    Close();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetReason(reason, errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        SetReason(reason, EISDIR);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    if (!S_ISREG(st.st_mode)) {
        DriveGeometry geometry;
        if (QueryDriveGeometry(fd, &geometry)) m_size = geometry.Capacity();
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void ReadOnlyFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (m_fd < 0) return -1;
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
    m_path = path;
    m_tempPath = path + ".partXXXXXX";
    int fd = ::mkstemp(m_tempPath.data());
    if (fd < 0) {
        SetReason(reason, errno);
        m_tempPath.clear();
        return false;
    }
    ::fchmod(fd, NewFileMode());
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

bool AtomicFileWriter::Commit(std::string* reason) {
    if (m_fd < 0) {
        SetReason(reason, EBADF);
        return false;
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        SetReason(reason, errno);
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

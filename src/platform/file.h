// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files and raw drives: opened for shared reading, read at 64-bit offsets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvan {

// What the recording reader needs of its input: a size and positioned reads. Files and
// drives implement it over a descriptor; tests and fuzzers over memory.
class RandomAccessSource {
  public:
    virtual ~RandomAccessSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to n bytes at offset; returns the count read (short at the end), -1 on error.
    virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
    // The n bytes at offset where they already lie in memory, valid until the next call on
    // the source; null when they are not all at hand (then ReadAt copies them).
    virtual const uint8_t* View(uint64_t offset, size_t n) {
        (void)offset;
        (void)n;
        return nullptr;
    }
    // Where the data at or after offset lies and where it stops: a sparse image's holes read
    // as zero bytes, and a file that does not say where its holes are is data throughout
    // (NextData gives offset, NextHole Size()). Both return Size() when nothing follows.
    virtual uint64_t NextData(uint64_t offset) { return std::min(offset, Size()); }
    virtual uint64_t NextHole(uint64_t offset) {
        (void)offset;
        return Size();
    }
};

// Reads go through a read-ahead window: small reads, forwards or backwards, are served from
// one aligned span of the file read in a single call.
class ReadOnlyFile final : public RandomAccessSource {
  public:
    static constexpr size_t kWindowSize = size_t{1} << 20;

    ReadOnlyFile();
    ~ReadOnlyFile() override;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens an existing regular file or block device (a drive) for reading, shared with
    // other readers. Anything else (directories, character devices, FIFOs, sockets) is
    // refused before it is opened, so nothing blocks or reads without end. On failure
    // returns false and puts the reason in *reason.
    bool Open(const std::string& path, std::string* reason);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

    uint64_t Size() const override { return m_size; }
    // A file's size is measured at Open; a drive's comes from its geometry (drive.h).
    void SetSize(uint64_t size);
    // For scattered small reads (probing block headers here and there): no read-ahead
    // window, and the system told not to read ahead either, so a probe costs one block.
    // Call after Open; the next Open reads ahead again.
    void SetRandomAccess();
    // For reading the file through from a point forwards: a thread of the file's own reads the
    // windows after the one in use, so that the copies out of the system overlap the caller's
    // work on the window before. A read anywhere else ends it, and reads go on as without it.
    // Call after Open; the next Open reads without it again.
    void SetReadAhead();
    // Reads never go past Size(), whatever the file holds beyond it.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;
    const uint8_t* View(uint64_t offset, size_t n) override;
    // From the file system's record of holes (a drive has none).
    uint64_t NextData(uint64_t offset) override;
    uint64_t NextHole(uint64_t offset) override;

    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };

  private:
    struct Ahead;
    // True when the window holds [offset, offset + n), filling it if need be.
    bool Cover(uint64_t offset, size_t n);
    // Makes the read-ahead's window starting at `start` the window in use; false when that is
    // not the next one it reads (the read-ahead has then ended).
    bool TakeAhead(uint64_t start);
    void StopAhead();
    int64_t ReadDirect(uint64_t offset, void* buffer, size_t n);

    int m_fd = -1;
    uint64_t m_size = 0;
    std::unique_ptr<uint8_t, FreeDeleter> m_window;  // kWindowSize bytes, page-aligned
    // The window in use: m_window, or one the read-ahead filled.
    const uint8_t* m_windowData = nullptr;
    bool m_readAhead = false;        // asked for and not ended by a jump
    std::unique_ptr<Ahead> m_ahead;  // running
    // The window was last filled from m_windowStart and holds m_windowLength bytes from
    // there; fewer than asked means an error or a shorter file, read block by block then.
    bool m_windowFilled = false;
    uint64_t m_windowStart = 0;
    size_t m_windowLength = 0;
};

// A source over bytes held in memory; the bytes must outlive it.
class MemorySource final : public RandomAccessSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;
    const uint8_t* View(uint64_t offset, size_t n) override;

  private:
    const uint8_t* m_data;
    size_t m_size;
};

// Writes a whole file through a temporary name beside it and a rename, so that a failed
// write or a crash never leaves a half-written output behind. What is not a regular file (a
// FIFO, a device, "-" for standard output) is written straight, since renaming over it would
// replace it. A symlink is followed: the file is replaced beside its final target and the
// link stays. A file replaced keeps its permissions. Every failure also leaves the system's
// reason in errno (Discard keeps it), for callers that take no reason text.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // discards an uncommitted file
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Create(const std::string& path, std::string* reason);
    bool Write(const void* data, size_t n, std::string* reason);
    // Moves the write position, for formats that patch their headers once written.
    bool Seek(uint64_t offset, std::string* reason);
    bool Commit(std::string* reason);  // sync, close, rename over the target
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }
    // For writers that write the descriptor themselves; it stays the writer's.
    int Descriptor() const { return m_fd; }

  private:
    int m_fd = -1;
    bool m_straight = false;  // no temporary file: written in place
    int m_slot = -1;          // in the list the signal cleanup removes
    std::string m_path;
    std::string m_tempPath;
};

// True when path names the file open on fd: the same device and inode (links followed),
// or the same block or character device through another node. False when either is not
// there. Lets a copy refuse to replace its own source.
bool IsSameFile(int fd, const std::string& path);

// How CreateNewFile treats a file that is there already.
enum class CreateMode {
    Truncate,   // it is emptied and written
    Exclusive,  // it is kept, and the call fails with EEXIST
    FreeName,   // it is kept, and the first free "name-2.ext", "name-3.ext", ... is made instead
};
// Opens a file for writing (O_CLOEXEC), created as the mode says. Exclusive and FreeName
// create with O_EXCL, so two writers never share one file, whatever the timing. Returns the
// descriptor and puts the path taken in *taken, or -1 with the system's reason in errno.
int CreateNewFile(const std::string& path, CreateMode mode, std::string* taken = nullptr);
// "dir/name.ext" with "-n" before the extension ("dir/name-n.ext"); at the end without one.
std::string NumberedPath(const std::string& path, int n);

// For command-line programs: SIGINT, SIGTERM or SIGHUP first remove the temporary files
// of uncommitted writers, then end the program as the signal would have (a shell reports
// 130, 143 or 129). A signal the program was started to ignore stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace quorvan

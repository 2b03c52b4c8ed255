#pragma once
// Files and raw drives: opened for shared reading, read at 64-bit offsets.

#include <cstddef>
#include <cstdint>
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
};

class ReadOnlyFile final : public RandomAccessSource {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() override;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens an existing file (or drive device) for reading, shared with other readers.
    // On failure returns false and puts the system's reason in *reason.
    bool Open(const std::string& path, std::string* reason);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

    uint64_t Size() const override { return m_size; }
    // A file's size is measured at Open; a drive's comes from its geometry (drive.h).
    void SetSize(uint64_t size) { m_size = size; }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

  private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// A source over bytes held in memory; the bytes must outlive it.
class MemorySource final : public RandomAccessSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

  private:
    const uint8_t* m_data;
    size_t m_size;
};

// Writes a whole file through a temporary name and a rename, so that a failed write
// never leaves a half-written output behind. What is not a regular file (a FIFO, a device,
// "-" for standard output) is written straight, since renaming over it would replace it.
// A symlink is followed: the file is replaced beside its final target and the link stays.
// A file written over keeps its mode. Every failure also leaves the system's reason in
// errno (Discard keeps it), for callers that take no reason text.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // discards an uncommitted file
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Create(const std::string& path, std::string* reason);
    bool Write(const void* data, size_t n, std::string* reason);
    bool Commit(std::string* reason);  // flush, close, rename over the target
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

// For command-line programs: SIGINT, SIGTERM or SIGHUP first remove the temporary files
// of uncommitted writers, then end the program as the signal would have (a shell reports
// 130, 143 or 129). A signal the program was started to ignore stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace quorvan

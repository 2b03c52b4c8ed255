// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/recording_fixtures.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::TempFile;

constexpr uint64_t kWindow = ReadOnlyFile::kWindowSize;

std::vector<uint8_t> RandomBytes(size_t n, uint64_t seed) {
    fixtures::Random random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = random.Byte();
    return bytes;
}

struct Read {
    uint64_t offset;
    size_t n;
};

// What a read of the file must give: the bytes that lie below the size. Without the window
// (random access), nothing is in place.
void ExpectRead(ReadOnlyFile& file, const std::vector<uint8_t>& bytes, uint64_t size, Read r,
                bool window = true) {
    std::vector<uint8_t> got(r.n + 1, 0xA5);
    const uint64_t end = std::min<uint64_t>(r.offset + r.n, size);
    const size_t want = r.offset < size ? static_cast<size_t>(end - r.offset) : 0;
    ASSERT_EQ(file.ReadAt(r.offset, got.data(), r.n), static_cast<int64_t>(want))
        << r.offset << "+" << r.n;
    if (want) EXPECT_EQ(std::memcmp(got.data(), bytes.data() + r.offset, want), 0) << r.offset;
    EXPECT_EQ(got[want], 0xA5) << "wrote past the count at " << r.offset;
    // In place: whatever lies below the size inside one window, never past the size.
    const uint64_t start = r.offset & ~(kWindow - 1);
    const bool inPlace = window && r.offset + r.n <= size && r.offset + r.n <= start + kWindow;
    const uint8_t* view = file.View(r.offset, r.n);
    EXPECT_EQ(view != nullptr, inPlace) << r.offset << "+" << r.n;
    if (view) EXPECT_EQ(std::memcmp(view, bytes.data() + r.offset, r.n), 0) << r.offset;
}

TEST(ReadOnlyFileWindow, ReadsInEveryOrderGiveTheFileBytes) {
    // Not a whole number of blocks or windows, so the last window is short.
    const std::vector<uint8_t> bytes = RandomBytes(2 * kWindow + 5 * 4096 + 1234, 5);
    TempFile temp("window.bin", bytes);
    const uint64_t size = bytes.size();
    const uint64_t lastBlock = (size / 4096 - 1) * 4096;

    struct Case {
        const char* name;
        std::vector<Read> reads;
    };
    std::vector<Case> cases = {{"forwards", {}}, {"backwards", {}}, {"across edges", {}}};
    for (uint64_t at = 0; at + 4096 <= size; at += 4096) cases[0].reads.push_back({at, 4096});
    for (uint64_t at = lastBlock + 4096; at > 0; at -= 4096)
        cases[1].reads.push_back({at - 4096, 4096});
    cases[2].reads = {
        {kWindow - 100, 4096},         // across the first window's edge
        {kWindow - 4096, 4096},        // the last block of a window, then the next
        {kWindow, 4096},               //
        {2 * kWindow - 1, 2},          //
        {10, kWindow + 5000},          // larger than the window
        {size - 1000, 4096},           // the short tail
        {size - 4096, 4096},           //
        {size, 4096},                  // at the end
        {size + 5 * kWindow, 4096},    // beyond it
        {3, 1},                        // back at the start
        {2 * kWindow + 20480, 70000},  // inside the last window
    };
    Case random{"random", {}};
    fixtures::Random pick(9);
    for (int i = 0; i < 300; ++i)
        random.reads.push_back(
            {pick.Below(static_cast<uint32_t>(size + 100)), 1 + pick.Below(9000)});
    cases.push_back(random);

    for (const Case& c : cases) {
        for (bool randomAccess : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (randomAccess ? ", random access" : ""));
            ReadOnlyFile file;
            std::string reason;
            ASSERT_TRUE(file.Open(temp.path(), &reason)) << reason;
            ASSERT_EQ(file.Size(), size);
            if (randomAccess) file.SetRandomAccess();
            for (const Read& r : c.reads) ExpectRead(file, bytes, size, r, !randomAccess);
        }
    }
}

TEST(ReadOnlyFileWindow, NeverReadsPastTheMeasuredSize) {
    const std::vector<uint8_t> bytes = RandomBytes(3 * 4096, 6);
    TempFile temp("measured.bin", bytes);
    ReadOnlyFile file;
    std::string reason;
    ASSERT_TRUE(file.Open(temp.path(), &reason)) << reason;
    // Bytes added after the size was measured are not read, in the window or around it.
    {
        std::ofstream grow(temp.path(), std::ios::binary | std::ios::app);
        const std::vector<uint8_t> more = RandomBytes(kWindow + 4096, 7);
        grow.write(reinterpret_cast<const char*>(more.data()), std::streamsize(more.size()));
    }
    for (Read r : {Read{0, 4096}, Read{2 * 4096, 4096}, Read{3 * 4096, 4096}, Read{100, kWindow}})
        ExpectRead(file, bytes, bytes.size(), r);
    // A drive's size from its geometry bounds its reads the same way.
    file.SetSize(4096 + 512);
    for (Read r : {Read{0, 4096}, Read{4096, 4096}, Read{4096 + 512, 4096}})
        ExpectRead(file, bytes, 4096 + 512, r);
}

// A socket bound to a path in the temp folder, removed again on destruction.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path) : m_path(path) {
        ::unlink(path.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_bound = m_fd >= 0 && path.size() < sizeof address.sun_path &&
                  ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (m_fd >= 0) ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    bool bound() const { return m_bound; }

  private:
    std::string m_path;
    int m_fd = -1;
    bool m_bound = false;
};

TEST(ReadOnlyFileKinds, OnlyRegularFilesAndBlockDevicesOpen) {
    TempFile regular("kinds.zrf", RandomBytes(8192, 8));
    const std::string fifo = testing::TempDir() + "/kinds.fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    BoundSocket socket(testing::TempDir() + "/kinds.sock");
    ASSERT_TRUE(socket.bound());

    struct Case {
        std::string path;
        bool opens;
        std::string reason;
    };
    const Case cases[] = {
        {regular.path(), true, ""},
        {fifo, false, "a FIFO is neither a regular file nor a block device"},
        {"/dev/zero", false, "a character device is neither a regular file nor a block device"},
        {"/dev/null", false, "a character device is neither a regular file nor a block device"},
        {testing::TempDir() + "/kinds.sock", false,
         "a socket is neither a regular file nor a block device"},
        {testing::TempDir(), false, "Is a directory"},
        {testing::TempDir() + "/no-such-file", false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReadOnlyFile file;
        std::string reason;
        // A FIFO without a writer must not hold Open; should it block, a writer set free.
        auto opened = std::async(std::launch::async, [&] { return file.Open(c.path, &reason); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "Open blocked";
            const int unblock = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            if (unblock >= 0) ::close(unblock);
            continue;
        }
        EXPECT_EQ(opened.get(), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        EXPECT_EQ(reason, c.reason);
        if (c.opens) EXPECT_EQ(file.Size(), 8192u);
    }
    ::unlink(fifo.c_str());
}

// A device, FIFO or folder at the output's name is never replaced by a plain file: a FIFO
// (as a device) takes the bytes straight, a folder is refused.
TEST(AtomicFileWriter, ReplacesOnlyRegularFiles) {
    fixtures::TempFolder folder;
    const std::string fifo = folder / "fifo";
    const std::string sub = folder / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    {
        AtomicFileWriter out;
        std::string reason;
        EXPECT_FALSE(out.Create(sub, &reason));
        EXPECT_EQ(reason, "Is a directory");
    }
    {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        AtomicFileWriter out;
        std::string reason;
        ASSERT_TRUE(out.Create(fifo, &reason)) << reason;
        ASSERT_TRUE(out.Write("new", 3, &reason)) << reason;
        ASSERT_TRUE(out.Commit(&reason)) << reason;
        char got[8] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 3);
        EXPECT_STREQ(got, "new");
        ::close(reader);
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"fifo", "folder"}));

    const std::string file = folder / "out";
    fixtures::WriteFileText(file, "old");
    AtomicFileWriter out;
    ASSERT_TRUE(out.Create(file, nullptr));
    ASSERT_TRUE(out.Write("new", 3, nullptr));
    ASSERT_TRUE(out.Commit(nullptr));
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SameFile, TheSameFileByAnyNameAndNothingElse) {
    fixtures::TempFolder folder;
    const std::string file = folder / "rec.zrf", other = folder / "other.zrf";
    fixtures::WriteFileText(file, "recording");
    fixtures::WriteFileText(other, "recording");  // equal bytes, another file
    ASSERT_EQ(::link(file.c_str(), (folder / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("rec.zrf", (folder / "soft").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const struct {
        std::string path;
        bool same;
    } cases[] = {
        {file, true},
        {folder / "hard", true},
        {folder / "soft", true},
        {folder / "sub/../rec.zrf", true},
        {other, false},
        {folder / "missing.zrf", false},
        {folder.path(), false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSameFile(fd, c.path), c.same) << c.path;
    EXPECT_FALSE(IsSameFile(-1, file));
    ::close(fd);

    // A device through another node of it is the same device.
    const int null = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    const std::string node = folder / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        EXPECT_TRUE(IsSameFile(null, node));
    EXPECT_TRUE(IsSameFile(null, "/dev/null"));
    EXPECT_FALSE(IsSameFile(null, "/dev/zero"));
    ::close(null);
}

TEST(CreateNewFile, EachModeKeepsOrReplacesWhatIsThere) {
    fixtures::TempFolder folder;
    const std::string path = folder / "20100315-142501.ZRF";
    std::string taken;

    // Truncate: the file there is emptied and written.
    fixtures::WriteFileText(path, "old");
    int fd = CreateNewFile(path, CreateMode::Truncate, &taken);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(taken, path);
    EXPECT_EQ(Text(path), "");
    ::close(fd);

    // Exclusive: an existing file, and a link planted at the name, are left alone.
    fixtures::WriteFileText(path, "old");
    taken.clear();
    errno = 0;
    EXPECT_EQ(CreateNewFile(path, CreateMode::Exclusive, &taken), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(taken, "");
    EXPECT_EQ(Text(path), "old");
    const std::string planted = folder / "planted.ZRF";
    ASSERT_EQ(::symlink("victim", planted.c_str()), 0);
    EXPECT_EQ(CreateNewFile(planted, CreateMode::Exclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(std::ifstream(folder / "victim").good()) << "the link was followed";

    // FreeName: the next free number, each name made once even as names come and go.
    const std::vector<std::string> want = {folder / "20100315-142501-2.ZRF",
                                           folder / "20100315-142501-3.ZRF",
                                           folder / "20100315-142501-4.ZRF"};
    for (const std::string& name : want) {
        fd = CreateNewFile(path, CreateMode::FreeName, &taken);
        ASSERT_GE(fd, 0) << name;
        EXPECT_EQ(taken, name);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        ::close(fd);
    }
    EXPECT_EQ(Text(path), "old");
    ASSERT_EQ(::unlink(want[0].c_str()), 0);
    fd = CreateNewFile(path, CreateMode::FreeName, &taken);
    EXPECT_EQ(taken, want[0]);
    ::close(fd);
    // A free first name is taken as it is.
    fd = CreateNewFile(folder / "new.ZRF", CreateMode::FreeName, &taken);
    EXPECT_EQ(taken, folder / "new.ZRF");
    ::close(fd);
    // Another failure than a name in use ends the search at once.
    errno = 0;
    EXPECT_EQ(CreateNewFile(folder / "missing/x.ZRF", CreateMode::FreeName, &taken), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(CreateNewFile, NumberedNamesGoBeforeTheExtension) {
    const struct {
        const char* path;
        const char* numbered;
    } cases[] = {
        {"20100315-142501.ZRF", "20100315-142501-2.ZRF"},
        {"/rec/a.b/20100315-142501.ZRF", "/rec/a.b/20100315-142501-2.ZRF"},
        {"/rec/a.b/noextension", "/rec/a.b/noextension-2"},
        {"/rec/.hidden", "/rec/.hidden-2"},
        {"clip.tar.zrf", "clip.tar-2.zrf"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedPath(c.path, 2), c.numbered) << c.path;
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/drive_list.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;

// A sysfs block folder and a device folder of our own: each disk an attribute folder and a
// sparse file that stands for the device (measured as a disk image is).
class FakeDisks {
  public:
    FakeDisks() : m_root(fixtures::TempFile("disks").path()) {
        fs::create_directories(m_root + "/sys/block");
        fs::create_directories(m_root + "/dev");
    }
    ~FakeDisks() { fs::remove_all(m_root); }

    // removable: "0", "1", or "" for no attribute; rotational likewise.
    void Add(const std::string& name, uint64_t bytes, const std::string& removable = "0",
             const std::string& rotational = "1", bool device = true) {
        const std::string sys = m_root + "/sys/block/" + name;
        fs::create_directories(sys + "/queue");
        if (!removable.empty()) std::ofstream(sys + "/removable") << removable << "\n";
        if (!rotational.empty()) std::ofstream(sys + "/queue/rotational") << rotational << "\n";
        if (!device) return;
        std::ofstream(Device(name));
        fs::resize_file(Device(name), bytes);
    }
    std::string Device(const std::string& name) const { return m_root + "/dev/" + name; }
    DriveRoots Roots() const { return {m_root + "/sys/block", m_root + "/dev"}; }

  private:
    std::string m_root;
};

TEST(DriveList, ListsTheStatedExample) {
    EXPECT_EQ(DriveLine(1, uint32_t(DriveMediaType::Fixed), 250059350016),
              "DISK1  Fixed          238475 MB");
    FakeDisks disks;
    disks.Add("sda", 1 << 20);
    disks.Add("sdb", 250059350016);
    DriveListModel model;
    model.Load(disks.Roots());
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.Lines()[0], "DISK0  Fixed               1 MB");
    EXPECT_EQ(model.Lines()[1], "DISK1  Fixed          238475 MB");
}

// Drive 1 does not open: two lines, and the second opens drive 2.
TEST(DriveList, SkipsADriveThatDoesNotOpenAndKeepsTheNumbers) {
    FakeDisks disks;
    disks.Add("sda", 8 << 20);
    disks.Add("sdb", 8 << 20, "0", "1", /*device=*/false);
    disks.Add("sdc", 16 << 20);
    DriveListModel model;
    model.Load(disks.Roots());
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.Lines()[0].substr(0, 6), "DISK0 ");
    EXPECT_EQ(model.Lines()[1].substr(0, 6), "DISK2 ");
    EXPECT_EQ(model.ChosenPath(), disks.Device("sda"));  // OK without touching the list
    model.Choose(-1);                                    // no line chosen: kept
    EXPECT_EQ(model.ChosenPath(), disks.Device("sda"));
    model.Choose(1);
    EXPECT_EQ(model.ChosenPath(), disks.Device("sdc"));
    model.Choose(2);  // past the list: kept
    EXPECT_EQ(model.ChosenPath(), disks.Device("sdc"));
    EXPECT_EQ(DrivePath(2, disks.Roots()), disks.Device("sdc"));
}

// Loop, RAM and compressed-RAM devices take no number; drives 10 and above never appear.
TEST(DriveList, NumbersOnlyTheFirstTenDisks) {
    FakeDisks disks;
    for (const char* name : {"loop0", "ram0", "zram0"}) disks.Add(name, 1 << 20);
    for (char c = 'a'; c <= 'l'; ++c) disks.Add(std::string("sd") + c, 1 << 20);
    const std::vector<DriveEntry> drives = ListDrives(disks.Roots());
    ASSERT_EQ(drives.size(), 10u);
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(drives[n].number, n);
        EXPECT_EQ(drives[n].path, disks.Device(std::string("sd") + char('a' + n)));
    }
    EXPECT_EQ(DrivePath(10, disks.Roots()), "");
    DriveListModel model;
    model.Load(disks.Roots());
    EXPECT_EQ(model.Count(), 10);
    EXPECT_EQ(model.Lines().back().substr(0, 6), "DISK9 ");
    // A list handed over with more entries or higher numbers keeps to drives 0-9.
    std::vector<DriveEntry> many(12);
    for (int n = 0; n < 12; ++n) many[n] = DriveEntry{n + 5, "/dev/x", 1 << 20, 12};
    model.Load(many);
    EXPECT_EQ(model.Count(), 5);
}

TEST(DriveList, TheMediaTypeComesFromTheDevicesAttributes) {
    struct Case {
        const char* name;
        const char* removable;
        const char* rotational;
        const char* shown;
    } cases[] = {
        {"sda", "0", "1", "Fixed"},     {"sdb", "0", "0", "Fixed"},  // a solid-state disk
        {"sdc", "1", "1", "Removable"}, {"sdd", "", "1", "Fixed"},
        {"sde", "", "", "Unknown"},     {"fd0", "1", "1", "Floppy"},
    };
    FakeDisks disks;
    for (const Case& c : cases) disks.Add(c.name, 3 << 20, c.removable, c.rotational);
    std::vector<DriveEntry> drives = ListDrives(disks.Roots());
    ASSERT_EQ(drives.size(), std::size(cases));
    // fd0 sorts first.
    EXPECT_EQ(std::string(MediaTypeName(drives[0].mediaType)), "Floppy");
    for (size_t i = 0; i + 1 < std::size(cases); ++i)
        EXPECT_EQ(std::string(MediaTypeName(drives[i + 1].mediaType)), cases[i].shown)
            << cases[i].name;
    EXPECT_EQ(DriveLine(0, 0, 0), "DISK0  Unknown             0 MB");
    EXPECT_EQ(DriveLine(3, 11, 5ull << 30), "DISK3  Removable        5120 MB");
}

TEST(DriveList, NoDrivesGiveAnEmptyPath) {
    DriveListModel model;
    model.Load(DriveRoots{"/nonexistent/sys/block", "/nonexistent/dev"});
    EXPECT_EQ(model.Count(), 0);
    EXPECT_TRUE(model.Unlisted().empty());  // no whole-disk device at all
    EXPECT_EQ(model.ChosenPath(), "");
}

// The survey as a user without rights to the disks makes it: root surveys from a child
// process that has given its rights up, so the device nodes' modes apply. False where root
// cannot give them up (a user namespace without the nobody user).
bool UnlistedAsUser(const DriveRoots& roots, std::vector<UnlistedDrive>* unlisted) {
    if (::geteuid() != 0) {
        *unlisted = SurveyDrives(roots).unlisted;
        return true;
    }
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        for (const UnlistedDrive& d : SurveyDrives(roots).unlisted)
            out += d.path + "|" + std::to_string(d.error) + "|" + d.group + "|" +
                   (d.groupMayRead ? "1" : "0") + "\n";
        const ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        UnlistedDrive d;
        std::string error, mayRead;
        std::getline(fields, d.path, '|');
        std::getline(fields, error, '|');
        std::getline(fields, d.group, '|');
        std::getline(fields, mayRead, '|');
        d.error = std::stoi(error);
        d.groupMayRead = mayRead == "1";
        unlisted->push_back(d);
    }
    return true;
}

// Each disk left out says why: no device node, no rights (with the group that has them), or
// no capacity; the listed ones keep their numbers.
TEST(DriveList, SaysWhyADiskIsNotListed) {
    FakeDisks disks;
    disks.Add("sda", 1 << 20);
    disks.Add("sdb", 1 << 20, "0", "1", /*device=*/false);
    disks.Add("sdc", 1 << 20);
    disks.Add("sdd", 1 << 20);
    disks.Add("sde", 1 << 20, "0", "1", /*device=*/false);
    fs::create_directory(disks.Device("sde"));  // opens, but has no capacity
    // Readable by the group, and by its owner alone; as root the group is "disk".
    const bool root = ::geteuid() == 0;
    const group* diskGroup = root ? ::getgrnam("disk") : nullptr;
    const gid_t gid = diskGroup ? diskGroup->gr_gid : ::getegid();
    ASSERT_EQ(::chown(disks.Device("sdc").c_str(), uid_t(-1), gid), 0);
    ASSERT_EQ(::chmod(disks.Device("sdc").c_str(), root ? 0640 : 0040), 0);
    ASSERT_EQ(::chmod(disks.Device("sdd").c_str(), root ? 0600 : 0000), 0);
    const group* named = ::getgrgid(gid);
    ASSERT_NE(named, nullptr);
    const std::string groupName = named->gr_name;

    std::vector<UnlistedDrive> unlisted;
    if (!UnlistedAsUser(disks.Roots(), &unlisted)) {
        // Root keeps its rights here: the two unreadable nodes open, the other reasons hold.
        unlisted = SurveyDrives(disks.Roots()).unlisted;
        ASSERT_EQ(unlisted.size(), 2u);
        EXPECT_EQ(unlisted[0].error, ENOENT);
        EXPECT_EQ(unlisted[1].path, disks.Device("sde"));
        EXPECT_EQ(unlisted[1].error, 0);
        GTEST_SKIP() << "no unprivileged user to survey the unreadable nodes as";
    }
    ASSERT_EQ(unlisted.size(), 4u);
    EXPECT_EQ(unlisted[0].path, disks.Device("sdb"));
    EXPECT_EQ(unlisted[0].error, ENOENT);
    EXPECT_EQ(unlisted[1].path, disks.Device("sdc"));
    EXPECT_EQ(unlisted[1].error, EACCES);
    EXPECT_EQ(unlisted[1].group, groupName);
    if (diskGroup) EXPECT_EQ(unlisted[1].group, "disk");
    EXPECT_TRUE(unlisted[1].groupMayRead);
    EXPECT_EQ(unlisted[2].path, disks.Device("sdd"));
    EXPECT_EQ(unlisted[2].error, EACCES);
    EXPECT_FALSE(unlisted[2].groupMayRead);
    EXPECT_EQ(unlisted[3].path, disks.Device("sde"));
    EXPECT_EQ(unlisted[3].error, 0);

    // The model keeps them beside its lines.
    DriveListModel model;
    model.Load(disks.Roots());
    EXPECT_EQ(model.Lines()[0].substr(0, 6), "DISK0 ");
    const size_t left = model.Unlisted().size();
    EXPECT_EQ(left + size_t(model.Count()), 5u);
    model.Load(std::vector<DriveEntry>{});
    EXPECT_TRUE(model.Unlisted().empty());
}

}  // namespace
}  // namespace quorvan

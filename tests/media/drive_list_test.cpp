#include "media/drive_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(model.ChosenPath(), "");
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
// The store of bookmarks, resume points and recent opens: changes that survive a new store
// on the same file, the file replaced whole rather than rewritten, a damaged file refused
// and kept, and the recent list and resume points over a run of opens and restarts.

#include "app/session/bookmark_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::TempFolder;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

const RecordingIdentity kFile{"/rec/a.ZRF", 4096 * 10, false, {}, {}};

Bookmark At(uint64_t position, const char* name, int camera = 0) {
    return {position, 0, "2026-05-01 10:00:37", camera, QString::fromUtf8(name)};
}

std::vector<QString> Names(const std::vector<Bookmark>& list) {
    std::vector<QString> names;
    for (const Bookmark& b : list) names.push_back(b.name);
    return names;
}

TEST(BookmarkStore, AddRenameDeleteSurviveANewStoreOnTheFile) {
    TempFolder dir;
    const QString path = Q(dir / "data/quorvan/bookmarks.json");  // the folders are made
    {
        BookmarkStore store(path);
        ASSERT_TRUE(store.Load());
        QString reason;
        ASSERT_TRUE(store.AddBookmark(kFile, At(8192, "дверь", 2), &reason))
            << reason.toStdString();
        ASSERT_TRUE(store.AddBookmark(kFile, At(0, "start")));
        ASSERT_TRUE(store.AddBookmark(kFile, At(4096, "")));
        ASSERT_TRUE(store.RenameBookmark(kFile, 1, "middle"));
        ASSERT_TRUE(store.AddBookmark(kFile, {12288, 20480, "", 0, "span"}));
        ASSERT_TRUE(store.RemoveBookmark(kFile, 0));
        EXPECT_FALSE(store.RemoveBookmark(kFile, 7));  // no such one: nothing changes
        EXPECT_FALSE(store.RenameBookmark(kFile, -1, "x"));
        // A span's end after its start only.
        EXPECT_FALSE(store.SetBookmarkEnd(kFile, 1, 8192, "t"));
        EXPECT_FALSE(store.SetBookmarkEnd(kFile, 1, 4096, "t"));
        EXPECT_TRUE(store.SetBookmarkEnd(kFile, 1, 16384, "2026-05-01 10:00:40"));
    }
    BookmarkStore reopened(path);
    ASSERT_TRUE(reopened.Load());
    const std::vector<Bookmark> list = reopened.Bookmarks(kFile);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(Names(list), (std::vector<QString>{"middle", QString::fromUtf8("дверь"), "span"}));
    Bookmark door = At(8192, "дверь", 2);
    door.end = 16384;
    door.endTime = "2026-05-01 10:00:40";
    EXPECT_EQ(list[1], door);
    EXPECT_EQ(list[2].end, 20480u);
    EXPECT_EQ(list[0].position, 4096u);

    // Another recording, or the same path at another size, has none.
    RecordingIdentity grown = kFile;
    grown.size += 4096;
    EXPECT_TRUE(reopened.Bookmarks(grown).empty());
    // A drive by its model and serial, under whatever device name.
    const RecordingIdentity sda{"/dev/sda", 1 << 30, true, "WDC WD10", "SN123"};
    const RecordingIdentity sdb{"/dev/sdb", 1 << 30, true, "WDC WD10", "SN123"};
    ASSERT_TRUE(reopened.AddBookmark(sda, At(0, "disk")));
    EXPECT_EQ(Names(reopened.Bookmarks(sdb)), std::vector<QString>{"disk"});
    // Without them the device's path and size are all there is.
    const RecordingIdentity bare{"/dev/sdb", 1 << 30, true, {}, {}};
    EXPECT_TRUE(reopened.Bookmarks(bare).empty());
}

TEST(BookmarkStore, TheFileIsReplacedWholeAndReadsBackAsJson) {
    TempFolder dir;
    const std::string file = dir / "bookmarks.json";
    BookmarkStore store(Q(file));
    ASSERT_TRUE(store.AddBookmark(kFile, At(0, "one")));
    // A link to the old file still holds the old bytes: the new ones went to another file
    // that was renamed over it, never written into the old one in place.
    fs::create_hard_link(file, dir / "before.json");
    const std::string before = ReadAll(file);
    ASSERT_TRUE(store.AddBookmark(kFile, At(4096, "two")));
    EXPECT_EQ(ReadAll(dir / "before.json"), before);
    EXPECT_NE(ReadAll(file), before);
    // Nothing left beside it.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"before.json", "bookmarks.json"}));

    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(file)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.object()["version"].toInt(), 1);
    EXPECT_EQ(doc.object()["recordings"].toArray().size(), 1);
}

TEST(BookmarkStore, ADamagedFileIsRefusedKeptAndSetAsideOnlyWhenAsked) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", R"({"version":1,"recent":[],"recordings":[{"key":"file:1:/a","bo)"},
        {"not an object", "[1,2,3]"},
        {"a newer version", R"({"version":2,"recent":[],"recordings":[]})"},
        {"no recordings", R"({"version":1,"recent":[]})"},
        {"a recording without key", R"({"version":1,"recent":[],"recordings":[{"bookmarks":[]}]})"},
        {"a position as text",
         R"({"version":1,"recent":[],"recordings":[{"key":"k","bookmarks":[{"position":"12"}]}]})"},
        {"a negative position",
         R"({"version":1,"recent":[],"recordings":[{"key":"k","bookmarks":[{"position":-4096}]}]})"},
        {"binary", std::string("\x00\xff\xfe garbage", 12)},
        {"an end before the start",
         R"({"version":1,"recent":[],"recordings":[{"key":"k","bookmarks":[{"position":8192,"end":4096}]}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "bookmarks.json";
        fixtures::WriteFileText(file, c.bytes);
        BookmarkStore store(Q(file));
        QString reason;
        EXPECT_FALSE(store.Load(&reason));
        EXPECT_TRUE(store.IsDamaged());
        EXPECT_FALSE(reason.isEmpty());
        // Nothing written over it, by any change.
        EXPECT_FALSE(store.AddBookmark(kFile, At(0, "x")));
        EXPECT_FALSE(store.SetResume(kFile, {4096, ""}));
        EXPECT_FALSE(store.NoteOpened({"/rec/a.ZRF", false}));
        EXPECT_TRUE(store.Bookmarks(kFile).empty());
        EXPECT_EQ(ReadAll(file), c.bytes);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"bookmarks.json"});

        // The user's choice: kept beside, under another name, and a fresh store.
        ASSERT_TRUE(store.StartAfresh());
        EXPECT_EQ(store.SetAsidePath(), Q(file + ".damaged"));
        EXPECT_EQ(ReadAll(file + ".damaged"), c.bytes);
        EXPECT_FALSE(store.IsDamaged());
        EXPECT_TRUE(store.AddBookmark(kFile, At(0, "x")));
        BookmarkStore again(Q(file));
        EXPECT_TRUE(again.Load());
        EXPECT_EQ(again.Bookmarks(kFile).size(), 1u);
    }
}

TEST(BookmarkStore, ASecondSetAsideTakesTheNextFreeName) {
    TempFolder dir;
    const std::string file = dir / "bookmarks.json";
    fixtures::WriteFileText(file + ".damaged", "old");
    fixtures::WriteFileText(file, "{");
    BookmarkStore store(Q(file));
    EXPECT_FALSE(store.Load());
    ASSERT_TRUE(store.StartAfresh());
    EXPECT_EQ(ReadAll(file + ".damaged"), "old");
    EXPECT_EQ(ReadAll(file + ".damaged-2"), "{");
}

// A run of opens, positions left at and restarts (a new store on the same file), with the
// recent list and the resume point expected after each step.
TEST(BookmarkStore, RecentFilesAndResumeOverOpensAndRestarts) {
    enum Step { Open, LeaveAt, Restart, Finish };
    const struct {
        Step step;
        const char* path;
        uint64_t position;
        std::vector<QString> recent;     // newest first
        std::optional<uint64_t> resume;  // of path
    } steps[] = {
        {Open, "/r/a.ZRF", 0, {"/r/a.ZRF"}, std::nullopt},
        {LeaveAt, "/r/a.ZRF", 40960, {"/r/a.ZRF"}, 40960},
        {Restart, "/r/a.ZRF", 0, {"/r/a.ZRF"}, 40960},
        {Open, "/r/b.ZRF", 0, {"/r/b.ZRF", "/r/a.ZRF"}, std::nullopt},
        {LeaveAt, "/r/b.ZRF", 8192, {"/r/b.ZRF", "/r/a.ZRF"}, 8192},
        {Open, "/r/a.ZRF", 0, {"/r/a.ZRF", "/r/b.ZRF"}, 40960},  // to the top, once
        {Restart, "/r/b.ZRF", 0, {"/r/a.ZRF", "/r/b.ZRF"}, 8192},
        {Finish, "/r/b.ZRF", 0, {"/r/a.ZRF", "/r/b.ZRF"}, std::nullopt},  // played to the end
        {Restart, "/r/a.ZRF", 0, {"/r/a.ZRF", "/r/b.ZRF"}, 40960},
    };
    TempFolder dir;
    const QString file = Q(dir / "bookmarks.json");
    auto store = std::make_unique<BookmarkStore>(file);
    ASSERT_TRUE(store->Load());
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(++n);
        const RecordingIdentity id{s.path, 1 << 20, false, {}, {}};
        switch (s.step) {
            case Open:
                ASSERT_TRUE(store->NoteOpened({s.path, false}));
                break;
            case LeaveAt:
                ASSERT_TRUE(store->SetResume(id, {s.position, "2026-05-01 10:00:37"}));
                break;
            case Finish:
                ASSERT_TRUE(store->ClearResume(id));
                break;
            case Restart:
                store = std::make_unique<BookmarkStore>(file);
                ASSERT_TRUE(store->Load());
                break;
        }
        std::vector<QString> recent;
        for (const RecentRecording& r : store->Recent()) recent.push_back(r.path);
        EXPECT_EQ(recent, s.recent);
        const auto resume = store->Resume(id);
        EXPECT_EQ(resume ? std::optional(resume->position) : std::nullopt, s.resume);
    }
    // b, watched through, has nothing left to remember and is not kept.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(file.toStdString())));
    EXPECT_EQ(doc.object()["recordings"].toArray().size(), 1);
}

TEST(BookmarkStore, TheListsKeepTheirLimitsAndBookmarksOutliveResumePoints) {
    TempFolder dir;
    BookmarkStore store(Q(dir / "bookmarks.json"));
    auto id = [](int i) {
        return RecordingIdentity{QStringLiteral("/r/%1.ZRF").arg(i), 4096, false, {}, {}};
    };
    ASSERT_TRUE(store.AddBookmark(id(0), At(0, "kept")));
    for (int i = 0; i <= kMaxResumePoints; ++i) {
        ASSERT_TRUE(store.NoteOpened({id(i).path, i % 2 == 1}));
        ASSERT_TRUE(store.SetResume(id(i), {uint64_t(i) * 4096, ""}));
    }
    BookmarkStore reopened(store.FilePath());
    ASSERT_TRUE(reopened.Load());
    // The oldest recording lost its position only.
    EXPECT_FALSE(reopened.Resume(id(0)));
    EXPECT_EQ(Names(reopened.Bookmarks(id(0))), std::vector<QString>{"kept"});
    EXPECT_EQ(reopened.Resume(id(1))->position, 4096u);
    EXPECT_EQ(reopened.Resume(id(kMaxResumePoints))->position, uint64_t(kMaxResumePoints) * 4096);
    const std::vector<RecentRecording> recent = reopened.Recent();
    ASSERT_EQ(int(recent.size()), kMaxRecentRecordings);
    EXPECT_EQ(recent.front(), (RecentRecording{id(kMaxResumePoints).path, false}));
    EXPECT_EQ(recent.back(), (RecentRecording{id(kMaxResumePoints - 9).path, true}));
}

TEST(BookmarkStore, ADriveIsKnownByTheModelAndSerialTheKernelLists) {
    TempFolder sys;
    fs::create_directories(sys / "class/block/sdb/device");
    fs::create_directories(sys / "class/block/nvme0n1/device");
    fixtures::WriteFileText(sys / "class/block/sdb/device/model", "WDC WD10EZEX   \n");
    fixtures::WriteFileText(sys / "class/block/sdb/device/serial", "WD-123\n");
    fixtures::WriteFileText(sys / "class/block/nvme0n1/device/wwid", "eui.0025\n");
    const struct {
        const char* path;
        bool isDrive;
        const char* key;
    } cases[] = {
        {"/dev/sdb", true, "drive:WDC WD10EZEX:WD-123"},
        {"/dev/sdc", true, "file:100:/dev/sdc"},          // nothing listed
        {"/dev/nvme0n1", true, "file:100:/dev/nvme0n1"},  // a wwid but no model
        {"/images/sdb", true, "file:100:/images/sdb"},    // an image named like a device
        {"/dev/sdb", false, "file:100:/dev/sdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IdentifyRecording(c.path, 100, c.isDrive, Q(sys.path())).Key(), c.key);
    }
    // A relative path is the same recording as its absolute form, wherever it was typed.
    const QString absolute = QDir::current().absoluteFilePath(QStringLiteral("rec/demo.zrf"));
    for (const char* path : {"rec/demo.zrf", "./rec/../rec/demo.zrf"}) {
        SCOPED_TRACE(path);
        const RecordingIdentity id = IdentifyRecording(path, 100, false, Q(sys.path()));
        EXPECT_EQ(id.path, absolute);
        EXPECT_EQ(id.Key(), "file:100:" + absolute);
    }
}

TEST(BookmarkStore, TheDefaultFileIsInTheUsersDataFolder) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(BookmarkStore::DefaultPath(), "/x/data/quorvan/bookmarks.json");
    qputenv("XDG_DATA_HOME", "relative");  // not absolute: ignored, as the basedir rules say
    EXPECT_EQ(BookmarkStore::DefaultPath(),
              QDir::homePath() + "/.local/share/quorvan/bookmarks.json");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(BookmarkStore::DefaultPath(),
              QDir::homePath() + "/.local/share/quorvan/bookmarks.json");
    if (!saved.isNull()) qputenv("XDG_DATA_HOME", saved);
}

}  // namespace
}  // namespace quorvan

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/bookmark_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>

#include "platform/file.h"

namespace quorvan {
namespace {

// Keeps bookmarks, resume points and recent opens in memory as a copy of one JSON file. A change
// goes through Modify, which loads the file, runs a small function on the lists and saves them, so
// what memory held before is discarded. The getters hand out copies of the state last loaded and
// do not read the disk, so they are empty until a load has run. Entries are found by
// RecordingIdentity::Key, and Touch numbers each use, which later decides whose resume point goes.
// While m_damaged is set, Save refuses to write.
constexpr int kFormatVersion = 1;
// Anything larger is no file of ours; reading it whole would only cost memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// The reasons are technical, shown inside a translated message.
QString Why(const char* text) {
    return QString::fromUtf8(text);
}

QJsonObject ToJson(const Bookmark& b) {
    QJsonObject o;
    o["position"] = qint64(b.position);
    if (b.end) o["end"] = qint64(b.end);
    o["time"] = b.time;
    o["camera"] = b.camera;
    o["name"] = b.name;
    if (b.end) o["endTime"] = b.endTime;
    return o;
}

// Accepts whole numbers from 0 up. toInteger gives 0 for a number with a fraction, so 2.5 fails
// because 2.5 is not 0, while 0 and 7 pass; a missing key or the text "7" is no double.
bool IsCount(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() >= 0 && v.toDouble() == double(v.toInteger());
}

// False for a bookmark whose fields are of the wrong kinds.
bool FromJson(const QJsonValue& value, Bookmark* b) {
    if (!value.isObject()) return false;
    const QJsonObject o = value.toObject();
    if (!IsCount(o["position"])) return false;
    if (o.contains("end") && !IsCount(o["end"])) return false;
    if (o.contains("camera") && !IsCount(o["camera"])) return false;
    if ((o.contains("time") && !o["time"].isString()) ||
        (o.contains("name") && !o["name"].isString()))
        return false;
    b->position = uint64_t(o["position"].toInteger());
    b->end = uint64_t(o["end"].toInteger());
    b->camera = int(o["camera"].toInteger());
    b->time = o["time"].toString();
    b->name = o["name"].toString();
    b->endTime = o["endTime"].toString();
    // Either a moment or a span of at least one byte: position 100 with end 101 passes, with end
    // 100 it does not.
    return b->end == 0 || b->end > b->position;
}

}  // namespace

QString RecordingIdentity::Key() const {
    // A drive that lacks either part falls through to size and path, since a model alone would
    // give two disks of one kind the same key.
    if (isDrive && !model.isEmpty() && !serial.isEmpty())
        return QStringLiteral("drive:%1:%2").arg(model, serial);
    // The size goes in first and is digits only, the path last, so a percent sign in the path is
    // not taken for a place marker.
    return QStringLiteral("file:%1:%2").arg(size).arg(path);
}

namespace {

// A missing or unreadable attribute gives an empty string, which IdentifyRecording takes as not
// known. Trimming drops the line end and any padding around the value.
QString FirstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readLine(512)).trimmed();
}

}  // namespace

RecordingIdentity IdentifyRecording(const QString& path, uint64_t size, bool isDrive,
                                    const QString& sysRoot) {
    // A path as typed on a command line is relative to where the viewer started: known by
    // its absolute form, it is the same recording from anywhere and reopens from the list.
    RecordingIdentity id{
        QDir::cleanPath(QFileInfo(path).absoluteFilePath()), size, isDrive, {}, {}};
    if (!isDrive) return id;
    // /dev/disk/by-id/... and other links name the device they point to.
    const QFileInfo info(path);
    // The kernel lists block devices by name, so a link in /dev/disk/by-id to /dev/sdb must become
    // sdb to reach /sys/class/block/sdb/device/.
    const QString name = QFileInfo(info.isSymLink() ? info.symLinkTarget() : path).fileName();
    if (name.isEmpty() || !path.startsWith(QStringLiteral("/dev/"))) return id;
    const QString device =
        sysRoot + QStringLiteral("/class/block/") + name + QStringLiteral("/device/");
    id.model = FirstLine(device + QStringLiteral("model"));
    id.serial = FirstLine(device + QStringLiteral("serial"));
    // The wwid stands in only without a serial; with neither, Key uses size and path.
    if (id.serial.isEmpty()) id.serial = FirstLine(device + QStringLiteral("wwid"));
    return id;
}

QString BookmarkStore::DefaultPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value would make the file depend on the working directory, so it counts as unset.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quorvan/bookmarks.json");
}

BookmarkStore::BookmarkStore(QString filePath) : m_path(std::move(filePath)) {}

// Reads into local lists and moves them into the members only at the end, so a damaged file leaves
// both lists empty instead of holding the recordings read before the bad spot. The old state is
// cleared first, whichever way this ends.
bool BookmarkStore::Load(QString* reason) {
    auto damaged = [&](const QString& why) {
        m_damaged = true;
        m_damageReason = why;
        if (reason) *reason = why;
        return false;
    };
    m_damaged = false;
    m_damageReason.clear();
    m_entries.clear();
    m_recent.clear();
    m_counter = 0;
    QFile file(m_path);
    // Tested before opening, or a first run with no file yet would count as damage and block every
    // save.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return damaged(file.errorString());
    if (file.size() > kMaxFileBytes) return damaged(Why("file too large"));
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return damaged(QStringLiteral("%1 (offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject()) return damaged(Why("not a JSON object"));
    const QJsonObject root = document.object();
    // A missing version reads as 0 and fails too. A file in another format is thus marked damaged,
    // and Save leaves it alone.
    if (root["version"].toInt() != kFormatVersion) return damaged(Why("unknown version"));
    if (!root["recordings"].isArray() || !root["recent"].isArray())
        return damaged(Why("no list of recordings"));
    std::vector<Entry> entries;
    for (const QJsonValue& value : root["recordings"].toArray()) {
        const QJsonObject o = value.toObject();
        if (!value.isObject() || !o["key"].isString() || !o["bookmarks"].isArray())
            return damaged(Why("a recording without its key"));
        Entry entry;
        entry.key = o["key"].toString();
        entry.path = o["path"].toString();
        entry.used = o["used"].toInteger();
        for (const QJsonValue& b : o["bookmarks"].toArray()) {
            Bookmark bookmark;
            if (!FromJson(b, &bookmark)) return damaged(Why("a damaged bookmark"));
            entry.bookmarks.push_back(bookmark);
        }
        if (o.contains("resume")) {
            const QJsonObject r = o["resume"].toObject();
            if (!IsCount(r["position"])) return damaged(Why("a damaged position"));
            entry.resume = ResumePoint{uint64_t(r["position"].toInteger()), r["time"].toString()};
        }
        // Counting goes on from the highest use on file: with entries used 3, 9 and 5, the next
        // Touch gives 10.
        m_counter = std::max(m_counter, entry.used);
        entries.push_back(std::move(entry));
    }
    std::vector<RecentRecording> recent;
    for (const QJsonValue& value : root["recent"].toArray()) {
        const QJsonObject o = value.toObject();
        if (!value.isObject() || !o["path"].isString())
            return damaged(Why("a damaged recent file"));
        if (int(recent.size()) < kMaxRecentRecordings)
            recent.push_back({o["path"].toString(), o["drive"].toBool()});
    }
    m_entries = std::move(entries);
    m_recent = std::move(recent);
    return true;
}

// Moves the file out of the way, then lets Load find nothing there, which clears the damage and
// empties the lists. With no file at m_path only the load runs.
bool BookmarkStore::StartAfresh(QString* reason) {
    if (QFile::exists(m_path)) {
        QString aside = m_path + QStringLiteral(".damaged");
        for (int n = 2; QFile::exists(aside); ++n)
            aside = m_path + QStringLiteral(".damaged-%1").arg(n);
        QFile file(m_path);
        // Leaving before Load keeps a damaged store damaged, so it still refuses to write over the
        // file it could not move.
        if (!file.rename(aside)) {
            if (reason) *reason = file.errorString();
            return false;
        }
        m_setAside = aside;
    }
    return Load(reason);
}

bool BookmarkStore::Save(QString* reason) {
    auto failed = [&](const std::string& why) {
        if (reason) *reason = QString::fromStdString(why);
        return false;
    };
    // After a failed load the lists are empty, and writing them would wipe a file that may still
    // hold readable bookmarks.
    if (m_damaged) return failed(m_damageReason.toStdString());
    QJsonArray recordings;
    for (const Entry& e : m_entries) {
        QJsonObject o;
        o["key"] = e.key;
        o["path"] = e.path;
        o["used"] = qint64(e.used);
        QJsonArray bookmarks;
        for (const Bookmark& b : e.bookmarks) bookmarks.append(ToJson(b));
        o["bookmarks"] = bookmarks;
        if (e.resume)
            o["resume"] =
                QJsonObject{{"position", qint64(e.resume->position)}, {"time", e.resume->time}};
        recordings.append(o);
    }
    QJsonArray recent;
    for (const RecentRecording& r : m_recent)
        recent.append(QJsonObject{{"path", r.path}, {"drive", r.isDrive}});
    const QJsonObject root{
        {"version", kFormatVersion}, {"recent", recent}, {"recordings", recordings}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    AtomicFileWriter writer;
    std::string why;
    const std::string path = QFile::encodeName(m_path).toStdString();
    if (!writer.Create(path, &why) ||
        !writer.Write(bytes.constData(), size_t(bytes.size()), &why) || !writer.Commit(&why))
        return failed(why);
    return true;
}

// The load comes first because a change must work on the lists as they are on file now. A change
// returns false to refuse, which skips the save, so it has to check its arguments before altering
// anything: nothing here undoes half a change.
template <typename Change>
bool BookmarkStore::Modify(Change&& change, QString* reason) {
    QString why;
    if (!Load(&why)) {
        if (reason) *reason = why;
        return false;
    }
    if (!change()) {
        if (reason) *reason = Why("no such bookmark, or an end not after its start");
        return false;
    }
    return Save(reason);
}

// The pointer leads into m_entries and holds only until an entry is added or erased there. Null
// means nothing is stored for the key.
BookmarkStore::Entry* BookmarkStore::Find(const QString& key) {
    for (Entry& e : m_entries)
        if (e.key == key) return &e;
    return nullptr;
}

const BookmarkStore::Entry* BookmarkStore::Find(const QString& key) const {
    return const_cast<BookmarkStore*>(this)->Find(key);
}

// Finds or makes the entry and marks it the latest used. The caller must put something into a new
// one, or the next DropEmptyEntries removes it. The path is renewed because a drive's key does not
// hold it.
BookmarkStore::Entry& BookmarkStore::Touch(const RecordingIdentity& recording) {
    Entry* entry = Find(recording.Key());
    if (!entry) {
        m_entries.push_back({recording.Key(), recording.path, {}, std::nullopt, 0});
        entry = &m_entries.back();
    }
    entry->path = recording.path;
    entry->used = ++m_counter;
    return *entry;
}

// Ranks the entries that have a resume point by use and clears those past the limit: with 51, the
// least recently used loses its own. SetResume touches its entry first, so the new point has the
// highest number and stays.
void BookmarkStore::DropOldResumePoints() {
    std::vector<Entry*> resumed;
    for (Entry& e : m_entries)
        if (e.resume) resumed.push_back(&e);
    if (int(resumed.size()) <= kMaxResumePoints) return;
    std::sort(resumed.begin(), resumed.end(),
              [](const Entry* a, const Entry* b) { return a->used > b->used; });
    for (size_t i = kMaxResumePoints; i < resumed.size(); ++i) resumed[i]->resume.reset();
    // Done last, since erasing moves entries and the pointers in resumed would no longer fit.
    DropEmptyEntries();
}

void BookmarkStore::DropEmptyEntries() {
    // A recording with nothing left to remember goes.
    std::erase_if(m_entries, [](const Entry& e) { return !e.resume && e.bookmarks.empty(); });
}

std::vector<Bookmark> BookmarkStore::Bookmarks(const RecordingIdentity& recording) const {
    const Entry* entry = Find(recording.Key());
    return entry ? entry->bookmarks : std::vector<Bookmark>{};
}

std::optional<ResumePoint> BookmarkStore::Resume(const RecordingIdentity& recording) const {
    const Entry* entry = Find(recording.Key());
    return entry ? entry->resume : std::nullopt;
}

std::vector<RecentRecording> BookmarkStore::Recent() const {
    return m_recent;
}

bool BookmarkStore::AddBookmark(const RecordingIdentity& recording, const Bookmark& bookmark,
                                QString* reason) {
    return Modify(
        [&] {
            std::vector<Bookmark>& list = Touch(recording).bookmarks;
            // In the order of the recording, a new one after those at its position.
            const auto at = std::upper_bound(
                list.begin(), list.end(), bookmark,
                [](const Bookmark& a, const Bookmark& b) { return a.position < b.position; });
            // With positions 10, 20, 20 and 30, a new 20 goes in at index 3. The search needs a
            // sorted list, and no other change alters a position.
            list.insert(at, bookmark);
            return true;
        },
        reason);
}

bool BookmarkStore::RenameBookmark(const RecordingIdentity& recording, int index,
                                   const QString& name, QString* reason) {
    return Modify(
        [&] {
            Entry* entry = Find(recording.Key());
            if (!entry || index < 0 || index >= int(entry->bookmarks.size())) return false;
            entry->bookmarks[size_t(index)].name = name;
            return true;
        },
        reason);
}

bool BookmarkStore::RemoveBookmark(const RecordingIdentity& recording, int index, QString* reason) {
    return Modify(
        [&] {
            Entry* entry = Find(recording.Key());
            if (!entry || index < 0 || index >= int(entry->bookmarks.size())) return false;
            entry->bookmarks.erase(entry->bookmarks.begin() + index);
            // Comes after the last use of entry, which may itself be erased here if its final
            // bookmark went and it has no resume point.
            DropEmptyEntries();
            return true;
        },
        reason);
}

bool BookmarkStore::SetBookmarkEnd(const RecordingIdentity& recording, int index, uint64_t end,
                                   const QString& endTime, QString* reason) {
    return Modify(
        [&] {
            Entry* entry = Find(recording.Key());
            if (!entry || index < 0 || index >= int(entry->bookmarks.size())) return false;
            Bookmark& b = entry->bookmarks[size_t(index)];
            // Saving such an end would make FromJson refuse the bookmark at the next load and mark
            // the whole file damaged. An end of 0 is refused as well.
            if (end <= b.position) return false;
            b.end = end;
            b.endTime = endTime;
            return true;
        },
        reason);
}

bool BookmarkStore::SetResume(const RecordingIdentity& recording, const ResumePoint& point,
                              QString* reason) {
    return Modify(
        [&] {
            Touch(recording).resume = point;
            DropOldResumePoints();
            return true;
        },
        reason);
}

bool BookmarkStore::ClearResume(const RecordingIdentity& recording, QString* reason) {
    return Modify(
        [&] {
            if (Entry* entry = Find(recording.Key())) entry->resume.reset();
            DropEmptyEntries();
            return true;
        },
        reason);
}

bool BookmarkStore::NoteOpened(const RecentRecording& recent, QString* reason) {
    return Modify(
        [&] {
            // Taking out the equal record first avoids a duplicate: with A, B, C on the list,
            // opening C gives C, A, B. Equal means the same path and the same isDrive.
            std::erase(m_recent, recent);
            m_recent.insert(m_recent.begin(), recent);
            if (int(m_recent.size()) > kMaxRecentRecordings) m_recent.resize(kMaxRecentRecordings);
            return true;
        },
        reason);
}

}  // namespace quorvan

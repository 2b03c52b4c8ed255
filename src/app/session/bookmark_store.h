// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the viewer remembers of the recordings it opened, in one JSON file of the user's data
// folder: each recording's bookmarks and the position it was left at, and the recent opens.
// A recording is known by its path and size, or, for a drive whose model and serial are
// known, by those, so that a disk keeps its bookmarks under another device name.
//
// Every change reads the file as it is now, applies itself and replaces the file atomically,
// so that two windows do not lose each other's bookmarks. A file that cannot be read back is
// never written over: the store turns read-only until the user chooses to start afresh,
// which keeps the damaged file beside under another name.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvan {

struct RecordingIdentity {
    QString path;
    uint64_t size = 0;
    bool isDrive = false;
    QString model, serial;  // a drive's, when the drive list gives them

    // "drive:<model>:<serial>" for a drive with both, else "file:<size>:<path>".
    QString Key() const;
};

// What was opened: for a drive device, its model and serial as the kernel lists them under
// sysRoot (class/block/<name>/device/model and serial, or the wwid); a disk image or a
// drive without them is known by its path and size.
RecordingIdentity IdentifyRecording(const QString& path, uint64_t size, bool isDrive,
                                    const QString& sysRoot = QStringLiteral("/sys"));

struct Bookmark {
    uint64_t position = 0;  // byte position of the block, as the engine seeks
    uint64_t end = 0;       // the span's end, after position; 0: a moment, no span
    QString time;           // local time of the picture, "yyyy-MM-dd HH:mm:ss"; may be empty
    int camera = 0;         // 1-16 in the single view; 0: all cameras of a grid
    QString name;
    QString endTime;  // of the span's end, as time

    bool operator==(const Bookmark&) const = default;
};

struct ResumePoint {
    uint64_t position = 0;
    QString time;
};

struct RecentRecording {
    QString path;
    bool isDrive = false;

    bool operator==(const RecentRecording&) const = default;
};

constexpr int kMaxRecentRecordings = 10;
constexpr int kMaxResumePoints = 50;

class BookmarkStore {
  public:
    // The file of this user: $XDG_DATA_HOME/quorvan/bookmarks.json (~/.local/share when the
    // variable is unset or not absolute).
    static QString DefaultPath();

    explicit BookmarkStore(QString filePath);

    const QString& FilePath() const { return m_path; }
    // Reads the file again; a missing file is an empty store. False with the reason when the
    // file is there but cannot be read back: the store is then damaged and writes nothing.
    bool Load(QString* reason = nullptr);
    bool IsDamaged() const { return m_damaged; }
    QString DamageReason() const { return m_damageReason; }
    // The user's answer to a damaged file: it is renamed to "<name>.damaged" (or the first
    // free "<name>.damaged-N") and the store starts empty. False with the reason when the
    // rename failed; nothing is lost either way.
    bool StartAfresh(QString* reason = nullptr);
    // Where StartAfresh put the damaged file; empty before.
    QString SetAsidePath() const { return m_setAside; }

    // Of the state last loaded.
    std::vector<Bookmark> Bookmarks(const RecordingIdentity& recording) const;
    std::optional<ResumePoint> Resume(const RecordingIdentity& recording) const;
    // Newest first, at most kMaxRecentRecordings.
    std::vector<RecentRecording> Recent() const;

    // The changes: each reloads, changes and saves; false with the reason when the file is
    // damaged or could not be written (the old file then stays as it was).
    bool AddBookmark(const RecordingIdentity& recording, const Bookmark& bookmark,
                     QString* reason = nullptr);
    bool RenameBookmark(const RecordingIdentity& recording, int index, const QString& name,
                        QString* reason = nullptr);
    bool RemoveBookmark(const RecordingIdentity& recording, int index, QString* reason = nullptr);
    // The end of the bookmark's span; one not after its position is refused.
    bool SetBookmarkEnd(const RecordingIdentity& recording, int index, uint64_t end,
                        const QString& endTime, QString* reason = nullptr);
    // The position left at; the resume points of the kMaxResumePoints recordings used last
    // are kept, older ones go (their bookmarks stay).
    bool SetResume(const RecordingIdentity& recording, const ResumePoint& point,
                   QString* reason = nullptr);
    bool ClearResume(const RecordingIdentity& recording, QString* reason = nullptr);
    // An open: to the top of the recent list, which keeps kMaxRecentRecordings.
    bool NoteOpened(const RecentRecording& recent, QString* reason = nullptr);

  private:
    struct Entry {
        QString key;
        QString path;  // as last opened, for the reader of the file
        std::vector<Bookmark> bookmarks;
        std::optional<ResumePoint> resume;
        int64_t used = 0;  // a counter of uses: higher is more recent
    };
    template <typename Change>
    bool Modify(Change&& change, QString* reason);
    bool Save(QString* reason);
    Entry* Find(const QString& key);
    const Entry* Find(const QString& key) const;
    Entry& Touch(const RecordingIdentity& recording);
    void DropOldResumePoints();
    void DropEmptyEntries();

    QString m_path;
    bool m_damaged = false;
    QString m_damageReason;
    QString m_setAside;
    std::vector<Entry> m_entries;
    std::vector<RecentRecording> m_recent;
    int64_t m_counter = 0;
};

}  // namespace quorvan

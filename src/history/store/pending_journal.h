#pragma once

#include "common/locked_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace history {

// A small file beside the history store that holds each captured text from the moment it is
// captured until its row is committed, so that a text is not lost when the program ends before
// the store could be written (a kill, a lock held elsewhere, a full disk). Every running instance
// has a file of its own ("<store file>.pending-<pid>-<random>"), held (files::LockedFile) while it runs;
// the next start finds the files of instances that are gone and writes their texts to the store.
//
// The file is a sequence of records: "SPJ1", the payload's length and its CRC-32 (both 32-bit
// little-endian), then the text in UTF-8. A text that reached the store (or was deleted before it
// got there) is retired: its record is marked "SPJ0" and its bytes are overwritten with zeros, and
// once no record is left the file is emptied and removed; the next text goes to a new file with a
// new name. So a record is named for good by its file's name and its offset: the store keeps that
// name beside each row it writes from a record (see HistoryStore), and a start that finds a record
// whose row was committed just before its instance ended does not store it twice. Appends and
// retirements may come from different threads.
class PendingJournal
{
public:
    struct Record {
        qint64 offset = -1;
        qint64 size = 0; // payload bytes
        QString file;    // the name of the journal's file it is in (no folder)
    };

    PendingJournal() = default;
    PendingJournal(const PendingJournal &) = delete;
    PendingJournal &operator=(const PendingJournal &) = delete;

    // Creates and holds this instance's file in `directory`; later files go there too.
    bool create(const QString &directory, const QString &store_file_name, QString *error);
    bool is_open() const;
    QString path() const;
    // The file was removed while open (its folder was deleted): what is appended now is lost
    // with the process.
    bool is_removed() const;

    // Appends one record with a single write; *record tells where it went.
    bool append(const QByteArray &utf8, Record *record, QString *error);
    // Wipes the record; the file is emptied and removed when it was the last one left, and then
    // true: no record of that file's name is needed any more.
    bool retire(const Record &record);
    // How many records are not retired yet.
    int live() const;
    // Ends the hold; the file is removed when nothing is left in it.
    void close();

    // The file of an instance that is gone, taken over to write its texts to the store.
    struct Orphan {
        std::shared_ptr<PendingJournal> journal;          // null when the file was damaged and set aside
        std::vector<std::pair<Record, QByteArray>> texts; // in capture order
        QString problem;                                  // set when damaged: what and where it was kept
    };
    // Every pending-text file in `directory` whose owner is gone, oldest first, each held by this
    // process from now on. A damaged file gives every intact text in it and is renamed to
    // "<name>.damaged-<time>" (never overwritten); its journal is then null, so the caller must
    // keep those texts somewhere else.
    static std::vector<Orphan> take_orphans(const QString &directory, const QString &store_file_name);

    // The longest text a record may hold: the store's own limit for one value. A length field
    // beyond it can only be damage.
    static constexpr qint64 kMaxText = 1000000000;
    // How much room on the disk this instance's file keeps ahead of its last record, where the
    // file system allows (set aside without growing the file): the texts copied after the disk
    // became full still reach the file, up to about this much.
    static constexpr qint64 kReserve = qint64(16) << 20;

    // Parses a journal: every intact live record, and where the first damage starts (-1 when
    // there is none). After damage, parsing goes on at the next record whose checksum holds, so
    // that one bad byte loses one text at most. An unfinished last record (the write was cut
    // short) is dropped without counting as damage; so is a tail of zeros (a file emptied while
    // a write was under way), unless it is longer than any record could be. The file is read in
    // pieces through `read` (at most one record at a time), whatever its size; false when a read
    // failed, with its reason.
    struct Parsed {
        std::vector<std::pair<Record, QByteArray>> live;
        qint64 damage_at = -1;
    };
    using ReadAt = std::function<bool(qint64 offset, qint64 size, QByteArray *bytes, QString *error)>;
    static bool parse(qint64 size, const ReadAt &read, Parsed *parsed, QString *error);
    // The same over bytes in memory.
    static Parsed parse(const QByteArray &bytes);
    // The record of `utf8`, header and payload.
    static QByteArray encode(const QByteArray &utf8);

private:
    bool retire_locked(const Record &record);
    bool open_new_file_locked(QString *error);
    QString new_path_locked() const;
    // Keeps room on the disk for the records to come (see files::LockedFile::reserve).
    void reserve_locked(qint64 upto);

    mutable std::mutex m_mutex;
    files::LockedFile m_file;
    QString m_path;
    QString m_directory;
    QString m_store_file_name;
    bool m_used = false; // create() was called: a new file is made when one is needed
    qint64 m_end = 0;
    qint64 m_reserved = 0; // room set aside on the disk, from the file's start
    int m_live = 0;
    bool m_orphan = false;
};

} // namespace history

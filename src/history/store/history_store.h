#pragma once

#include "common/sqlite_connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace history {

// What identifies an entry of the list: the rowid of its row in the store (> 0), or, for a
// capture that has not reached the store yet, a negative number given when it was captured.
using Key = std::int64_t;

// A cheap check that a row still holds the text it held when it was first read: rowids of
// deleted rows are given again to new rows. Never 0, which stands for "not known yet".
std::uint32_t fingerprint(const char *data, std::size_t size);
inline std::uint32_t fingerprint(const QByteArray &utf8)
{
    return fingerprint(utf8.constData(), std::size_t(utf8.size()));
}

// The keys that a deletion removes: for each given text, in the given order, the first of `rows`
// that holds exactly that text and that no earlier text of the same deletion has taken. `rows`
// are (key, text) pairs, the stored rows in ascending rowid followed by the captures that have
// not reached the store yet, in capture order; so the oldest copy of a text goes first.
std::vector<Key> plan_deletion(const std::vector<std::pair<Key, QByteArray>> &rows,
                               const std::vector<QByteArray> &texts);

// After a deletion the list removes the entries the user selected, while the store removed the
// oldest copies of their texts. An entry that stays but whose key was deleted takes over the key
// of a removed entry with the same text, so that every entry keeps pointing at a row that holds
// its text. `selected`: (key, text) of the selected entries; `deleted`: the keys the plan took.
struct KeyMove {
    Key from;
    Key to;
};
std::vector<KeyMove> plan_key_moves(const std::vector<std::pair<Key, QByteArray>> &selected,
                                    const std::vector<std::pair<Key, QByteArray>> &deleted);

// The SQLite file that keeps every captured text, one row each in table `clipboard`. Every call
// opens its own connection and closes it before it returns; a connection waits for another
// connection's lock up to the given busy time (5 seconds unless said otherwise). Failures return
// false with the engine's (or the system's) message in *error. Texts are handed in and out as
// UTF-8, exactly the bytes of the row.
class HistoryStore
{
public:
    HistoryStore(QString directory, QString file_name = QStringLiteral("clipboard.db"));

    const QString &directory() const { return m_directory; }
    const QString &file_name() const { return m_file_name; }
    // The folder and the file name joined by the platform's separator.
    const QString &path() const { return m_path; }

    // Creates the folder when nothing of its name exists yet, for its owner alone (0700 on POSIX).
    bool ensure_directory(sqlite::Error *error) const;
    // Takes the group's and others' rights off the folder, the store and the files beside it
    // (the engine's journals, the files of pending texts and their damaged copies) where they
    // belong to this user, with one log record each; a file of another user that is open to
    // others is left as it is, with one record. A link at the folder's or the store's name is
    // followed (the person made it); a link beside the store is not.
    void make_private() const;
    // CREATE TABLE IF NOT EXISTS.
    bool create_table(sqlite::Error *error) const;
    // All texts in ascending rowid. NULL reads as an empty text, other non-text values as their
    // text form.
    bool load_texts(QStringList *texts, sqlite::Error *error) const;
    // The rowids of all rows, ascending.
    bool load_rowids(std::vector<Key> *rowids, sqlite::Error *error) const;
    // Where a captured text waited before its row: a record of a file of pending texts, named by
    // the file's name and the record's offset (see PendingJournal). The store keeps that name
    // beside the row, in the same transaction, in a table of its own (clipboard_origins; the
    // clipboard table keeps its one column), so that a start that finds the record again can
    // tell that its text was stored. `finished`: files that are gone, whose names are dropped.
    struct Origin {
        QString journal;
        qint64 offset = -1;
        QStringList finished;
    };
    // Appends one row in a transaction of its own and gives its rowid; with its origin when
    // given, and with the moment it was copied (milliseconds since the epoch, UTC) when known:
    // kept beside the row in the same transaction, in a table of its own (clipboard_times). A row
    // without one has no time there, even where a deleted row of the same rowid had one. The
    // wait for another connection's lock ends early when *give_up turns true.
    bool save_text(const QByteArray &utf8, Key *rowid, sqlite::Error *error,
                   int busy_timeout_ms = sqlite::kBusyTimeoutMs, const std::atomic<bool> *give_up = nullptr,
                   const Origin *origin = nullptr, std::optional<qint64> copied_at = std::nullopt) const;
    // When the rows were copied, one per rowid in that order: nullopt for a row stored without
    // its time (before times were kept, or recovered from a file of pending texts) or gone.
    bool read_times(const std::vector<Key> &rowids, std::vector<std::optional<qint64>> *times, sqlite::Error *error,
                    int busy_timeout_ms = sqlite::kBusyTimeoutMs) const;
    // The offsets of the records of file `journal` whose texts are stored.
    bool stored_origins(const QString &journal, std::vector<qint64> *offsets, sqlite::Error *error) const;
    // Drops the names of every file but these (the files of pending texts that exist).
    bool forget_origins_except(const QStringList &journals, sqlite::Error *error) const;
    // Calls `each` with the position in `rowids` and the text of that row, or nullptr for a rowid
    // that no row has. `each` returns false to stop early. Reads a range in one pass when the
    // rowids ascend densely, row by row otherwise.
    using TextVisitor = std::function<bool(std::size_t index, const QByteArray *utf8)>;
    bool read_texts(const std::vector<Key> &rowids, const TextVisitor &each, sqlite::Error *error,
                    int busy_timeout_ms = sqlite::kBusyTimeoutMs) const;
    // Calls `each` with (rowid, text) for up to `limit` rows after `after` and up to `upto`, in
    // ascending rowid;
    // gives the last rowid seen in *last (unchanged when there was none). Each call is a read of
    // its own, so that long scans hold the file's lock only briefly at a time.
    // `each` returns false to stop at once.
    bool scan(Key after, Key upto, int limit, const std::function<bool(Key, const char *, int)> &each, Key *last,
              sqlite::Error *error, int busy_timeout_ms = sqlite::kBusyTimeoutMs) const;
    // The largest rowid (0 for an empty table).
    bool last_rowid(Key *rowid, sqlite::Error *error) const;
    // The file's change counter, which the engine moves by one with every transaction that wrote,
    // whoever wrote it; nullopt where the file does not keep it (write-ahead logging).
    bool change_counter(std::optional<std::uint32_t> *counter, sqlite::Error *error) const;

    // One deletion, all in one transaction, the times of the rows with them: on any failure no
    // row is deleted.
    struct Selected {
        Key key;
        std::uint32_t fingerprint; // 0: not known
        QByteArray pending_text;   // the text of a capture that has not reached the store yet
    };
    struct Deletion {
        std::vector<Key> deleted_rows; // rowids removed from the store
        std::vector<Key> cancelled;    // captures that will never be written now
        std::vector<KeyMove> moves;    // see plan_key_moves
        int gone = 0;                  // selected entries whose row another program removed
    };
    // Where the copies of the selected texts may stand, when the caller knows: the rows whose
    // fingerprint equals one of the selected texts' (ascending), among the rows up to `known_up_to`;
    // rows after it are read all the same. Without it every row is read.
    struct Candidates {
        std::vector<Key> rowids;
        Key known_up_to = 0;
    };
    // How far a long deletion is, and a way to stop it: a deletion stopped deletes nothing (its
    // error then has the code SQLITE_INTERRUPT). `done` counts up to twice the selected entries.
    struct Progress {
        std::atomic<qint64> done{0};
        std::atomic<bool> cancel{false};
    };
    // `selected` in selection order; `pending` the captures not yet stored, in capture order.
    bool delete_entries(const std::vector<Selected> &selected, const std::vector<std::pair<Key, QByteArray>> &pending,
                        Deletion *result, sqlite::Error *error, const Candidates *candidates = nullptr,
                        Progress *progress = nullptr) const;

    // The rows beyond the history's limits, ascending: the oldest rows beyond the newest
    // `keep_at_most` (0: no limit), where `newer` entries not stored yet count as newer than every
    // row; and the rows copied before `copied_before` (milliseconds since the epoch, UTC). A row
    // stored without its time counts for the first limit only.
    bool rows_beyond_limits(qint64 keep_at_most, qint64 newer, std::optional<qint64> copied_before,
                            std::vector<Key> *rowids, sqlite::Error *error) const;
    // Deletes these rows and their times in one transaction, their texts overwritten in the file
    // as a deletion's are; *deleted gets the rowids that were there.
    bool forget_rows(const std::vector<Key> &rowids, std::vector<Key> *deleted, sqlite::Error *error) const;
    // Deletes every row and every time, overwritten, and then compacts the file, so that it holds
    // none of the texts any more. *count gets how many rows went. `done` of the progress counts
    // rows; cancelled before the rows are gone, nothing is deleted (SQLITE_INTERRUPT). A file that
    // could not be compacted (its texts are overwritten all the same) says why in *not_compacted.
    bool clear(qint64 *count, Progress *progress, sqlite::Error *error, QString *not_compacted = nullptr) const;

private:
    // sqlite::run, opening for writing, creating the file when absent: 0600 whatever the umask,
    // and never through a symbolic link to nothing.
    bool run_creating(const std::function<void(SQLite::Database &)> &work, sqlite::Error *error,
                      int busy_timeout_ms = sqlite::kBusyTimeoutMs) const;

    QString m_directory;
    QString m_file_name;
    QString m_path;
};

} // namespace history

#include "history/store/history_store.h"

#include "common/log.h"
#include "common/private_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace history {

namespace {

const int kOpen = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
// Beside the clipboard table: which records of files of pending texts have their row.
const char kCreateOrigins[] = "CREATE TABLE IF NOT EXISTS clipboard_origins (journal TEXT NOT NULL, position "
                              "INTEGER NOT NULL, PRIMARY KEY (journal, position)) WITHOUT ROWID";
// Beside the clipboard table too: when each row was copied, for the rows stored since times were kept.
const char kCreateTimes[] =
    "CREATE TABLE IF NOT EXISTS clipboard_times (row INTEGER PRIMARY KEY, copied_at INTEGER NOT NULL)";

using sqlite::column_bytes;

} // namespace

std::uint32_t fingerprint(const char *data, std::size_t size)
{
    // Eight bytes a step: whole histories are fingerprinted in the background, so speed counts;
    // a clash only makes a deletion read one row more.
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(size) * 0xC2B2AE3D27D4EB4Full);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, data + i, size - i);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    const std::uint32_t folded = std::uint32_t(hash ^ (hash >> 32));
    return folded == 0 ? 1 : folded;
}

std::vector<Key> plan_deletion(const std::vector<std::pair<Key, QByteArray>> &rows,
                               const std::vector<QByteArray> &texts)
{
    // Keys per text, oldest first; `next` is how many of them earlier texts have taken.
    struct Keys {
        std::vector<Key> keys;
        std::size_t next = 0;
    };
    QHash<QByteArray, Keys> by_text;
    for (const auto &row : rows)
        by_text[row.second].keys.push_back(row.first);

    std::vector<Key> doomed;
    for (const QByteArray &text : texts) {
        auto it = by_text.find(text);
        if (it == by_text.end() || it->next >= it->keys.size())
            continue;
        doomed.push_back(it->keys[it->next++]);
    }
    return doomed;
}

std::vector<KeyMove> plan_key_moves(const std::vector<std::pair<Key, QByteArray>> &selected,
                                    const std::vector<std::pair<Key, QByteArray>> &deleted)
{
    struct Sides {
        std::vector<Key> selected;
        std::vector<Key> deleted;
    };
    std::map<QByteArray, Sides> by_text;
    for (const auto &entry : selected)
        by_text[entry.second].selected.push_back(entry.first);
    for (const auto &row : deleted)
        by_text[row.second].deleted.push_back(row.first);

    std::vector<KeyMove> moves;
    for (auto &text : by_text) {
        std::vector<Key> &chosen = text.second.selected;
        std::vector<Key> &gone = text.second.deleted;
        std::sort(chosen.begin(), chosen.end());
        std::sort(gone.begin(), gone.end());
        // Deleted keys that no removed entry carried are still carried by entries that stay;
        // they take the keys that the removed entries carried and that were not deleted.
        std::vector<Key> from, to;
        std::set_difference(gone.begin(), gone.end(), chosen.begin(), chosen.end(), std::back_inserter(from));
        std::set_difference(chosen.begin(), chosen.end(), gone.begin(), gone.end(), std::back_inserter(to));
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
            moves.push_back({from[i], to[i]});
    }
    return moves;
}

HistoryStore::HistoryStore(QString directory, QString file_name)
    : m_directory(std::move(directory))
    , m_file_name(std::move(file_name))
    , m_path(QDir::toNativeSeparators(m_directory + QLatin1Char('/') + m_file_name))
{}

bool HistoryStore::ensure_directory(sqlite::Error *error) const
{
    const std::filesystem::path dir(QFile::encodeName(m_directory).toStdString());
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
        return true;
    QString reason;
    if (!files::make_private_folder(m_directory, &reason)) {
        if (error)
            *error = {0,
                      QStringLiteral("the folder %1 could not be created: %2")
                          .arg(QDir::toNativeSeparators(m_directory), reason)};
        return false;
    }
    return true;
}

void HistoryStore::make_private() const
{
    const auto record = [](const QString &what, const QString &path, const files::Narrowing &narrowing) {
        const auto mode = [](unsigned bits) { return QStringLiteral("%1").arg(bits, 4, 8, QLatin1Char('0')); };
        const QString name = QDir::toNativeSeparators(path);
        if (narrowing.result == files::Narrowing::Result::Narrowed)
            logging::info(QStringLiteral("The history's %1 \"%2\" was open to other users (mode %3); it is now %4.")
                              .arg(what, name, mode(narrowing.mode_before), mode(narrowing.mode_after)));
        else if (narrowing.result == files::Narrowing::Result::Foreign)
            logging::info(QStringLiteral("The history's %1 \"%2\" belongs to another user (uid %3) and is open to "
                                         "others (mode %4); it was left as it is.")
                              .arg(what, name)
                              .arg(narrowing.owner)
                              .arg(mode(narrowing.mode_before)));
    };
    // The folder and the store are followed when they are links: the person put them there.
    record(QStringLiteral("folder"), m_directory, files::narrow(m_directory, true, true));
    record(QStringLiteral("file"), m_path, files::narrow(m_path, false, true));
    QStringList beside;
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        beside << m_path + QLatin1String(suffix);
    for (const QString &name :
         QDir(m_directory)
             .entryList({m_file_name + QStringLiteral(".pending-*")}, QDir::Files | QDir::Hidden | QDir::System))
        beside << QDir(m_directory).filePath(name);
    for (const QString &path : beside)
        record(QStringLiteral("file"), path, files::narrow(path, false, false));
}

bool HistoryStore::run_creating(const std::function<void(SQLite::Database &)> &work, sqlite::Error *error,
                                int busy_timeout_ms) const
{
    // The engine makes a new file with the umask's rights, and its journals with the rights of
    // the file: made here first, the store and every file the engine puts beside it are private.
    // Where this fails the engine tries and gives its own reason.
    if (files::make_private_file(m_path, nullptr) == files::Made::DanglingLink) {
        if (error)
            *error = {0,
                      QStringLiteral("the history's file %1 is a symbolic link to %2, which does not exist; no "
                                     "file is made through a link")
                          .arg(m_path, QDir::toNativeSeparators(QFileInfo(m_path).symLinkTarget()))};
        return false;
    }
    return sqlite::run(m_path, kOpen, work, error, busy_timeout_ms);
}

bool HistoryStore::create_table(sqlite::Error *error) const
{
    return run_creating([](SQLite::Database &db) { db.exec("CREATE TABLE IF NOT EXISTS clipboard (text TEXT)"); },
                        error);
}

bool HistoryStore::load_texts(QStringList *texts, sqlite::Error *error) const
{
    QStringList loaded;
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT text FROM clipboard");
        while (query.executeStep())
            loaded.append(sqlite::column_text(query.getColumn(0)));
    };
    if (!run_creating(work, error))
        return false;
    *texts = std::move(loaded);
    return true;
}

bool HistoryStore::load_rowids(std::vector<Key> *rowids, sqlite::Error *error) const
{
    std::vector<Key> loaded;
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT rowid FROM clipboard");
        while (query.executeStep())
            loaded.push_back(query.getColumn(0).getInt64());
    };
    if (!run_creating(work, error))
        return false;
    *rowids = std::move(loaded);
    return true;
}

bool HistoryStore::save_text(const QByteArray &utf8, Key *rowid, sqlite::Error *error, int busy_timeout_ms,
                             const std::atomic<bool> *give_up, const Origin *origin,
                             std::optional<qint64> copied_at) const
{
    struct Wait {
        QElapsedTimer timer;
        int budget_ms;
        const std::atomic<bool> *give_up;
    } wait{{}, busy_timeout_ms, give_up};
    const auto work = [&](SQLite::Database &db) {
        if (give_up) {
            wait.timer.start();
            sqlite3_busy_handler(
                db.getHandle(),
                [](void *context, int) -> int {
                    auto *w = static_cast<Wait *>(context);
                    if (w->give_up->load() || w->timer.elapsed() >= w->budget_ms)
                        return 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return 1;
                },
                &wait);
        }
        // A row stored without its time may take the rowid of a deleted row whose time another
        // program left behind: that time goes.
        const bool times = copied_at || db.tableExists("clipboard_times");
        std::optional<SQLite::Transaction> transaction;
        if (origin || times)
            transaction.emplace(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (origin)
            db.exec(kCreateOrigins);
        if (copied_at)
            db.exec(kCreateTimes);
        // The engine's own calls: the wrapper binds a byte range only as a blob (the column must
        // hold text) and text only from a copy. The text is bound with its byte length, so an
        // empty text stays a text value, never NULL.
        sqlite3_stmt *insert = nullptr;
        int rc = sqlite3_prepare_v2(db.getHandle(), "INSERT INTO clipboard (text) VALUES (?)", -1, &insert, nullptr);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(insert, sqlite3_finalize);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(insert, 1, utf8.constData(), utf8.size(), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(db.getHandle(), rc);
        const Key inserted = db.getLastInsertRowid();
        if (rowid)
            *rowid = inserted;
        if (copied_at) {
            SQLite::Statement keep(db, "INSERT OR REPLACE INTO clipboard_times (row, copied_at) VALUES (?, ?)");
            keep.bind(1, static_cast<int64_t>(inserted));
            keep.bind(2, static_cast<int64_t>(*copied_at));
            keep.exec();
        } else if (times) {
            SQLite::Statement drop(db, "DELETE FROM clipboard_times WHERE row = ?");
            drop.bind(1, static_cast<int64_t>(inserted));
            drop.exec();
        }
        if (origin) {
            SQLite::Statement keep(db, "INSERT OR REPLACE INTO clipboard_origins (journal, position) VALUES (?, ?)");
            keep.bind(1, origin->journal.toStdString());
            keep.bind(2, static_cast<int64_t>(origin->offset));
            keep.exec();
            SQLite::Statement drop(db, "DELETE FROM clipboard_origins WHERE journal = ?");
            for (const QString &finished : origin->finished) {
                drop.bind(1, finished.toStdString());
                drop.exec();
                drop.reset();
            }
        }
        if (transaction)
            transaction->commit();
    };
    return run_creating(work, error, busy_timeout_ms);
}

bool HistoryStore::read_times(const std::vector<Key> &rowids, std::vector<std::optional<qint64>> *times,
                              sqlite::Error *error, int busy_timeout_ms) const
{
    std::vector<std::optional<qint64>> found(rowids.size());
    const auto work = [&](SQLite::Database &db) {
        // A store written before times were kept has no table for them.
        if (rowids.empty() || !db.tableExists("clipboard_times"))
            return;
        SQLite::Statement query(db, "SELECT copied_at FROM clipboard_times WHERE row = ?");
        for (std::size_t i = 0; i < rowids.size(); ++i) {
            query.bind(1, static_cast<int64_t>(rowids[i]));
            if (query.executeStep())
                found[i] = query.getColumn(0).getInt64();
            query.reset();
        }
    };
    if (!sqlite::run(m_path, SQLite::OPEN_READONLY, work, error, busy_timeout_ms))
        return false;
    *times = std::move(found);
    return true;
}

bool HistoryStore::stored_origins(const QString &journal, std::vector<qint64> *offsets, sqlite::Error *error) const
{
    offsets->clear();
    return sqlite::run(
        m_path, SQLite::OPEN_READONLY,
        [&](SQLite::Database &db) {
            if (!db.tableExists("clipboard_origins"))
                return;
            SQLite::Statement query(db, "SELECT position FROM clipboard_origins WHERE journal = ?");
            query.bind(1, journal.toStdString());
            while (query.executeStep())
                offsets->push_back(query.getColumn(0).getInt64());
        },
        error);
}

bool HistoryStore::forget_origins_except(const QStringList &journals, sqlite::Error *error) const
{
    return run_creating(
        [&](SQLite::Database &db) {
            if (!db.tableExists("clipboard_origins"))
                return;
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            db.exec("CREATE TEMP TABLE kept (journal TEXT PRIMARY KEY)");
            SQLite::Statement keep(db, "INSERT OR IGNORE INTO kept (journal) VALUES (?)");
            for (const QString &journal : journals) {
                keep.bind(1, journal.toStdString());
                keep.exec();
                keep.reset();
            }
            db.exec("DELETE FROM clipboard_origins WHERE journal NOT IN (SELECT journal FROM kept)");
            transaction.commit();
        },
        error);
}

bool HistoryStore::read_texts(const std::vector<Key> &rowids, const TextVisitor &each, sqlite::Error *error,
                              int busy_timeout_ms) const
{
    if (rowids.empty())
        return true;
    const bool ascending = std::is_sorted(rowids.begin(), rowids.end());
    const Key first = rowids.front(), last = rowids.back();
    // A range read passes over every row between the ends; worth it only when most are asked for.
    const bool dense = ascending && first > 0 && double(last - first + 1) <= 4.0 * double(rowids.size());
    const auto work = [&](SQLite::Database &db) {
        if (dense) {
            SQLite::Statement query(db, "SELECT rowid, text FROM clipboard WHERE rowid >= ? AND rowid <= ?");
            query.bind(1, static_cast<int64_t>(first));
            query.bind(2, static_cast<int64_t>(last));
            std::size_t i = 0;
            while (i < rowids.size() && query.executeStep()) {
                const Key rowid = query.getColumn(0).getInt64();
                for (; i < rowids.size() && rowids[i] < rowid; ++i) {
                    if (!each(i, nullptr))
                        return;
                }
                for (; i < rowids.size() && rowids[i] == rowid; ++i) {
                    const QByteArray text = column_bytes(query.getColumn(1));
                    if (!each(i, &text))
                        return;
                }
            }
            for (; i < rowids.size(); ++i) {
                if (!each(i, nullptr))
                    return;
            }
            return;
        }
        SQLite::Statement query(db, "SELECT text FROM clipboard WHERE rowid = ?");
        for (std::size_t i = 0; i < rowids.size(); ++i) {
            query.bind(1, static_cast<int64_t>(rowids[i]));
            bool go_on;
            if (query.executeStep()) {
                const QByteArray text = column_bytes(query.getColumn(0));
                go_on = each(i, &text);
            } else {
                go_on = each(i, nullptr);
            }
            query.reset();
            if (!go_on)
                return;
        }
    };
    // Reading never needs to create anything: a missing file is a failure, not a new store.
    return sqlite::run(m_path, SQLite::OPEN_READONLY, work, error, busy_timeout_ms);
}

bool HistoryStore::scan(Key after, Key upto, int limit, const std::function<bool(Key, const char *, int)> &each,
                        Key *last, sqlite::Error *error, int busy_timeout_ms) const
{
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(
            db, "SELECT rowid, text FROM clipboard WHERE rowid > ? AND rowid <= ? ORDER BY rowid LIMIT ?");
        query.bind(1, static_cast<int64_t>(after));
        query.bind(2, static_cast<int64_t>(upto));
        query.bind(3, limit);
        while (query.executeStep()) {
            const SQLite::Column column = query.getColumn(1);
            const char *text = column.getText("");
            const Key rowid = query.getColumn(0).getInt64();
            *last = rowid;
            if (!each(rowid, text, column.getBytes()))
                return;
        }
    };
    return sqlite::run(m_path, SQLite::OPEN_READONLY, work, error, busy_timeout_ms);
}

bool HistoryStore::last_rowid(Key *rowid, sqlite::Error *error) const
{
    return sqlite::run(
        m_path, SQLite::OPEN_READONLY,
        [&](SQLite::Database &db) {
            SQLite::Statement query(db, "SELECT max(rowid) FROM clipboard");
            *rowid = query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getInt64() : 0;
        },
        error);
}

bool HistoryStore::change_counter(std::optional<std::uint32_t> *counter, sqlite::Error *error) const
{
    counter->reset();
    const auto work = [&](SQLite::Database &db) {
        // Read under the file's shared lock, so that no commit is half-way through the header.
        SQLite::Transaction transaction(db);
        db.execAndGet("SELECT count(*) FROM sqlite_master");
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray header = file.read(28);
        // Bytes 18 and 19 are 1 for the rollback journal, which keeps the counter at 24.
        if (header.size() < 28 || header[18] != 1 || header[19] != 1)
            return;
        const auto byte = [&header](int at) { return std::uint32_t(static_cast<unsigned char>(header[at])); };
        *counter = (byte(24) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27);
    };
    return sqlite::run(m_path, SQLite::OPEN_READONLY, work, error);
}

bool HistoryStore::delete_entries(const std::vector<Selected> &selected,
                                  const std::vector<std::pair<Key, QByteArray>> &pending, Deletion *result,
                                  sqlite::Error *error, const Candidates *candidates, Progress *progress) const
{
    Deletion deletion;
    bool cancelled = false;
    const auto step = [&](qint64 steps) {
        if (!progress)
            return;
        progress->done += steps;
        if (progress->cancel.load()) {
            cancelled = true;
            throw std::runtime_error("cancelled");
        }
    };
    const auto work = [&](SQLite::Database &db) {
        // Deleted texts are overwritten in the file instead of lingering in free pages.
        db.exec("PRAGMA secure_delete = ON");
        // IMMEDIATE: the wait for another program's lock comes before anything is read, so the
        // rows read below are the rows the deletes act on.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);

        // The texts of the selected entries. A stored entry's row may be gone, or hold another
        // text now (a new row that took the rowid of a deleted one): then its text is unknown,
        // and the entry leaves the list without taking any row with it.
        std::vector<std::pair<Key, QByteArray>> chosen;
        std::vector<QByteArray> texts;
        {
            SQLite::Statement read(db, "SELECT text FROM clipboard WHERE rowid = ?");
            for (const Selected &entry : selected) {
                step(1);
                QByteArray text;
                if (entry.key < 0) {
                    text = entry.pending_text;
                } else {
                    read.bind(1, static_cast<int64_t>(entry.key));
                    const bool found = read.executeStep();
                    if (found)
                        text = column_bytes(read.getColumn(0));
                    read.reset();
                    if (!found || (entry.fingerprint != 0 && fingerprint(text) != entry.fingerprint)) {
                        ++deletion.gone;
                        continue;
                    }
                }
                chosen.emplace_back(entry.key, text);
                texts.push_back(text);
            }
        }

        // Only rows that hold one of those texts matter to the plan: rows of another byte length
        // are passed over without being compared.
        QSet<QByteArray> wanted(texts.begin(), texts.end());
        QSet<int> wanted_lengths;
        for (const QByteArray &text : texts)
            wanted_lengths.insert(text.size());
        std::vector<std::pair<Key, QByteArray>> rows;
        const auto consider = [&](Key rowid, const SQLite::Column &column) {
            step(0);
            const char *bytes = column.getText("");
            const int size = column.getBytes();
            if (!wanted_lengths.contains(size))
                return;
            const QByteArray text = QByteArray::fromRawData(bytes, size);
            if (wanted.contains(text))
                rows.emplace_back(rowid, QByteArray(bytes, size));
        };
        if (!wanted.isEmpty() && candidates) {
            // The rows that may hold the texts, and every row the caller does not know of.
            SQLite::Statement read(db, "SELECT text FROM clipboard WHERE rowid = ?");
            for (Key rowid : candidates->rowids) {
                read.bind(1, static_cast<int64_t>(rowid));
                if (read.executeStep())
                    consider(rowid, read.getColumn(0));
                read.reset();
            }
            SQLite::Statement after(db, "SELECT rowid, text FROM clipboard WHERE rowid > ?");
            after.bind(1, static_cast<int64_t>(candidates->known_up_to));
            while (after.executeStep()) {
                const Key rowid = after.getColumn(0).getInt64();
                if (!std::binary_search(candidates->rowids.begin(), candidates->rowids.end(), rowid))
                    consider(rowid, after.getColumn(1));
            }
            std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        } else if (!wanted.isEmpty()) {
            SQLite::Statement query(db, "SELECT rowid, text FROM clipboard");
            while (query.executeStep())
                consider(query.getColumn(0).getInt64(), query.getColumn(1));
        }
        if (!wanted.isEmpty()) {
            for (const auto &capture : pending) {
                if (wanted.contains(capture.second))
                    rows.push_back(capture);
            }
        }

        const std::vector<Key> doomed = plan_deletion(rows, texts);
        std::vector<std::pair<Key, QByteArray>> doomed_rows;
        {
            QHash<Key, const QByteArray *> text_of;
            for (const auto &row : rows)
                text_of.insert(row.first, &row.second);
            for (Key key : doomed)
                doomed_rows.emplace_back(key, *text_of.value(key));
        }
        SQLite::Statement remove(db, "DELETE FROM clipboard WHERE rowid = ?");
        std::optional<SQLite::Statement> remove_time;
        if (db.tableExists("clipboard_times"))
            remove_time.emplace(db, "DELETE FROM clipboard_times WHERE row = ?");
        for (Key key : doomed) {
            step(1);
            if (key < 0) {
                deletion.cancelled.push_back(key);
                continue;
            }
            remove.bind(1, static_cast<int64_t>(key));
            remove.exec();
            remove.reset();
            if (remove_time) {
                remove_time->bind(1, static_cast<int64_t>(key));
                remove_time->exec();
                remove_time->reset();
            }
            deletion.deleted_rows.push_back(key);
        }
        transaction.commit();
        deletion.moves = plan_key_moves(chosen, doomed_rows);
    };
    // On any failure the transaction's destructor has rolled back whatever ran.
    if (!run_creating(work, error)) {
        if (cancelled && error)
            *error = {SQLITE_INTERRUPT, QStringLiteral("cancelled")};
        return false;
    }
    *result = std::move(deletion);
    return true;
}

bool HistoryStore::rows_beyond_limits(qint64 keep_at_most, qint64 newer, std::optional<qint64> copied_before,
                                      std::vector<Key> *rowids, sqlite::Error *error) const
{
    std::vector<Key> found;
    const auto work = [&](SQLite::Database &db) {
        // One read: the count and the rows agree.
        SQLite::Transaction transaction(db);
        if (keep_at_most > 0) {
            const qint64 rows = db.execAndGet("SELECT count(*) FROM clipboard").getInt64();
            const qint64 beyond = std::min(rows, rows + std::max<qint64>(newer, 0) - keep_at_most);
            if (beyond > 0) {
                SQLite::Statement query(db, "SELECT rowid FROM clipboard ORDER BY rowid LIMIT ?");
                query.bind(1, static_cast<int64_t>(beyond));
                while (query.executeStep())
                    found.push_back(query.getColumn(0).getInt64());
            }
        }
        if (copied_before && db.tableExists("clipboard_times")) {
            const std::size_t by_count = found.size();
            SQLite::Statement query(db,
                                    "SELECT t.row FROM clipboard_times t JOIN clipboard c ON c.rowid = t.row "
                                    "WHERE t.copied_at < ? ORDER BY t.row");
            query.bind(1, static_cast<int64_t>(*copied_before));
            while (query.executeStep())
                found.push_back(query.getColumn(0).getInt64());
            std::inplace_merge(found.begin(), found.begin() + std::ptrdiff_t(by_count), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
    };
    if (!sqlite::run(m_path, SQLite::OPEN_READONLY, work, error))
        return false;
    *rowids = std::move(found);
    return true;
}

bool HistoryStore::forget_rows(const std::vector<Key> &rowids, std::vector<Key> *deleted, sqlite::Error *error) const
{
    std::vector<Key> gone;
    const auto work = [&](SQLite::Database &db) {
        // As a deletion: the texts are overwritten in the file, not left in free pages.
        db.exec("PRAGMA secure_delete = ON");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement remove(db, "DELETE FROM clipboard WHERE rowid = ?");
        std::optional<SQLite::Statement> remove_time;
        if (db.tableExists("clipboard_times"))
            remove_time.emplace(db, "DELETE FROM clipboard_times WHERE row = ?");
        for (Key rowid : rowids) {
            remove.bind(1, static_cast<int64_t>(rowid));
            if (remove.exec() > 0)
                gone.push_back(rowid);
            remove.reset();
            if (remove_time) {
                remove_time->bind(1, static_cast<int64_t>(rowid));
                remove_time->exec();
                remove_time->reset();
            }
        }
        transaction.commit();
    };
    if (!run_creating(work, error))
        return false;
    *deleted = std::move(gone);
    return true;
}

bool HistoryStore::clear(qint64 *count, Progress *progress, sqlite::Error *error, QString *not_compacted) const
{
    qint64 deleted = 0;
    bool cancelled = false;
    const auto work = [&](SQLite::Database &db) {
        db.exec("PRAGMA secure_delete = ON");
        {
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            // In ranges of rows, so that a long clear shows how far it is and can still be stopped.
            constexpr int kChunk = 4096;
            SQLite::Statement upto(db,
                                   "SELECT max(rowid) FROM (SELECT rowid FROM clipboard WHERE rowid > ? "
                                   "ORDER BY rowid LIMIT ?)");
            SQLite::Statement remove(db, "DELETE FROM clipboard WHERE rowid > ? AND rowid <= ?");
            Key after = std::numeric_limits<Key>::min();
            for (;;) {
                upto.bind(1, static_cast<int64_t>(after));
                upto.bind(2, kChunk);
                const bool more = upto.executeStep() && !upto.getColumn(0).isNull();
                const Key last = more ? upto.getColumn(0).getInt64() : after;
                upto.reset();
                if (!more)
                    break;
                remove.bind(1, static_cast<int64_t>(after));
                remove.bind(2, static_cast<int64_t>(last));
                const int removed = remove.exec();
                remove.reset();
                deleted += removed;
                after = last;
                if (progress) {
                    progress->done += removed;
                    if (progress->cancel.load()) {
                        cancelled = true;
                        throw std::runtime_error("cancelled");
                    }
                }
            }
            if (db.tableExists("clipboard_times"))
                db.exec("DELETE FROM clipboard_times");
            transaction.commit();
        }
        // The overwritten pages are free pages still: the file is rebuilt without them. The rows
        // are gone whatever happens here.
        try {
            db.exec("VACUUM");
        } catch (const SQLite::Exception &failure) {
            if (not_compacted)
                *not_compacted = QString::fromUtf8(failure.what());
        }
    };
    if (!run_creating(work, error)) {
        if (cancelled && error)
            *error = {SQLITE_INTERRUPT, QStringLiteral("cancelled")};
        return false;
    }
    *count = deleted;
    return true;
}

} // namespace history

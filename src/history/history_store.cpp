#include "history/history_store.h"

#include "common/sqlite_connection.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace history {

namespace {

SQLite::Database open_store(const QString &path)
{
    return sqlite::open(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

using sqlite::column_text;
using sqlite::set_error;

} // namespace

std::vector<std::int64_t> plan_deletion(const std::vector<std::pair<std::int64_t, QString>> &rows,
                                        const QStringList &texts)
{
    // rowids per text, oldest first; `next` is how many of them earlier texts have taken.
    struct Rowids {
        std::vector<std::int64_t> ids;
        std::size_t next = 0;
    };
    QHash<QString, Rowids> by_text;
    for (const auto &row : rows)
        by_text[row.second].ids.push_back(row.first);

    std::vector<std::int64_t> doomed;
    for (const QString &text : texts) {
        auto it = by_text.find(text);
        if (it == by_text.end() || it->next >= it->ids.size())
            continue;
        doomed.push_back(it->ids[it->next++]);
    }
    return doomed;
}

HistoryStore::HistoryStore(QString directory, QString path)
    : m_directory(std::move(directory))
    , m_path(std::move(path))
{}

bool HistoryStore::ensure_directory(QString *error) const
{
    const std::filesystem::path dir(QFile::encodeName(m_directory).toStdString());
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
        return true;
    if (!std::filesystem::create_directory(dir, ec) && ec) {
        set_error(error, QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

bool HistoryStore::create_table(QString *error) const
{
    try {
        SQLite::Database db = open_store(m_path);
        db.exec("CREATE TABLE IF NOT EXISTS clipboard (text TEXT)");
        return true;
    } catch (const std::exception &e) {
        set_error(error, QString::fromUtf8(e.what()));
        return false;
    }
}

bool HistoryStore::load_texts(QStringList *texts, QString *error) const
{
    try {
        SQLite::Database db = open_store(m_path);
        SQLite::Statement query(db, "SELECT text FROM clipboard");
        QStringList loaded;
        while (query.executeStep())
            loaded.append(column_text(query.getColumn(0)));
        *texts = std::move(loaded);
        return true;
    } catch (const std::exception &e) {
        set_error(error, QString::fromUtf8(e.what()));
        return false;
    }
}

bool HistoryStore::save_text(const QString &text, QString *error) const
{
    try {
        SQLite::Database db = open_store(m_path);
        SQLite::Statement insert(db, "INSERT INTO clipboard (text) VALUES (?)");
        // Bound as text with its byte length: an empty text stays a text value, never NULL.
        const std::string utf8 = text.toStdString();
        insert.bindNoCopy(1, utf8);
        insert.exec();
        return true;
    } catch (const std::exception &e) {
        set_error(error, QString::fromUtf8(e.what()));
        return false;
    }
}

bool HistoryStore::delete_texts(const QStringList &texts, QString *error) const
{
    try {
        SQLite::Database db = open_store(m_path);
        // Deleted texts are overwritten in the file instead of lingering in free pages.
        db.exec("PRAGMA secure_delete = ON");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Only rows that hold one of the given texts matter to the plan. A row that is valid
        // UTF-8 holds text T exactly when its bytes are T's UTF-8, so most rows are passed over
        // by their byte length alone, without decoding them. Two kinds of rows read otherwise
        // and are decoded: invalid UTF-8 reads with U+FFFD in its place (so when that character
        // is asked for, every row is decoded), and a leading byte-order mark is dropped.
        QHash<QByteArray, QString> wanted;
        QSet<int> wanted_lengths;
        bool decode_all = false;
        for (const QString &text : texts) {
            const QByteArray utf8 = text.toUtf8();
            wanted.insert(utf8, text);
            wanted_lengths.insert(utf8.size());
            decode_all = decode_all || text.contains(QChar(QChar::ReplacementCharacter));
        }
        std::vector<std::pair<std::int64_t, QString>> rows;
        {
            SQLite::Statement query(db, "SELECT rowid, text FROM clipboard");
            while (query.executeStep()) {
                const SQLite::Column column = query.getColumn(1);
                const char *bytes = column.getText("");
                const int size = column.getBytes();
                if (decode_all || (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)) {
                    rows.emplace_back(query.getColumn(0).getInt64(), QString::fromUtf8(bytes, size));
                    continue;
                }
                if (!wanted_lengths.contains(size))
                    continue;
                const auto match = wanted.constFind(QByteArray::fromRawData(bytes, size));
                if (match != wanted.constEnd())
                    rows.emplace_back(query.getColumn(0).getInt64(), *match);
            }
        }
        SQLite::Statement remove(db, "DELETE FROM clipboard WHERE rowid = ?");
        for (std::int64_t rowid : plan_deletion(rows, texts)) {
            remove.bind(1, static_cast<int64_t>(rowid));
            remove.exec();
            remove.reset();
        }
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        // The transaction's destructor has rolled back whatever ran.
        set_error(error, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace history

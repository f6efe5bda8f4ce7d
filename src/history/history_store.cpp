#include "history_store.h"

#include <QFile>
#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <system_error>

namespace history {

namespace {

constexpr int kBusyTimeoutMs = 5000;

SQLite::Database open_store(const QString &path)
{
    return SQLite::Database(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
}

QString column_text(const SQLite::Column &column)
{
    // getText before getBytes: the byte count is that of the text conversion.
    const char *text = column.getText("");
    return QString::fromUtf8(text, column.getBytes());
}

void set_error(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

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
{
}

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
        std::vector<std::pair<std::int64_t, QString>> rows;
        {
            SQLite::Statement query(db, "SELECT rowid, text FROM clipboard");
            while (query.executeStep())
                rows.emplace_back(query.getColumn(0).getInt64(), column_text(query.getColumn(1)));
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

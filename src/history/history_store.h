#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace history {

// The rows that a deletion removes: for each given text, in the given order, the oldest row that
// holds exactly that text and that no earlier text of the same deletion has taken.
// `rows` are (rowid, text) pairs in ascending rowid.
std::vector<std::int64_t> plan_deletion(const std::vector<std::pair<std::int64_t, QString>> &rows,
                                        const QStringList &texts);

// The SQLite file that keeps every captured text, one row each in table `clipboard`.
// Every call opens its own connection and closes it before it returns; a connection waits up to
// 5 seconds for another connection's lock. Failures return false with the engine's (or the
// system's) message in *error.
class HistoryStore
{
public:
    HistoryStore(QString directory, QString path);

    const QString &directory() const { return m_directory; }
    const QString &path() const { return m_path; }

    // Creates the folder when nothing of its name exists yet.
    bool ensure_directory(QString *error) const;
    // CREATE TABLE IF NOT EXISTS.
    bool create_table(QString *error) const;
    // All texts in ascending rowid. NULL reads as an empty text, other non-text values as their
    // text form.
    bool load_texts(QStringList *texts, QString *error) const;
    // Appends one row in a transaction of its own.
    bool save_text(const QString &text, QString *error) const;
    // Deletes the rows that plan_deletion picks, all in one transaction: on any failure no row
    // is deleted.
    bool delete_texts(const QStringList &texts, QString *error) const;

private:
    QString m_directory;
    QString m_path;
};

} // namespace history

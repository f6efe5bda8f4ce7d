#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>

// What every database operation of the program shares: a connection of its own that waits up to
// 5 seconds for another connection's lock, one way to run an operation and hand its failure back,
// and texts read back exactly as stored.
namespace sqlite {

constexpr int kBusyTimeoutMs = 5000;

// A failed operation: the engine's primary result code (SQLITE_BUSY, SQLITE_FULL, ...; 0 when
// the failure did not come from the engine) and its message.
struct Error {
    int code = 0;
    QString message;
};

// Opens `path` (a Qt path, encoded for the file system) with SQLite::OPEN_* `flags`.
SQLite::Database open(const QString &path, int flags, int busy_timeout_ms = kBusyTimeoutMs);

// Runs `work` and returns what it returns; what it throws (SQLiteCpp's exceptions, running out of
// memory, any other std::exception) gives false and the failure in *error (when given).
// Background threads run their store operations through it, so that one failed operation is an
// answer, not the program's end.
bool guard(const std::function<bool()> &work, Error *error);

// Opens a connection of its own to `path`, runs `work` on it and closes it again, on every path.
// Returns false with the failure in *error (when given); whatever `work` began and did not commit
// is rolled back by the engine.
bool run(const QString &path, int flags, const std::function<void(SQLite::Database &)> &work, Error *error,
         int busy_timeout_ms = kBusyTimeoutMs);
// The same with only the message.
bool run(const QString &path, int flags, const std::function<void(SQLite::Database &)> &work, QString *error);

// A column as text: NULL reads as an empty text, numbers as their text form, and the byte count
// is taken so that an embedded NUL does not cut the text short. As UTF-8 bytes, or decoded.
QByteArray column_bytes(const SQLite::Column &column);
QString column_text(const SQLite::Column &column);

// Writes the one line by which every database failure is reported on standard output:
// "Database error: " and the engine's (or the system's) message.
void report_error(const QString &message);
// A problem of the history store that is not the engine's own error (the file of pending texts, a
// text refused before it reached the store); written as the same "Database error: " line, which
// is what people and scripts read.
void report_problem(const QString &message);

} // namespace sqlite

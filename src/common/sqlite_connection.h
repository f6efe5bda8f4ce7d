#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>

// What every database operation of the program shares: a connection of its own that waits up to
// 5 seconds for another connection's lock, and texts read back exactly as stored.
namespace sqlite {

constexpr int kBusyTimeoutMs = 5000;

// Opens `path` (a Qt path, in the form SQLite expects on this platform) with SQLite::OPEN_* `flags`.
SQLite::Database open(const QString &path, int flags);

// A column as text: NULL reads as an empty text, numbers as their text form, and the byte count
// is taken so that an embedded NUL does not cut the text short.
QString column_text(const SQLite::Column &column);

// Writes the one line by which every database failure is reported on standard output:
// "Database error: " and the engine's (or the system's) message.
void report_error(const QString &message);

// Stores `message` in *error when the caller asked for it.
void set_error(QString *error, const QString &message);

} // namespace sqlite

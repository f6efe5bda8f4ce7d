#include "common/sqlite_connection.h"

#include "common/log.h"
#include "common/native_path.h"

#include <sqlite3.h>

namespace sqlite {

SQLite::Database open(const QString &path, int flags, int busy_timeout_ms)
{
    return SQLite::Database(native_path::for_c_library(platform::current, path).toStdString(), flags, busy_timeout_ms);
}

bool guard(const std::function<bool()> &work, Error *error)
{
    try {
        return work();
    } catch (const SQLite::Exception &e) {
        if (error)
            *error = {e.getErrorCode() & 0xff, QString::fromUtf8(e.what())};
    } catch (const std::bad_alloc &) {
        if (error)
            *error = {SQLITE_NOMEM, QStringLiteral("out of memory")};
    } catch (const std::exception &e) {
        if (error)
            *error = {0, QString::fromUtf8(e.what())};
    }
    return false;
}

bool run(const QString &path, int flags, const std::function<void(SQLite::Database &)> &work, Error *error,
         int busy_timeout_ms)
{
    return guard(
        [&] {
            SQLite::Database db = open(path, flags, busy_timeout_ms);
            work(db);
            return true;
        },
        error);
}

bool run(const QString &path, int flags, const std::function<void(SQLite::Database &)> &work, QString *error)
{
    Error failure;
    if (run(path, flags, work, &failure))
        return true;
    if (error)
        *error = failure.message;
    return false;
}

QByteArray column_bytes(const SQLite::Column &column)
{
    // getText before getBytes: the byte count is that of the text conversion.
    const char *text = column.getText("");
    return QByteArray(text, column.getBytes());
}

QString column_text(const SQLite::Column &column)
{
    const QByteArray utf8 = column_bytes(column);
    return QString::fromUtf8(utf8.constData(), utf8.size());
}

void report_error(const QString &message)
{
    logging::out(QStringLiteral("Database error: ") + message);
}

void report_problem(const QString &message)
{
    report_error(message);
}

} // namespace sqlite

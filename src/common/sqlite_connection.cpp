#include "common/sqlite_connection.h"

#include "common/log.h"
#include "common/native_path.h"

namespace sqlite {

SQLite::Database open(const QString &path, int flags)
{
    return SQLite::Database(native_path::for_c_library(platform::current, path).toStdString(), flags, kBusyTimeoutMs);
}

QString column_text(const SQLite::Column &column)
{
    // getText before getBytes: the byte count is that of the text conversion.
    const char *text = column.getText("");
    return QString::fromUtf8(text, column.getBytes());
}

void report_error(const QString &message)
{
    logging::out(QStringLiteral("Database error: ") + message);
}

void set_error(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace sqlite

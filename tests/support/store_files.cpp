#include "support/store_files.h"

#include "history/store/history_store.h"

#include <SQLiteCpp/Database.h>

#include <QDebug>

void make_store(const QString &folder, const QStringList &texts)
{
    history::HistoryStore store(folder);
    sqlite::Error error;
    if (!store.ensure_directory(&error) || !store.create_table(&error))
        qFatal("store: %s", qPrintable(error.message));
    for (const QString &text : texts) {
        if (!store.save_text(text.toUtf8(), nullptr, &error))
            qFatal("store: %s", qPrintable(error.message));
    }
}

QStringList read_store(const QString &folder)
{
    history::HistoryStore store(folder);
    QStringList texts;
    sqlite::Error error;
    if (!store.load_texts(&texts, &error))
        qWarning() << "store:" << error.message;
    return texts;
}

void write_elsewhere(const QString &path, const char *sql)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE, sqlite::kBusyTimeoutMs);
    db.exec(sql);
}

void refuse_deletion_of(const QString &path, const QString &text, const QString &message)
{
    const auto quoted = [](QString value) { return "'" + value.replace("'", "''") + "'"; };
    const QString trigger = "CREATE TRIGGER refuse_deletion BEFORE DELETE ON clipboard WHEN old.text = " + quoted(text)
        + " BEGIN SELECT RAISE(ABORT, " + quoted(message) + "); END";
    write_elsewhere(path, trigger.toUtf8().constData());
}

QByteArray text_file(QByteArray bytes)
{
#if defined(Q_OS_WIN)
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

history::StoreOwner::Timing quick_timing()
{
    history::StoreOwner::Timing timing;
    timing.first_busy_ms = 100;
    timing.retry_busy_ms = 20;
    timing.backoff_ms = {10, 20, 40, 80};
    return timing;
}

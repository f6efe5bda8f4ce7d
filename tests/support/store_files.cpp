#include "support/store_files.h"

#include "history/store/history_store.h"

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

QByteArray text_file(QByteArray bytes)
{
#if defined(Q_OS_WIN)
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

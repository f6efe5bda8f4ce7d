#include "support/foreign_lock.h"

#include <QTest>

#include <SQLiteCpp/Database.h>

ForeignLock::ForeignLock(const QString &path)
{
    m_holder.start(QStringLiteral(SNIPPORA_SQLITE_LOCK_HOLDER), {path});
    if (!m_holder.waitForStarted())
        qFatal("the lock holder did not start: %s", qPrintable(m_holder.errorString()));
    const auto locked = [path] {
        try {
            SQLite::Database probe(path.toStdString(), SQLite::OPEN_READONLY);
            probe.exec("SELECT count(*) FROM sqlite_master");
            return false;
        } catch (const std::exception &) {
            return true;
        }
    };
    if (!QTest::qWaitFor(locked, 10000))
        qFatal("the lock was not taken");
}

ForeignLock::~ForeignLock()
{
    release();
}

void ForeignLock::release()
{
    if (m_holder.state() == QProcess::NotRunning)
        return;
    m_holder.closeWriteChannel();
    m_holder.waitForFinished();
}

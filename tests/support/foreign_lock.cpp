#include "support/foreign_lock.h"

#include <QTest>

#include <SQLiteCpp/Database.h>

ForeignLock::ForeignLock(const QString &path)
{
    m_holder.start(QStringLiteral("sqlite3"), {path});
    if (!m_holder.waitForStarted())
        qFatal("the sqlite3 command is needed for this test");
    // The lock is waited for: a read of the window's (the list asking for its texts) may hold the
    // file for a moment, and without a time-out the command would give up at once.
    m_holder.write(".timeout 5000\nBEGIN EXCLUSIVE;\n");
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

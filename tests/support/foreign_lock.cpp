#include "support/foreign_lock.h"

#include <QTest>

#include <SQLiteCpp/Database.h>

ForeignLock::ForeignLock(const QString &path)
{
    m_holder.start(QStringLiteral("sqlite3"), {path});
    if (!m_holder.waitForStarted())
        qFatal("the sqlite3 command is needed for this test");
    // The command gives up at once on a lock held elsewhere (the program's own readers hold one
    // for a moment now and then) unless told to wait.
    m_holder.write(".timeout 10000\nBEGIN EXCLUSIVE;\n");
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

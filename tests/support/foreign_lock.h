#pragma once

#include <QProcess>
#include <QString>

// Another program (support/sqlite_lock_holder) holding an SQLite file's exclusive lock until
// released, as another instance would mid-write.
class ForeignLock
{
public:
    explicit ForeignLock(const QString &path);
    ~ForeignLock();
    ForeignLock(const ForeignLock &) = delete;
    ForeignLock &operator=(const ForeignLock &) = delete;

    void release();

private:
    QProcess m_holder;
};

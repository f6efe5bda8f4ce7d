#pragma once

#include <QByteArray>
#include <QString>

namespace files {

// A file that this process holds alone until it closes it: the operating system lets go of the
// hold when the process ends, however it ends, so another instance can tell a file whose owner is
// gone from one still in use. One implementation per platform (locked_file_posix.cpp,
// locked_file_windows.cpp).
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    enum class Open { Held, Busy, Failed };
    // Opens `path` for reading and writing (creating it when `create`) and holds it. Busy when
    // another process holds it, or when the file went away while it was being opened.
    Open open(const QString &path, bool create, QString *error);
    bool is_open() const;
    // True when the open file has no name any more (it, or its folder, was removed; on Windows,
    // where the name stays until the file is closed: it is marked for removal).
    bool is_removed() const;
    void close();

    bool write_at(qint64 offset, const char *data, qint64 size, QString *error);
    bool truncate(qint64 size, QString *error);
    // Sets aside room on the disk for the first `size` bytes of the file without changing its
    // size, so that writes up to there succeed when the disk is full meanwhile. False where the
    // file system (or the platform: only Linux does this here) cannot.
    bool reserve(qint64 size);
    // Gives the open file, now at `from`, the name `to`; it stays open and held. False when the
    // system refuses.
    bool rename(const QString &from, const QString &to);
    // The file's size, or -1 with the system's reason.
    qint64 size(QString *error) const;
    // Up to `size` bytes from `offset` into *bytes (fewer at the end of the file).
    bool read_at(qint64 offset, qint64 size, QByteArray *bytes, QString *error) const;

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace files

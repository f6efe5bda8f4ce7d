#include "common/locked_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QString system_message()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

LockedFile::~LockedFile()
{
    close();
}

LockedFile::Open LockedFile::open(const QString &path, bool create, QString *error)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    // Never through a symbolic link: someone who may write to the folder could point one at a
    // file of ours that the program would then fill or empty. (An existing file of the name is
    // taken: the lock file of show requests outlives each instance.)
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (error)
            *error = system_message();
        return errno == ENOENT && !create ? Open::Busy : Open::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        if (error)
            *error = system_message();
        ::close(fd);
        return busy ? Open::Busy : Open::Failed;
    }
    // The holder may have emptied and removed the file between our open and our lock: then what
    // we hold is no longer the file of that name.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || held.st_ino != named.st_ino
        || held.st_dev != named.st_dev) {
        ::close(fd);
        return Open::Busy;
    }
    if (create)
        ::fchmod(fd, 0600); // whatever the umask
    m_fd = fd;
    return Open::Held;
}

bool LockedFile::reserve(qint64 size)
{
#ifdef __linux__
    return m_fd >= 0 && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0;
#else
    Q_UNUSED(size);
    return false;
#endif
}

bool LockedFile::rename(const QString &from, const QString &to)
{
    return m_fd >= 0 && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool LockedFile::is_open() const
{
    return m_fd >= 0;
}

bool LockedFile::is_removed() const
{
    struct stat info {
    };
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink == 0;
}

void LockedFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool LockedFile::write_at(qint64 offset, const char *data, qint64 size, QString *error)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = system_message();
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool LockedFile::truncate(qint64 size, QString *error)
{
    if (::ftruncate(m_fd, off_t(size)) == 0)
        return true;
    if (error)
        *error = system_message();
    return false;
}

qint64 LockedFile::size(QString *error) const
{
    struct stat info {
    };
    if (::fstat(m_fd, &info) != 0) {
        if (error)
            *error = system_message();
        return -1;
    }
    return qint64(info.st_size);
}

bool LockedFile::read_at(qint64 offset, qint64 size, QByteArray *bytes, QString *error) const
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, data.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = system_message();
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    data.truncate(int(done));
    *bytes = std::move(data);
    return true;
}

} // namespace files

#include "common/private_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QString system_message(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool make_private_folder(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0) {
        if (errno == EEXIST)
            return true; // made meanwhile by another instance
        if (error)
            *error = system_message(errno);
        return false;
    }
    // A umask that takes the owner's rights too would leave a folder the program cannot use.
    const Descriptor folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fchmod(folder.get(), 0700);
    return true;
}

Made make_private_file(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {
        };
        if (::lstat(name.constData(), &info) == 0) {
            if (!S_ISLNK(info.st_mode))
                return Made::Existing;
            return ::stat(name.constData(), &info) == 0 || errno != ENOENT ? Made::Existing : Made::DanglingLink;
        }
        const Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() >= 0) {
            ::fchmod(file.get(), 0600);
            return Made::Created;
        }
        if (errno != EEXIST) {
            if (error)
                *error = system_message(errno);
            return Made::Failed;
        }
        // Something took the name meanwhile: look at what it is.
    }
    return Made::Existing;
}

bool is_link(const QString &path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

Narrowing narrow(const QString &path, bool folder, bool follow)
{
    Narrowing narrowing;
    // Changed through the descriptor that was looked at, so that a link put in its place
    // meanwhile changes nothing; without waiting, should the name be a pipe.
    const Descriptor fd(::open(QFile::encodeName(path).constData(),
                               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) {
        const int code = errno;
        if (code == ENOENT) {
            narrowing.result = Narrowing::Result::Missing;
        } else if (code == ELOOP && !follow) {
            narrowing.result = Narrowing::Result::Link;
        } else {
            narrowing.result = Narrowing::Result::Failed;
            narrowing.error = system_message(code);
        }
        return narrowing;
    }
    struct stat info {
    };
    if (::fstat(fd.get(), &info) != 0) {
        narrowing.result = Narrowing::Result::Failed;
        narrowing.error = system_message(errno);
        return narrowing;
    }
    narrowing.mode_before = unsigned(info.st_mode & 0777);
    narrowing.mode_after = narrowing.mode_before;
    narrowing.owner = unsigned(info.st_uid);
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        narrowing.result = Narrowing::Result::Other;
        return narrowing;
    }
    if ((info.st_mode & 077) == 0) {
        narrowing.result = Narrowing::Result::Private;
        return narrowing;
    }
    if (info.st_uid != ::geteuid()) {
        narrowing.result = Narrowing::Result::Foreign;
        return narrowing;
    }
    const mode_t narrowed = info.st_mode & 0700;
    if (::fchmod(fd.get(), narrowed) != 0) {
        narrowing.result = Narrowing::Result::Failed;
        narrowing.error = system_message(errno);
        return narrowing;
    }
    narrowing.result = Narrowing::Result::Narrowed;
    narrowing.mode_after = unsigned(narrowed);
    return narrowing;
}

std::FILE *open_for_append(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "ab");
    if (!file) {
        const int code = errno;
        ::close(fd);
        errno = code;
    }
    return file;
}

} // namespace files

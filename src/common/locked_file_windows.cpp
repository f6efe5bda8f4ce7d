#include "common/locked_file.h"

#include <QDir>

#include <windows.h>

namespace files {

namespace {

QString system_message(DWORD code)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return message;
}

HANDLE handle_of(void *handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

LockedFile::~LockedFile()
{
    close();
}

LockedFile::Open LockedFile::open(const QString &path, bool create, QString *error)
{
    close();
    // While this handle is open no other handle may write the file, so another instance's open
    // (for writing) is refused; the system closes it when the process ends. Others may read it,
    // and remove or rename it: its name can go while it is held, as on other systems.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (error)
            *error = system_message(code);
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION
            || (!create && (code == ERROR_FILE_NOT_FOUND || code == ERROR_ACCESS_DENIED)))
            return Open::Busy;
        return Open::Failed;
    }
    m_handle = handle;
    return Open::Held;
}

bool LockedFile::reserve(qint64 size)
{
    Q_UNUSED(size);
    return false; // not built for Windows yet
}

bool LockedFile::rename(const QString &from, const QString &to)
{
    // The handle shares deletion, which is what renaming an open file asks of it.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), 0)
        != 0;
}

bool LockedFile::is_open() const
{
    return m_handle != nullptr;
}

bool LockedFile::is_removed() const
{
    // A file removed while open keeps its name until its last handle closes, marked for deletion.
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(handle_of(m_handle), FileStandardInfo, &info, sizeof info)
        && info.DeletePending;
}

void LockedFile::close()
{
    if (m_handle) {
        CloseHandle(handle_of(m_handle));
        m_handle = nullptr;
    }
}

bool LockedFile::write_at(qint64 offset, const char *data, qint64 size, QString *error)
{
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(m_handle), data, chunk, &written, &at)) {
            if (error)
                *error = system_message(GetLastError());
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool LockedFile::truncate(qint64 size, QString *error)
{
    LARGE_INTEGER to{};
    to.QuadPart = size;
    if (SetFilePointerEx(handle_of(m_handle), to, nullptr, FILE_BEGIN) && SetEndOfFile(handle_of(m_handle)))
        return true;
    if (error)
        *error = system_message(GetLastError());
    return false;
}

qint64 LockedFile::size(QString *error) const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(m_handle), &size)) {
        if (error)
            *error = system_message(GetLastError());
        return -1;
    }
    return qint64(size.QuadPart);
}

bool LockedFile::read_at(qint64 offset, qint64 size, QByteArray *bytes, QString *error) const
{
    QByteArray data(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset + done) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_of(m_handle), data.data() + done, DWORD(size - done), &got, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            if (error)
                *error = system_message(code);
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    data.truncate(int(done));
    *bytes = std::move(data);
    return true;
}

} // namespace files

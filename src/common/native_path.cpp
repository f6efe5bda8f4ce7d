#include "common/native_path.h"

#include <QFile>

namespace native_path {

using platform::Platform;

QString separators(Platform platform, const QString &path)
{
    if (platform != Platform::Windows)
        return path;
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return native;
}

QString join(Platform platform, const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return separators(platform, name);
    const bool ends_with_separator = dir.endsWith(QLatin1Char('/'))
        || (platform == Platform::Windows && dir.endsWith(QLatin1Char('\\')));
    return separators(platform, ends_with_separator ? dir + name : dir + QLatin1Char('/') + name);
}

QByteArray for_c_library(Platform platform, const QString &path)
{
    return platform == Platform::Windows ? path.toUtf8() : QFile::encodeName(path);
}

} // namespace native_path

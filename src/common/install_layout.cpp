#include "common/install_layout.h"

#include <QDir>

namespace install_layout {

QString data_folder(const QString &exe_dir, platform::Platform platform)
{
    // QDir's own separator handling follows the platform built for, not the one asked about: on
    // Windows, backslashes separate too, and a network share's leading "//" stays.
    if (platform == platform::Platform::Windows) {
        QString dir = exe_dir;
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (dir.startsWith(QLatin1String("//")))
            return QLatin1Char('/') + QDir::cleanPath(dir.mid(1));
        return QDir::cleanPath(dir);
    }
    const QString dir = QDir::cleanPath(exe_dir);
    if (dir.section(QLatin1Char('/'), -1) != QLatin1String("bin"))
        return dir;
    return QDir::cleanPath(dir + QStringLiteral("/../share/snippora"));
}

} // namespace install_layout

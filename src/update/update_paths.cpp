#include "update/update_paths.h"

#include <QDir>

namespace update {

namespace {

QString windows_safe(QString name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

QString archive_path(const QString &update_dir, const QString &program_name, const QDateTime &when)
{
    const QString name = windows_safe(program_name) + QStringLiteral("_update_")
        + when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".zip");
    return QDir::toNativeSeparators(QDir(update_dir).filePath(name));
}

QString new_exe_path(const QString &update_dir, const QString &exe_location)
{
    const int last = qMax(exe_location.lastIndexOf(QLatin1Char('\\')), exe_location.lastIndexOf(QLatin1Char('/')));
    const QString base = exe_location.mid(last + 1);
    if (base.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir(update_dir).filePath(base));
}

QString helper_file_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("updater.exe");
#else
    return QStringLiteral("updater");
#endif
}

} // namespace update

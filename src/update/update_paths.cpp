#include "update/update_paths.h"

#include "common/native_path.h"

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

QString archive_path(const QString &update_dir, const QString &program_name, const QDateTime &when,
                     platform::Platform platform)
{
    const QString name = windows_safe(program_name) + QStringLiteral("_update_")
        + when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".zip");
    return native_path::join(platform, update_dir, name);
}

QString new_exe_path(const QString &update_dir, const QString &exe_location, platform::Platform platform)
{
    const int last = qMax(exe_location.lastIndexOf(QLatin1Char('\\')), exe_location.lastIndexOf(QLatin1Char('/')));
    const QString base = exe_location.mid(last + 1);
    if (base.isEmpty())
        return QString();
    return native_path::join(platform, update_dir, base);
}

QString helper_file_name(platform::Platform platform)
{
    return platform == platform::Platform::Windows ? QStringLiteral("updater.exe") : QStringLiteral("updater");
}

QString helper_path(const QString &folder, platform::Platform platform)
{
    return native_path::join(platform, folder, helper_file_name(platform));
}

} // namespace update

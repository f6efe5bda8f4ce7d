#include "update/installation.h"

#include "common/dialogs.h"
#include "update/update_paths.h"
#include "update/update_platform.h"
#include "update/zip_extract.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Outside any namespace, as the resource's initialiser requires.
static void init_updater_resource()
{
    Q_INIT_RESOURCE(updater);
}

namespace update {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool write_update_helper(const QString &folder, QString *path, QString *error)
{
    init_updater_resource();
    QFile carried(QStringLiteral(":/snippora/updater"));
    if (!carried.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("The update helper is missing from this program."));
    const QByteArray program = carried.readAll();

    const QString target = helper_path(folder);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(program) != program.size() || !out.commit())
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(target, runnable))
        return fail(error, QStringLiteral("%1 cannot be made runnable.").arg(target));
    if (path)
        *path = target;
    return true;
}

bool install_update(const QString &archive, const QString &exe_location, const QString &update_dir,
                    UpdatePlatform &platform, QString *error)
{
    if (!QDir().mkpath(update_dir))
        return fail(error,
                    QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(update_dir)));
    if (!extract_zip(archive, update_dir, error))
        return false;
    QString helper;
    if (!write_update_helper(update_dir, &helper, error))
        return false;
    const QString new_program = new_exe_path(update_dir, exe_location);
    if (new_program.isEmpty())
        return fail(error, QStringLiteral("The executable location \"%1\" names no file.").arg(exe_location));
    if (!platform.start_detached(helper, {exe_location, new_program}, error))
        return false;
    platform.end_program(0);
    return true;
}

bool on_download_complete(const QString &file_path, const QString &exe_location, const QString &update_dir,
                          UpdatePlatform &platform)
{
    QString error;
    if (install_update(file_path, exe_location, update_dir, platform, &error))
        return true;
    Dialogs::critical(nullptr, QStringLiteral("Update Error"),
                      QStringLiteral("An error occurred during the update process: ") + error);
    return false;
}

} // namespace update

#include "update/zip_extract.h"

#include "common/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <zip.h>

#include <memory>

namespace update {

namespace {

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t *member) const { zip_fclose(member); }
};

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// True when `path` (already created) resolves inside `root`, so that a link met on the way
// cannot carry a member elsewhere.
bool resolves_inside(const QString &path, const QString &root)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + QLatin1Char('/')));
}

// A member made on Unix whose mode lets its owner run it; only that bit is taken over from the
// archive, never ownership, set-id bits or links.
bool marked_runnable(zip_t *zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    const zip_uint32_t mode = attributes >> 16;
    const zip_uint32_t type = mode & 0170000;
    return system == ZIP_OPSYS_UNIX && (type == 0100000 || type == 0) && (mode & 0100);
}

const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

} // namespace

QString member_relative_path(const QString &member_name)
{
    QString name = member_name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = name.split(QLatin1Char('/'));
    // A share (//server/share/...) loses its server and share names.
    if (name.startsWith(QLatin1String("//"))) {
        int dropped = 0;
        while (!parts.isEmpty() && dropped < 2) {
            if (!parts.first().isEmpty())
                ++dropped;
            parts.removeFirst();
        }
    } else if (!parts.isEmpty() && parts.first().size() >= 2 && is_ascii_letter(parts.first().at(0))
               && parts.first().at(1) == QLatin1Char(':')) {
        parts.first().remove(0, 2); // C:\x and the drive-relative C:x
    }
    QStringList kept;
    for (const QString &part : qAsConst(parts)) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        kept.append(part);
    }
    return kept.join(QLatin1Char('/'));
}

bool extract_zip(const QString &archive, const QString &folder, QString *error)
{
    int code = ZIP_ER_OK;
    std::unique_ptr<zip_t, ArchiveCloser> zip(
        zip_open(native_path::for_c_library(platform::current, archive).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return fail(error, QStringLiteral("%1 cannot be read as a ZIP archive: %2").arg(native(archive), text));
    }

    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("The folder %1 cannot be created.").arg(native(folder)));
    const QString root = QFileInfo(folder).canonicalFilePath();

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), zip_uint64_t(index), ZIP_FL_ENC_STRICT, &stat) != 0)
            return fail(error,
                        QStringLiteral("Member %1 of %2 cannot be read: %3")
                            .arg(index + 1)
                            .arg(native(archive), QString::fromUtf8(zip_strerror(zip.get()))));
        const QString name = QString::fromUtf8(stat.name);
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return fail(error, QStringLiteral("The member \"%1\" is encrypted.").arg(name));

        const QString relative = member_relative_path(name);
        if (relative.isEmpty())
            continue;
        const QString target = QDir(folder).filePath(relative);
        const bool is_folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        const QString target_folder = is_folder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(target_folder))
            return fail(error, QStringLiteral("The folder %1 cannot be created.").arg(native(target_folder)));
        if (!resolves_inside(target_folder, root))
            return fail(error,
                        QStringLiteral("The member \"%1\" would be written outside %2.").arg(name, native(folder)));
        if (is_folder)
            continue;

        std::unique_ptr<zip_file_t, MemberCloser> member(zip_fopen_index(zip.get(), zip_uint64_t(index), 0));
        if (!member)
            return fail(error,
                        QStringLiteral("The member \"%1\" cannot be read: %2")
                            .arg(name, QString::fromUtf8(zip_strerror(zip.get()))));
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return fail(error, QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString()));
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_fread(member.get(), buffer, sizeof(buffer));
            if (got < 0) {
                out.cancelWriting();
                return fail(error,
                            QStringLiteral("The member \"%1\" is damaged: %2")
                                .arg(name, QString::fromUtf8(zip_file_strerror(member.get()))));
            }
            if (got == 0)
                break;
            if (out.write(buffer, got) != got) {
                out.cancelWriting();
                return fail(error, QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString()));
            }
        }
        if (!out.commit())
            return fail(error, QStringLiteral("%1 cannot be written: %2").arg(native(target), out.errorString()));
        if (marked_runnable(zip.get(), zip_uint64_t(index))
            && !QFile::setPermissions(target, QFile::permissions(target) | runnable))
            return fail(error, QStringLiteral("%1 cannot be made runnable.").arg(native(target)));
    }
    return true;
}

} // namespace update

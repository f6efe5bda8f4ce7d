#include "common/private_files.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace files {

bool make_private_folder(const QString &path, QString *error)
{
    // The folder inherits the rights of the user's folder it is in.
    std::error_code ec;
    if (!std::filesystem::create_directory(std::filesystem::path(QFile::encodeName(path).toStdString()), ec) && ec) {
        if (error)
            *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
}

Made make_private_file(const QString &, QString *)
{
    return Made::Existing;
}

bool is_link(const QString &)
{
    return false;
}

Narrowing narrow(const QString &, bool, bool)
{
    Narrowing narrowing;
    narrowing.result = Narrowing::Result::Private;
    return narrowing;
}

std::FILE *open_for_append(const QString &path)
{
    return std::fopen(QFile::encodeName(path).constData(), "ab");
}

} // namespace files

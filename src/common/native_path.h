#pragma once

#include "common/platform.h"

#include <QByteArray>
#include <QString>

// Path forms that differ between the platforms, as plain functions of the platform.
namespace native_path {

// `path` with the platform's separators: '/' becomes '\' on Windows; unchanged elsewhere.
QString separators(platform::Platform platform, const QString &path);

// `name` inside the folder `dir`, in the platform's form: one separator between them (none added
// when `dir` already ends with one), `name` alone when `dir` is empty. On Windows both '/' and
// '\' count as separators and the result uses '\'.
QString join(platform::Platform platform, const QString &dir, const QString &name);

// The bytes to hand to a C library that opens files by name (SQLite, libzip): UTF-8 on Windows,
// where both convert UTF-8 to the system's wide form, so that a name outside the ANSI code page
// still opens; the file-system encoding (QFile::encodeName) elsewhere.
QByteArray for_c_library(platform::Platform platform, const QString &path);

} // namespace native_path

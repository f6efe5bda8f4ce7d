#pragma once

#include <QString>

namespace update {

// The path, relative to the folder it is unpacked into, at which an archive member is written:
// both separators split folders, and a leading drive or share, leading separators and "." and
// ".." components are dropped, so the result never leaves that folder. Separators in the result
// are '/'. Empty when nothing of the name is left.
QString member_relative_path(const QString &member_name);

// Unpacks every member of the ZIP archive at `archive` into `folder`, in central-directory order.
// Names are UTF-8 when the member says so and code page 437 otherwise. Folders on the way are
// created; files replace what is there, and a file that a Unix archiver marked runnable for its
// owner is made runnable. Each file's CRC-32 is checked as it is read; an encrypted
// member, a damaged member or an unsupported method stops the unpacking with a description in
// `error`. Members written before a failure stay.
bool extract_zip(const QString &archive, const QString &folder, QString *error);

} // namespace update

#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files and their permission bits, for the POSIX tests of private files.

// The permission bits of what is at `path`, the link itself when it is one; -1 when nothing is.
int mode_of(const QString &path);
// The bits as written in octal ("0644"), for failure messages.
QString mode_text(int mode);
// Writes `bytes` to `path` and gives the file `mode`; a failure fails the calling test.
void write_file(const QString &path, const QByteArray &bytes, mode_t mode);
// The bytes at `path`, or "<unreadable>".
QByteArray read_file(const QString &path);

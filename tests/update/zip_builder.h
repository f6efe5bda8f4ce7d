#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

// Writes small ZIP archives byte by byte (stored members only), so that a test can make exactly
// the member it needs: any name bytes, the UTF-8 flag on or off, a wrong CRC, an encryption flag.
struct ZipMember {
    QByteArray name; // raw bytes as stored in the archive
    QByteArray data;
    bool utf8_flag = false;
    bool encrypted = false; // traditional encryption flag set (the data is not really encrypted)
    bool bad_crc = false;   // headers carry a CRC that does not match the data
    quint32 unix_mode = 0;  // stored in the external attributes when not 0

    static ZipMember file(const QByteArray &name, const QByteArray &data);
    static ZipMember folder(const QByteArray &name);
};
Q_DECLARE_METATYPE(ZipMember)

QByteArray build_zip(const QList<ZipMember> &members);
quint32 zip_crc32(const QByteArray &data);
